#include "CollectionWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif
#include <unordered_map>

#include "CategoryChart.h"
#include "ChartLayout.h"
#include "CollectionTexts.h"
#include "DropViews.h"
#include "Failures.h"
#include "FormRules.h"
#include "LibraryListModel.h"
#include "PatchDelegate.h"
#include "PatchMime.h"
#include "PatchTableModel.h"
#include "SafeSave.h"

namespace sonafex {

namespace {

QString qText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QAction* addEntry(QMenu* menu, const collection::MenuEntry& entry) {
  QAction* action = menu->addAction(qText(entry.text));
  if (!entry.shortcut.empty()) action->setShortcut(QKeySequence(qText(entry.shortcut)));
  return action;
}

std::vector<std::string> utf8Paths(const QStringList& paths) {
  std::vector<std::string> out;
  for (const QString& path : paths) out.push_back(path.toStdString());
  return out;
}

// How often the scan's progress is looked at: often enough to look live,
// rarely enough to cost nothing.
constexpr int kScanPollMilliseconds = 50;
constexpr int kCheckDelayMilliseconds = 2000;

}  // namespace

CollectionWindow::CollectionWindow(Charset charset, const QString& namesPath, QWidget* parent)
    : QMainWindow(parent), model_(charset) {
  createWidgets();
  createActions();
  setAcceptDrops(true);
  scanTimer_.setInterval(kScanPollMilliseconds);
  connect(&scanTimer_, &QTimer::timeout, this, &CollectionWindow::pollScan);
  if (!namesPath.isEmpty()) {
    namesChosen_ = true;
    loadNames(namesPath, false);
  } else {
    loadNames(QString::fromLatin1(kSemanticNamesFile), true);
  }
  updateTitle();
  updateEditActions();
  updateRowCount();
}

CollectionWindow::~CollectionWindow() {
  // The model's destructor waits for the worker; asking it to stop first
  // keeps that short.
  model_.cancelScan();
  // The widgets go before the model they show: an editor still open would
  // otherwise hand its text to a model already gone as the window hides.
  delete takeCentralWidget();
}

void CollectionWindow::createWidgets() {
  auto* panel = new QWidget;
  auto* searchRow = new QHBoxLayout;
  auto* filterLabel = new QLabel(qText(collection::kFilterLabel));
  filterField_ = new QLineEdit;
  filterField_->setObjectName(QStringLiteral("filter"));
  filterField_->setAccessibleName(qText(collection::kFilterName));
  filterField_->setClearButtonEnabled(true);
  filterLabel->setBuddy(filterField_);
  auto* categoryLabel = new QLabel(qText(collection::kCategoryLabelText));
  categoryBox_ = new QComboBox;
  categoryBox_->setObjectName(QStringLiteral("category"));
  categoryBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  categoryLabel->setBuddy(categoryBox_);
  twinsOnly_ = new QCheckBox(qText(collection::kTwinsOnlyCheck));
  twinsOnly_->setObjectName(QStringLiteral("twinsOnly"));
  twinsOnly_->setAccessibleName(qText(collection::kTwinsOnlyText));
  searchRow->addWidget(filterLabel);
  searchRow->addWidget(filterField_, 1);
  searchRow->addWidget(categoryLabel);
  searchRow->addWidget(categoryBox_);
  searchRow->addWidget(twinsOnly_);

  table_ = new PatchTableModel(model_, this);
  table_->setCellFont(formFont());
  auto* patchView = new PatchTableView;
  view_ = patchView;
  view_->setObjectName(QStringLiteral("patches"));
  view_->setAccessibleName(qText(collection::kPatchesName));
  view_->setModel(table_);
  view_->setFont(formFont());
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setEditTriggers(QAbstractItemView::DoubleClicked);
  view_->setWordWrap(false);
  // Tab leaves the table for the next control, as everywhere else in the
  // window; the arrow keys walk the cells.
  view_->setTabKeyNavigation(false);
  // Rows are dragged as patches and dropped in front of a row's patch; the
  // indicator's line shows where.
  view_->setDragEnabled(true);
  view_->setAcceptDrops(true);
  view_->setDragDropMode(QAbstractItemView::DragDrop);
  view_->setDragDropOverwriteMode(false);
  view_->setDropIndicatorShown(true);
  view_->setDefaultDropAction(Qt::CopyAction);
  patchView->dropActionFor = [this](const QDropEvent& event) {
    const auto place = table_->dropPlace(view_->indexAt(event.position().toPoint()).row());
    return dropActionAt(event, place ? std::optional<std::uint32_t>(place->first) : std::nullopt);
  };
  table_->dropHandler = [this](const QMimeData* data, Qt::DropAction action, std::uint32_t library,
                               std::uint32_t before) { return dropPatches(data, action, library, before); };
  view_->verticalHeader()->hide();
  // Rows of one height: the view never asks 640,000 rows for their size.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
  view_->horizontalHeader()->setSectionsClickable(true);
  view_->horizontalHeader()->setSortIndicatorShown(true);
  view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view_->horizontalHeader()->resizeSection(static_cast<int>(Column::Library), 130);
  view_->horizontalHeader()->resizeSection(static_cast<int>(Column::Name),
                                           view_->fontMetrics().averageCharWidth() * 11 + 8);
  view_->horizontalHeader()->resizeSection(static_cast<int>(Column::Patch), 45);
  view_->horizontalHeader()->resizeSection(static_cast<int>(Column::Twins), 45);
  // Room for a category's name of about nine letters: every column then fits
  // beside the Libraries list and the chart at 1280 pixels.
  const int categoryWidth =
      std::max(view_->fontMetrics().averageCharWidth() * 9 + 8,
               view_->horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("Category 8")) + 8);
  for (int column = static_cast<int>(Column::Category1); column <= static_cast<int>(Column::Category8); ++column)
    view_->horizontalHeader()->resizeSection(column, categoryWidth);
  auto* delegate = new PatchDelegate(model_, this);
  view_->setItemDelegate(delegate);

  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addLayout(searchRow);
  panelLayout->addWidget(view_, 1);

