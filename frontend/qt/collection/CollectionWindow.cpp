#include "CollectionWindow.h"

#include <QAction>
#include <QApplication>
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

#include "CategoryChart.h"
#include "ChartLayout.h"
#include "CollectionTexts.h"
#include "Failures.h"
#include "FormRules.h"
#include "PatchDelegate.h"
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
  view_ = new QTableView;
  view_->setObjectName(QStringLiteral("patches"));
  view_->setAccessibleName(qText(collection::kPatchesName));
  view_->setModel(table_);
  view_->setFont(formFont());
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setEditTriggers(QAbstractItemView::DoubleClicked);
  view_->setWordWrap(false);
  view_->verticalHeader()->hide();
  // Rows of one height: the view never asks 640,000 rows for their size.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
  view_->horizontalHeader()->setSectionsClickable(true);
  view_->horizontalHeader()->setSortIndicatorShown(true);
  view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view_->horizontalHeader()->resizeSection(static_cast<int>(Column::Library), 160);
  view_->horizontalHeader()->resizeSection(static_cast<int>(Column::Patch), 50);
  view_->horizontalHeader()->resizeSection(static_cast<int>(Column::Twins), 50);
  auto* delegate = new PatchDelegate(model_, this);
  view_->setItemDelegate(delegate);

  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addLayout(searchRow);
  panelLayout->addWidget(view_, 1);

  chart_ = new CategoryChart;
  chart_->setObjectName(QStringLiteral("chart"));
  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(panel);
  splitter->addWidget(chart_);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  splitter->setSizes({600, 400});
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
  rowCountLabel_ = new QLabel;
  rowCountLabel_->setObjectName(QStringLiteral("rowCount"));
  statusBar()->addPermanentWidget(progress_);
  statusBar()->addPermanentWidget(cancelButton_);
  statusBar()->addPermanentWidget(namesLabel_);
  statusBar()->addPermanentWidget(rowCountLabel_);

  setTabOrder(filterField_, categoryBox_);
  setTabOrder(categoryBox_, twinsOnly_);
  setTabOrder(twinsOnly_, view_);
  setTabOrder(view_, cancelButton_);

  cancelKey_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  cancelKey_->setEnabled(false);
  connect(cancelKey_, &QShortcut::activated, this, &CollectionWindow::cancelScan);
  connect(cancelButton_, &QPushButton::clicked, this, &CollectionWindow::cancelScan);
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
  resize(1000, 620);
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
  file->addSeparator();
  connect(addEntry(file, collection::kQuit), &QAction::triggered, this, &QWidget::close);

  QMenu* edit = menuBar()->addMenu(qText(collection::kEditMenu));
  undoAction_ = addEntry(edit, collection::kUndo);
  connect(undoAction_, &QAction::triggered, this, &CollectionWindow::undoEdit);
  redoAction_ = addEntry(edit, collection::kRedo);
  connect(redoAction_, &QAction::triggered, this, &CollectionWindow::redoEdit);
  edit->addSeparator();
  connect(addEntry(edit, collection::kRename), &QAction::triggered, this, &CollectionWindow::renameCurrent);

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
    updateTitle();
  }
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
  scanTimer_.start();
}

void CollectionWindow::pollScan() {
  const ScanProgress progress = model_.scanProgress();
  if (!progress.finished) {
    // Busy until the walk has found something to count against.
    progress_->setRange(0, progress.found > 0 ? static_cast<int>(progress.found) : 0);
    progress_->setValue(static_cast<int>(progress.done));
    progress_->setFormat(QString::fromStdString(collection::progressText(progress)));
    return;
  }
  scanTimer_.stop();
  const std::size_t failuresBefore = model_.failures().size();
  table_->changeRows([this] { model_.finishScan(); });
  // Counted once for both: a pass over every patch of the collection.
  const auto usage = model_.categoryUsage();
  fillCategoryBox(usage);
  updateChart(usage);
  updateRowCount();
  if (!pending_.isEmpty()) {
    const QStringList next = std::exchange(pending_, {});
    startScan(next);
  } else {
    progress_->hide();
    cancelButton_->hide();
    cancelKey_->setEnabled(false);
  }
  if (model_.failures().size() > failuresBefore) showProblems();
  if (!model_.scanning()) emit scanFinished();
}

void CollectionWindow::cancelScan() {
  pending_.clear();
  model_.cancelScan();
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
  const auto usage = model_.categoryUsage();
  fillCategoryBox(usage);
  updateChart(usage);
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

void CollectionWindow::updateChart(const std::array<std::uint64_t, 256>& usage) {
  chart_->setEntries(collection::chartEntries(usage, model_.nameTable(), model_.converter()));
}

void CollectionWindow::applyFilter() {
  ViewFilter filter;
  filter.nameText = filterField_->text().toStdString();
  const int number = categoryBox_->currentData().toInt();
  if (number > 0) filter.categories.push_back(CategorySet().set(static_cast<std::size_t>(number)));
  filter.twinsOnly = twinsOnly_->isChecked();
  table_->changeRows([&] { model_.setFilter(std::move(filter)); });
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
}

void CollectionWindow::undoEdit() {
  if (!model_.canUndo()) return;
  showPatch(model_.undo());
}

void CollectionWindow::redoEdit() {
  if (!model_.canRedo()) return;
  showPatch(model_.redo());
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
  for (const ScanFailure& refused : outcome.refused)
    showRefusal(qText(collection::kSaveRefusedTitle), QString::fromStdString(refused.message));
  table_->refreshCells();
  noteEdit();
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

  QFileDialog dialog(this, qText(collection::kNewLibraryTitle), {}, qText(collection::kLibraryFilter));
  dialog.setObjectName(QStringLiteral("newLibraryDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("lib"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  try {
    // The dialog has asked before an existing file is replaced.
    model_.writeLibrary(dialog.selectedFiles().first().toStdString(), patches, true);
  } catch (const Failure& refusal) {
    showRefusal(qText(collection::kNewLibraryTitle), QString::fromStdString(refusal.what()));
  }
}

void CollectionWindow::closeEvent(QCloseEvent* event) {
  if (model_.modified()) {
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
      if (model_.modified()) {
        event->ignore();
        return;
      }
    } else if (question.clickedButton() != discard) {
      event->ignore();
      return;
    }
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
  problemList_->setPlainText(lines.isEmpty() ? qText(collection::kNoProblems) : lines.join(QLatin1Char('\n')));
  problems_->show();
  problems_->raise();
}

void CollectionWindow::showRefusal(const QString& title, const QString& message) {
  QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
  box.exec();
}

void CollectionWindow::updateTitle() {
  setWindowTitle(QString::fromStdString(collection::windowTitle(firstOpened_.toStdString(), model_.modified())));
}

void CollectionWindow::updateEditActions() {
  undoAction_->setEnabled(model_.canUndo());
  redoAction_->setEnabled(model_.canRedo());
}

}  // namespace sonafex