  auto* libraryPanel = new QWidget;
  auto* librariesLabel = new QLabel(qText(collection::kLibrariesLabel));
  libraries_ = new LibraryListModel(model_, this);
  auto* libraryView = new LibraryListView;
  libraryList_ = libraryView;
  libraryList_->setObjectName(QStringLiteral("libraries"));
  libraryList_->setAccessibleName(qText(collection::kLibrariesName));
  libraryList_->setModel(libraries_);
  libraryList_->setTextElideMode(Qt::ElideMiddle);
  // Entries are cut in the middle rather than scrolled: the tooltip has the whole path.
  libraryList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  libraryList_->setResizeMode(QListView::Adjust);
  // One height for all: 10,000 libraries are laid out without asking each.
  libraryList_->setUniformItemSizes(true);
  libraryList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  libraryList_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Patches dropped on a library go to its end.
  libraryList_->setAcceptDrops(true);
  libraryList_->setDragDropMode(QAbstractItemView::DropOnly);
  libraryList_->setDragDropOverwriteMode(true);
  libraryList_->setDropIndicatorShown(true);
  libraryView->dropActionFor = [this](const QDropEvent& event) {
    return dropActionAt(event, libraries_->libraryAt(libraryList_->indexAt(event.position().toPoint()).row()));
  };
  libraries_->dropHandler = [this](const QMimeData* data, Qt::DropAction action, std::uint32_t library,
                                   std::uint32_t before) { return dropPatches(data, action, library, before); };
  librariesLabel->setBuddy(libraryList_);
  libraries_->refresh();
  libraryList_->setCurrentIndex(libraries_->index(0));
  auto* libraryLayout = new QVBoxLayout(libraryPanel);
  libraryLayout->setContentsMargins(0, 0, 0, 0);
  libraryLayout->addWidget(librariesLabel);
  libraryLayout->addWidget(libraryList_, 1);

  chart_ = new CategoryChart;
  chart_->setObjectName(QStringLiteral("chart"));
  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(libraryPanel);
  splitter->addWidget(panel);
  splitter->addWidget(chart_);
  // The table takes what the window grows by; the list and the chart keep
  // about the width they start with.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setStretchFactor(2, 0);
  splitter->setSizes({185, 915, 180});
  setCentralWidget(splitter);

  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setAccessibleName(qText(collection::kProgressName));
  progress_->setTextVisible(true);
  progress_->hide();
  cancelButton_ = new QPushButton(qText(collection::kCancel));
  cancelButton_->setObjectName(QStringLiteral("cancel"));
  cancelButton_->hide();
  namesLabel_ = new QLabel;
  namesLabel_->setObjectName(QStringLiteral("names"));
  openedLabel_ = new QLabel;
  openedLabel_->setObjectName(QStringLiteral("opened"));
  problemsButton_ = new QPushButton;
  problemsButton_->setObjectName(QStringLiteral("problemsButton"));
  problemsButton_->setFlat(true);
  problemsButton_->hide();
  rowCountLabel_ = new QLabel;
  rowCountLabel_->setObjectName(QStringLiteral("rowCount"));
  statusBar()->addPermanentWidget(progress_);
  statusBar()->addPermanentWidget(cancelButton_);
  statusBar()->addPermanentWidget(problemsButton_);
  statusBar()->addPermanentWidget(openedLabel_);
  statusBar()->addPermanentWidget(namesLabel_);
  statusBar()->addPermanentWidget(rowCountLabel_);

  setTabOrder(libraryList_, filterField_);
  setTabOrder(filterField_, categoryBox_);
  setTabOrder(categoryBox_, twinsOnly_);
  setTabOrder(twinsOnly_, view_);
  setTabOrder(view_, cancelButton_);

  cancelKey_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  cancelKey_->setEnabled(false);
  connect(cancelKey_, &QShortcut::activated, this, &CollectionWindow::cancelScan);
  connect(cancelButton_, &QPushButton::clicked, this, &CollectionWindow::cancelScan);
  connect(problemsButton_, &QPushButton::clicked, this, &CollectionWindow::showProblems);
  // The current row follows the arrow keys; a click or Return on the row
  // already chosen brings its patch order back after a sort.
  connect(libraryList_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { chooseLibrary(current); });
  connect(libraryList_, &QListView::clicked, this, &CollectionWindow::chooseLibrary);
  connect(libraryList_, &QListView::activated, this, &CollectionWindow::chooseLibrary);
  connect(filterField_, &QLineEdit::textChanged, this, &CollectionWindow::applyFilter);
  connect(categoryBox_, &QComboBox::currentIndexChanged, this, &CollectionWindow::applyFilter);
  connect(twinsOnly_, &QCheckBox::toggled, this, &CollectionWindow::applyFilter);
  connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, &CollectionWindow::sortByColumn);
  connect(chart_, &CategoryChart::categoryClicked, this, &CollectionWindow::chooseCategory);
  connect(table_, &PatchTableModel::edited, this, &CollectionWindow::noteEdit);
  const auto sayRefusal = [this](const QString& reason) { statusBar()->showMessage(reason, 5000); };
  connect(table_, &PatchTableModel::nameRefused, this, sayRefusal);
  connect(delegate, &PatchDelegate::nameRefused, this, sayRefusal);
  fillCategoryBox({});
  resize(1280, 720);
}

void CollectionWindow::createActions() {
  QMenu* file = menuBar()->addMenu(qText(collection::kFileMenu));
  connect(addEntry(file, collection::kOpenFolder), &QAction::triggered, this, &CollectionWindow::openFolder);
  connect(addEntry(file, collection::kAddLibraries), &QAction::triggered, this, &CollectionWindow::addLibraries);
  connect(addEntry(file, collection::kNameList), &QAction::triggered, this, &CollectionWindow::chooseNameList);
  file->addSeparator();
  saveAction_ = addEntry(file, collection::kSave);
  connect(saveAction_, &QAction::triggered, this, &CollectionWindow::saveChanges);
  connect(addEntry(file, collection::kNewLibrary), &QAction::triggered, this,
          &CollectionWindow::newLibraryFromSelection);
  closeAllAction_ = addEntry(file, collection::kCloseAll);
  connect(closeAllAction_, &QAction::triggered, this, &CollectionWindow::closeAll);
  file->addSeparator();
  connect(addEntry(file, collection::kQuit), &QAction::triggered, this, &QWidget::close);

  QMenu* edit = menuBar()->addMenu(qText(collection::kEditMenu));
  undoAction_ = addEntry(edit, collection::kUndo);
  connect(undoAction_, &QAction::triggered, this, &CollectionWindow::undoEdit);
  redoAction_ = addEntry(edit, collection::kRedo);
  connect(redoAction_, &QAction::triggered, this, &CollectionWindow::redoEdit);
  edit->addSeparator();
  cutAction_ = addEntry(edit, collection::kCut);
  connect(cutAction_, &QAction::triggered, this, &CollectionWindow::cutPatches);
  copyAction_ = addEntry(edit, collection::kCopy);
  connect(copyAction_, &QAction::triggered, this, &CollectionWindow::copyPatches);
  pasteAction_ = addEntry(edit, collection::kPaste);
  connect(pasteAction_, &QAction::triggered, this, &CollectionWindow::pastePatches);
  pasteAtEndAction_ = addEntry(edit, collection::kPasteAtEnd);
  connect(pasteAtEndAction_, &QAction::triggered, this, &CollectionWindow::pasteAtEnd);
  pasteOverAction_ = addEntry(edit, collection::kPasteOver);
  connect(pasteOverAction_, &QAction::triggered, this, &CollectionWindow::pasteOver);
  deleteAction_ = addEntry(edit, collection::kDelete);
  connect(deleteAction_, &QAction::triggered, this, &CollectionWindow::deletePatches);
  edit->addSeparator();
  moveUpAction_ = addEntry(edit, collection::kMoveUp);
  connect(moveUpAction_, &QAction::triggered, this, &CollectionWindow::moveUp);
  moveDownAction_ = addEntry(edit, collection::kMoveDown);
  connect(moveDownAction_, &QAction::triggered, this, &CollectionWindow::moveDown);
  // Their keys act where the patches are, the table and the Libraries list:
  // elsewhere the same keys stay the controls' own (Ctrl+V in the filter
  // field, Alt+Down opening the category box).
  for (QAction* action : {cutAction_, copyAction_, pasteAction_, pasteAtEndAction_, deleteAction_, moveUpAction_,
                          moveDownAction_}) {
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view_->addAction(action);
    libraryList_->addAction(action);
  }
  edit->addSeparator();
  connect(addEntry(edit, collection::kRename), &QAction::triggered, this, &CollectionWindow::renameCurrent);
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CollectionWindow::updateEditActions);
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, &CollectionWindow::updateEditActions);
  connect(table_, &QAbstractItemModel::modelReset, this, &CollectionWindow::updateEditActions);
  // Looked at once a change of the clipboard, not at each change of the selection.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
    clipboardHoldsPatches_ = copiedPatchesOf(QGuiApplication::clipboard()->mimeData()).has_value();
    updateEditActions();
  });
  clipboardHoldsPatches_ = copiedPatchesOf(QGuiApplication::clipboard()->mimeData()).has_value();

  QMenu* view = menuBar()->addMenu(qText(collection::kViewMenu));
  chartAction_ = addEntry(view, collection::kShowChart);
  chartAction_->setCheckable(true);
  chartAction_->setChecked(true);
  connect(chartAction_, &QAction::toggled, chart_, &QWidget::setVisible);
  connect(addEntry(view, collection::kShowProblems), &QAction::triggered, this, &CollectionWindow::showProblems);
}

// ---- opening

void CollectionWindow::openPaths(const QStringList& paths) {
  if (paths.isEmpty()) return;
  opened_ += paths;
  if (firstOpened_.isEmpty()) {
    firstOpened_ = paths.first();
    if (!namesChosen_) {
      // The name list that came with the collection, if there is one.
      const QFileInfo opened(firstOpened_);
      const QDir folder = opened.isDir() ? QDir(opened.filePath()) : opened.dir();
      const QString candidate = folder.filePath(QString::fromLatin1(kSemanticNamesFile));
      if (QFileInfo::exists(candidate)) {
        loadNames(candidate, false);
        namesChanged();
      }
    }
  }
  updateTitle();
  if (model_.scanning()) {
    pending_ += paths;
    return;
  }
  startScan(paths);
}

void CollectionWindow::startScan(const QStringList& paths) {
  model_.startScan(utf8Paths(paths));
  progress_->setRange(0, 0);
  progress_->show();
  cancelButton_->show();
  cancelKey_->setEnabled(true);
  closeAllAction_->setEnabled(false);
  scanTimer_.start();
}

void CollectionWindow::pollScan() {
  if (checking_.valid() && checking_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    findings_ = checking_.get();
    updateProblemCount();
    if (problems_ && problems_->isVisible()) showProblems();
  }
  if (!model_.scanning()) {
    if (!checking_.valid()) scanTimer_.stop();
    return;
  }
  const ScanProgress progress = model_.scanProgress();
  if (!progress.finished) {
    // Busy until the walk has found something to count against.
    progress_->setRange(0, progress.found > 0 ? static_cast<int>(progress.found) : 0);
    progress_->setValue(static_cast<int>(progress.done));
    progress_->setFormat(QString::fromStdString(collection::progressText(progress)));
    return;
  }
  const std::size_t failuresBefore = model_.failures().size();
  table_->changeRows([this] { model_.finishScan(); });
  updateCounts();
  if (!pending_.isEmpty()) {
    const QStringList next = std::exchange(pending_, {});
    startScan(next);
  } else {
    progress_->hide();
    cancelButton_->hide();
    cancelKey_->setEnabled(false);
    closeAllAction_->setEnabled(true);
    // After the first moments with the new rows, which are the user's: on
    // 640,000 patches the check reads 164 MB again.
    QTimer::singleShot(kCheckDelayMilliseconds, this, [this] {
      if (!model_.scanning()) startCheck();
    });
  }
  updateProblemCount();
  if (model_.failures().size() > failuresBefore) showProblems();
  if (!model_.scanning()) emit scanFinished();
}

void CollectionWindow::cancelScan() {
  pending_.clear();
  model_.cancelScan();
}

void CollectionWindow::startCheck() {
  // The model is busy with the window's thread meanwhile: the check gets
  // copies of what it reads.
  checking_ = std::async(std::launch::async, [paths = model_.libraryPaths(), names = model_.nameTable(),
                                              charset = model_.charset()] {
#ifdef __linux__
    // It reads every library again: the window's own work comes first.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
#endif
    return CollectionModel::checkLibraries(paths, names, charset);
  });
  scanTimer_.start();
}

void CollectionWindow::updateProblemCount() {
  const std::size_t count = model_.failures().size() + findings_.size();
  problemsButton_->setText(QString::fromStdString(collection::problemCountText(count)));
  problemsButton_->setVisible(count > 0);
}

void CollectionWindow::openFolder() {
  const QString folder = QFileDialog::getExistingDirectory(this, qText(collection::kOpenFolder.text).remove(QLatin1Char('&')));
  if (!folder.isEmpty()) openPaths({folder});
}

void CollectionWindow::addLibraries() {
  const QStringList files = QFileDialog::getOpenFileNames(
      this, qText(collection::kAddLibraries.text).remove(QLatin1Char('&')), {},
      qText(collection::kLibraryOrContainerFilter));
  openPaths(files);
}

void CollectionWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CollectionWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  openPaths(paths);
}

// ---- the name list

void CollectionWindow::chooseNameList() {
  const QString path = QFileDialog::getOpenFileName(this, qText(collection::kNameList.text).remove(QLatin1Char('&')),
                                                    {}, qText(collection::kNameListFilter));
  if (path.isEmpty()) return;
  namesChosen_ = true;
  loadNames(path, false);
  namesChanged();
}

void CollectionWindow::loadNames(const QString& path, bool quietWhenMissing) {
  const std::string file = path.toStdString();
  SemanticNameList names;
  bool read = false;
  QString problem;
  try {
    LoadSemanticNamesFrom(names, file);
    read = true;
  } catch (const EInOutError& failure) {
    read = names.count() > 0;
    if (!(quietWhenMissing && failure.code() == 2)) problem = QString::fromStdString(errorBoxText(failure.what()));
  } catch (const Failure& failure) {
    read = names.count() > 0;
    problem = QString::fromStdString(errorBoxText(failure.what()));
  }
  model_.setNameTable(NameTable(std::move(names), read, file));
  namesLabel_->setText(QString::fromStdString(collection::nameListText(model_.nameTable())));
  if (!problem.isEmpty())
    showRefusal(qText(collection::kTitle),
                QStringLiteral("Cannot read the name list \"%1\". %2").arg(QDir::toNativeSeparators(path), problem));
}

void CollectionWindow::namesChanged() {
  // Categories sort by their names, so a new list may reorder them.
  if (sort_) {
    table_->changeRows([this] { model_.sortBy(sort_->first, sort_->second); });
  } else {
    table_->refreshCells();
  }
  updateCounts();
  // What the check says of names and slots depends on the list.
  if (!model_.scanning() && model_.libraryCount() > 0) startCheck();
}

// ---- the view

void CollectionWindow::fillCategoryBox(const std::array<std::uint64_t, 256>& usage) {
  const int chosen = categoryBox_->currentData().isValid() ? categoryBox_->currentData().toInt() : 0;
  const QSignalBlocker quiet(categoryBox_);
  categoryBox_->clear();
  categoryBox_->addItem(qText(collection::kAllCategories), 0);
  for (const unsigned number : collection::categoriesInUse(usage))
    categoryBox_->addItem(
        QString::fromStdString(collection::categoryEntry(number, model_.nameTable(), model_.converter())), number);
  const int at = categoryBox_->findData(chosen);
  categoryBox_->setCurrentIndex(at >= 0 ? at : 0);
  if (at < 0 && chosen != 0) applyFilter();
}

void CollectionWindow::updateChart(const std::array<std::uint64_t, 256>* allPatches) {
  const std::vector<std::uint32_t>& rows = model_.rows();
  // Every patch shown: the collection's count serves, one pass fewer.
  const auto usage = allPatches && rows.size() == model_.patchCount() ? *allPatches : model_.categoryUsageOf(rows);
  chart_->setEntries(collection::chartEntriesOfRows(model_, rows, usage));
  chart_->setPicked(static_cast<unsigned>(categoryBox_->currentData().toInt()));
}

void CollectionWindow::updateCounts() {
  // The box offers what the whole collection holds, the chart counts what
  // the table shows.
  const auto usage = model_.categoryUsage();
  fillCategoryBox(usage);
  updateChart(&usage);
  libraries_->refresh();
  updateRowCount();
}

void CollectionWindow::applyFilter() {
  ViewFilter filter;
  filter.nameText = filterField_->text().toStdString();
  const int number = categoryBox_->currentData().toInt();
  if (number > 0) filter.categories.push_back(CategorySet().set(static_cast<std::size_t>(number)));
  filter.twinsOnly = twinsOnly_->isChecked();
  filter.library = libraries_->libraryAt(libraryList_->currentIndex().row());
  table_->changeRows([&] { model_.setFilter(std::move(filter)); });
  updateChart();
  updateRowCount();
}

void CollectionWindow::chooseLibrary(const QModelIndex& index) {
  if (!index.isValid()) return;
  const std::optional<std::uint32_t> library = libraries_->libraryAt(index.row());
  if (library == model_.filter().library && !sort_) return;
  if (libraryList_->currentIndex() != index) libraryList_->setCurrentIndex(index);
  // A library is shown as its bank first; a click on a column sorts it after.
  sort_.reset();
  view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  ViewFilter filter = model_.filter();
  filter.library = library;
  table_->changeRows([&] {
    model_.clearSort();
    model_.setFilter(std::move(filter));
  });
  updateChart();
  updateRowCount();
}

void CollectionWindow::chooseCategory(unsigned number) {
  const int at = categoryBox_->findData(static_cast<int>(number));
  if (at >= 0) categoryBox_->setCurrentIndex(at);
}

void CollectionWindow::sortByColumn(int section) {
  const auto column = static_cast<Column>(section);
  const bool descending = sort_ && sort_->first == column && !sort_->second;
  sort_ = std::make_pair(column, descending);
  view_->horizontalHeader()->setSortIndicator(section, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  table_->changeRows([&] { model_.sortBy(column, descending); });
}

void CollectionWindow::updateRowCount() {
  rowCountLabel_->setText(QString::fromStdString(collection::rowCountText(model_.rows().size(), model_.patchCount())));
}

// ---- edits

void CollectionWindow::renameCurrent() {
  QModelIndex current = view_->currentIndex();
  if (!current.isValid()) {
    if (table_->rowCount() == 0) return;
    current = table_->index(0, static_cast<int>(Column::Name));
  }
  // On a category cell the key edits that slot; anywhere else the name.
  // A patch inside a disk image or an archive opens no editor; the reason shows instead.
  if (const auto refusal = model_.editRefusal(table_->patchAt(current.row()))) {
    statusBar()->showMessage(QString::fromStdString(*refusal), 8000);
    return;
  }
  const auto column = static_cast<Column>(current.column());
  const bool category = column >= Column::Category1 && column <= Column::Category8;
  const QModelIndex target = table_->index(current.row(), category ? current.column() : static_cast<int>(Column::Name));
  view_->setCurrentIndex(target);
  view_->edit(target);
}

void CollectionWindow::noteEdit() {
  updateTitle();
  updateEditActions();
  updateCounts();
}

void CollectionWindow::undoEdit() {
  if (!model_.canUndo()) return;
  table_->changeRows([this] { model_.undo(); });
  selectPlaces();
  noteEdit();
}

void CollectionWindow::redoEdit() {
  if (!model_.canRedo()) return;
  table_->changeRows([this] { model_.redo(); });
  selectPlaces();
  noteEdit();
}

// ---- arranging

std::vector<std::uint32_t> CollectionWindow::selectedPatches() const {
  std::vector<std::uint32_t> patches;
  for (const QModelIndex& index : view_->selectionModel()->selectedRows()) patches.push_back(table_->patchAt(index.row()));
  // The collection's order is each library's patch order, libraries as listed.
  std::sort(patches.begin(), patches.end());
  return patches;
}

bool CollectionWindow::putOnClipboard(const std::vector<std::uint32_t>& patches) {
  try {
    QGuiApplication::clipboard()->setMimeData(patchMimeData(model_, patches));
    return true;
  } catch (const Failure& failure) {
    showRefusal(qText(collection::kArrangeRefusedTitle), QString::fromStdString(failure.what()));
    return false;
  }
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> CollectionWindow::pastePlace(bool atEnd) const {
  const QModelIndex current = view_->currentIndex();
  std::optional<std::uint32_t> library = model_.filter().library;
  if (current.isValid()) {
    const Patch& patch = model_.patch(table_->patchAt(current.row()));
    if (!atEnd) return std::make_pair(patch.library, patch.number);
    library = patch.library;
  }
  if (!library) return std::nullopt;
  return std::make_pair(*library, model_.library(*library).patches + 1);
}

bool CollectionWindow::arrange(const std::function<void()>& edit) {
  try {
    table_->changeRows(edit);
  } catch (const Failure& refusal) {
    // Refused before anything changed: the rows are as they were.
    showRefusal(qText(collection::kArrangeRefusedTitle), QString::fromStdString(refusal.what()));
    return false;
  }
  selectPlaces();
  noteEdit();
  return true;
}

void CollectionWindow::selectPlaces() {
  const EditPlaces& places = model_.lastPlaces();
  const std::vector<std::uint32_t>& rows = model_.rows();
  std::vector<int> chosen;
  if (!places.patches.empty()) {
    std::unordered_map<std::uint32_t, int> rowOf;
    rowOf.reserve(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) rowOf.emplace(rows[row], static_cast<int>(row));
    for (const std::uint32_t patch : places.patches)
      if (const auto found = rowOf.find(patch); found != rowOf.end()) chosen.push_back(found->second);
  }
  QModelIndex current;
  if (chosen.empty()) {
    // Nothing arrived: the row now at the place where the edit happened, or
    // the library's last row when that place is its end.
    int best = -1;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      const Patch& patch = model_.patch(rows[row]);
      if (patch.library != places.library) continue;
      if (patch.number == places.number) {
        best = static_cast<int>(row);
        break;
      }
      if (patch.number < places.number && (best < 0 || model_.patch(rows[static_cast<std::size_t>(best)]).number < patch.number))
        best = static_cast<int>(row);
    }
    if (best >= 0) current = table_->index(best, static_cast<int>(Column::Name));
    if (current.isValid()) view_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    return;
  }
  std::sort(chosen.begin(), chosen.end());
  QItemSelection selection;
  for (std::size_t k = 0; k < chosen.size();) {
    std::size_t end = k + 1;
    while (end < chosen.size() && chosen[end] == chosen[end - 1] + 1) ++end;
    selection.select(table_->index(chosen[k], 0), table_->index(chosen[end - 1], kColumnCount - 1));
    k = end;
  }
  current = table_->index(chosen.front(), static_cast<int>(Column::Name));
  view_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  view_->scrollTo(current);
}

void CollectionWindow::cutPatches() {
  const std::vector<std::uint32_t> patches = selectedPatches();
  if (patches.empty() || !putOnClipboard(patches)) return;
  arrange([&] { model_.removePatches(patches); });
}

void CollectionWindow::copyPatches() {
  const std::vector<std::uint32_t> patches = selectedPatches();
  if (patches.empty() || !putOnClipboard(patches)) return;
  statusBar()->showMessage(QString::fromStdString(collection::copiedText(patches.size())), 5000);
}

void CollectionWindow::pastePatches() {
  const auto copied = copiedPatchesOf(QGuiApplication::clipboard()->mimeData());
  const auto place = pastePlace(false);
  if (!copied || !place) return;
  arrange([&] { model_.insertPatches(place->first, place->second, *copied); });
}

void CollectionWindow::pasteAtEnd() {
  const auto copied = copiedPatchesOf(QGuiApplication::clipboard()->mimeData());
  const auto place = pastePlace(true);
  if (!copied || !place) return;
  arrange([&] { model_.insertPatches(place->first, place->second, *copied); });
}

void CollectionWindow::pasteOver() {
  const auto copied = copiedPatchesOf(QGuiApplication::clipboard()->mimeData());
  const QModelIndex current = view_->currentIndex();
  if (!copied || !current.isValid()) return;
  const Patch& patch = model_.patch(table_->patchAt(current.row()));
  const std::uint32_t library = patch.library;
  const std::uint32_t first = patch.number;
  arrange([&] { model_.replacePatches(library, first, *copied); });
}

void CollectionWindow::deletePatches() {
  const std::vector<std::uint32_t> patches = selectedPatches();
  if (patches.empty()) return;
  arrange([&] { model_.removePatches(patches); });
}

void CollectionWindow::moveUp() {
  const std::vector<std::uint32_t> patches = selectedPatches();
  if (!patches.empty()) arrange([&] { model_.shiftPatches(patches, -1); });
}

void CollectionWindow::moveDown() {
  const std::vector<std::uint32_t> patches = selectedPatches();
  if (!patches.empty()) arrange([&] { model_.shiftPatches(patches, 1); });
}

Qt::DropAction CollectionWindow::dropActionAt(const QDropEvent& event, std::optional<std::uint32_t> library) const {
  if (event.modifiers() & Qt::ShiftModifier) return Qt::MoveAction;
  if (event.modifiers() & Qt::ControlModifier) return Qt::CopyAction;
  // Within one library a drop moves; into another, or from another window, it copies.
  const auto places = placesOf(event.mimeData(), model_);
  if (!places || places->empty() || !library) return Qt::CopyAction;
  for (const std::uint32_t patch : *places)
    if (model_.patch(patch).library != *library) return Qt::CopyAction;
  return Qt::MoveAction;
}

bool CollectionWindow::dropPatches(const QMimeData* data, Qt::DropAction action, std::uint32_t library,
                                   std::uint32_t before) {
  const auto places = placesOf(data, model_);
  if (places) {
    // Onto the dragged rows themselves: nothing to do.
    for (const std::uint32_t patch : *places)
      if (model_.patch(patch).library == library && model_.patch(patch).number == before) return false;
  }
  if (action == Qt::MoveAction && places) return arrange([&] { model_.movePatches(*places, library, before); });
  const auto copied = copiedPatchesOf(data);
  if (!copied) return false;
  return arrange([&] { model_.insertPatches(library, before, *copied); });
}

void CollectionWindow::showPatch(std::size_t patch) {
  table_->refreshCells();
  const auto& rows = model_.rows();
  const auto found = std::find(rows.begin(), rows.end(), static_cast<std::uint32_t>(patch));
  if (found != rows.end()) {
    const QModelIndex at = table_->index(static_cast<int>(found - rows.begin()), static_cast<int>(Column::Name));
    view_->setCurrentIndex(at);
    view_->scrollTo(at);
  }
  noteEdit();
}

void CollectionWindow::saveChanges() {
  const SaveOutcome outcome = model_.save();
  table_->refreshCells();
  noteEdit();
  // What the check found was about the files as they were.
  if (!outcome.saved.empty()) startCheck();
  if (outcome.refused.empty())
    statusBar()->showMessage(QString::fromStdString(collection::savedText(outcome)), 5000);
  else
    showRefusal(qText(collection::kSaveRefusedTitle), QString::fromStdString(collection::saveSummary(outcome)));
}

bool CollectionWindow::askToSaveChanges() {
  if (!model_.modified()) return true;
  QMessageBox question(QMessageBox::Question, qText(collection::kTitle), qText(collection::kCloseQuestion),
                       QMessageBox::NoButton, this);
  question.setObjectName(QStringLiteral("closeQuestion"));
  question.setInformativeText(qText(collection::kCloseDetail));
  QPushButton* save = question.addButton(qText(collection::kSaveButton), QMessageBox::AcceptRole);
  QPushButton* discard = question.addButton(qText(collection::kDiscardButton), QMessageBox::DestructiveRole);
  QPushButton* cancel = question.addButton(qText(collection::kCancel), QMessageBox::RejectRole);
  question.setDefaultButton(save);
  question.setEscapeButton(cancel);
  question.exec();
  if (question.clickedButton() == save) {
    saveChanges();
    // A refused library keeps its edits, and the window stays with them.
    return !model_.modified();
  }
  return question.clickedButton() == discard;
}

void CollectionWindow::closeAll() {
  if (model_.scanning() || !askToSaveChanges()) return;
  table_->changeRows([this] { model_.closeAll(); });
  opened_.clear();
  firstOpened_.clear();
  // What a check still running finds is about libraries no longer open.
  if (checking_.valid()) checking_.get();
  findings_.clear();
  if (!namesChosen_) {
    loadNames(QString::fromLatin1(kSemanticNamesFile), true);
    table_->refreshCells();
  }
  libraries_->refresh();
  libraryList_->setCurrentIndex(libraries_->index(0));
  updateCounts();
  updateProblemCount();
  updateTitle();
  updateEditActions();
  if (problems_) problems_->close();
}

void CollectionWindow::newLibraryFromSelection() {
  std::vector<int> rows;
  for (const QModelIndex& index : view_->selectionModel()->selectedRows()) rows.push_back(index.row());
  if (rows.empty()) {
    showRefusal(qText(collection::kNewLibraryTitle), qText(collection::kNothingSelected));
    return;
  }
  std::sort(rows.begin(), rows.end());
  std::vector<std::uint32_t> patches;
  for (const int row : rows) patches.push_back(table_->patchAt(row));

  // Beside the collection rather than wherever the program was started.
  QString startFolder;
  if (!firstOpened_.isEmpty()) {
    const QFileInfo opened(firstOpened_);
    startFolder = opened.isDir() ? opened.absoluteFilePath() : opened.absolutePath();
  }
  QFileDialog dialog(this, qText(collection::kNewLibraryTitle), startFolder, qText(collection::kLibraryFilter));
  dialog.setObjectName(QStringLiteral("newLibraryDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("lib"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  try {
    // The dialog has asked before an existing file is replaced.
    const QString path = dialog.selectedFiles().first();
    model_.writeLibrary(path.toStdString(), patches, true);
    statusBar()->showMessage(
        QString::fromStdString(collection::newLibraryText(QDir::toNativeSeparators(path).toStdString())), 5000);
  } catch (const Failure& refusal) {
    showRefusal(qText(collection::kNewLibraryTitle), QString::fromStdString(refusal.what()));
  }
}

void CollectionWindow::closeEvent(QCloseEvent* event) {
  if (!askToSaveChanges()) {
    event->ignore();
    return;
  }
  model_.cancelScan();
  if (problems_) problems_->close();
  event->accept();
}

// ---- what the window says

void CollectionWindow::showProblems() {
  if (!problems_) {
    problems_ = new QDialog(this);
    problems_->setObjectName(QStringLiteral("problems"));
    problems_->setWindowTitle(qText(collection::kProblemsTitle));
    problemList_ = new QPlainTextEdit;
    problemList_->setReadOnly(true);
    problemList_->setLineWrapMode(QPlainTextEdit::NoWrap);
    problemList_->setAccessibleName(qText(collection::kProblemsTitle));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, problems_, &QDialog::close);
    auto* layout = new QVBoxLayout(problems_);
    layout->addWidget(problemList_);
    layout->addWidget(buttons);
    problems_->resize(700, 300);
  }
  QStringList lines;
  for (const ScanFailure& failure : model_.failures()) lines << QString::fromStdString(failure.message);
  for (const std::string& finding : findings_) lines << QString::fromStdString(finding);
  problemList_->setPlainText(lines.isEmpty() ? qText(collection::kNoProblems) : lines.join(QLatin1Char('\n')));
  problems_->show();
  problems_->raise();
}

void CollectionWindow::showRefusal(const QString& title, const QString& message) {
  QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
  box.exec();
}

void CollectionWindow::updateTitle() {
  std::vector<std::string> opened;
  for (const QString& path : opened_) opened.push_back(path.toStdString());
  setWindowTitle(QString::fromStdString(collection::windowTitle(opened, model_.modified())));
  openedLabel_->setText(QString::fromStdString(collection::openedText(opened)));
  QStringList full;
  for (const QString& path : opened_) full << QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
  openedLabel_->setToolTip(full.join(QLatin1Char('\n')));
}

void CollectionWindow::updateEditActions() {
  undoAction_->setEnabled(model_.canUndo());
  redoAction_->setEnabled(model_.canRedo());
  saveAction_->setEnabled(model_.modified());
  const bool selected = view_->selectionModel()->hasSelection();
  const bool onClipboard = clipboardHoldsPatches_;
  cutAction_->setEnabled(selected);
  copyAction_->setEnabled(selected);
  deleteAction_->setEnabled(selected);
  // A move can act while some selected patch has an unselected one on that
  // side of it in its library; a run packed against the edge stays.
  bool up = false;
  bool down = false;
  if (selected) {
    std::map<std::uint32_t, std::vector<std::uint32_t>> numbers;
    for (const std::uint32_t index : selectedPatches())
      numbers[model_.patch(index).library].push_back(model_.patch(index).number);
    for (auto& [library, chosen] : numbers) {
      std::sort(chosen.begin(), chosen.end());
      const auto count = static_cast<std::uint32_t>(chosen.size());
      up = up || chosen.back() > count;
      down = down || chosen.front() <= model_.library(library).patches - count;
    }
  }
  moveUpAction_->setEnabled(up);
  moveDownAction_->setEnabled(down);
  pasteAction_->setEnabled(onClipboard && pastePlace(false).has_value());
  pasteAtEndAction_->setEnabled(onClipboard && pastePlace(true).has_value());
  pasteOverAction_->setEnabled(onClipboard && view_->currentIndex().isValid());
}

}  // namespace sonafex
