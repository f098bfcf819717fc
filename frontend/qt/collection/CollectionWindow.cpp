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
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <string_view>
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
#include "Listings.h"
#include "PatchDelegate.h"
#include "PatchMime.h"
#include "PatchTableModel.h"
#include "SafeSave.h"
#include "QtText.h"

namespace sonafex {

namespace {

std::vector<std::string> utf8Paths(const QStringList& paths) {
  std::vector<std::string> out;
  for (const QString& path : paths) out.push_back(path.toStdString());
  return out;
}

// How often the scan's progress is looked at: often enough to look live,
// rarely enough to cost nothing.
constexpr int kScanPollMilliseconds = 50;
constexpr int kCheckDelayMilliseconds = 2000;

Charset rememberedCharset() {
  const QSettings settings(qText(collection::kSettingsOrganization), qText(collection::kSettingsApplication));
  return collection::rememberedCharset(settings.value(qText(collection::kCharsetSetting)).toString().toStdString());
}

void rememberCharset(Charset charset) {
  QSettings settings(qText(collection::kSettingsOrganization), qText(collection::kSettingsApplication));
  settings.setValue(qText(collection::kCharsetSetting), QString::fromLatin1(charsetName(charset)));
}

}  // namespace

CollectionWindow::CollectionWindow(std::optional<Charset> charset, const QString& namesPath, QWidget* parent)
    : QMainWindow(parent), model_(charset ? *charset : rememberedCharset()) {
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
  showCharset();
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
  patchView->dragLabel = [this](const QModelIndexList& rows) {
    return qText(collection::dragLabel(model_.cellText(table_->patchAt(rows.first().row()), Column::Name),
                                       static_cast<std::size_t>(rows.size())));
  };
  view_->verticalHeader()->hide();
  // Rows of one height: the view never asks 640,000 rows for their size.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
  view_->horizontalHeader()->setSectionsClickable(true);
  view_->horizontalHeader()->setSortIndicatorShown(true);
  view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view_->horizontalHeader()->resizeSection(static_cast<int>(Column::Library), 130);
  // Ten name bytes whole in the cells' own font, bold as an edited name is:
  // ten of its widest letter or digit, inside the margins the style keeps
  // around a cell's text before it cuts it and the grid line the cell gives up.
  QFont editedFont = formFont();
  editedFont.setBold(true);
  const QFontMetrics nameMetrics(editedFont);
  int widestCharacter = 0;
  for (const char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"))
    widestCharacter = std::max(widestCharacter, nameMetrics.horizontalAdvance(QLatin1Char(c)));
  const int textMargin = view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1;
  view_->horizontalHeader()->resizeSection(static_cast<int>(Column::Name),
                                           widestCharacter * static_cast<int>(kLibraryNameSize) + 2 * textMargin + 1);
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
  // Nothing open yet: the table says how to begin.
  emptyHint_ = new QLabel(qText(collection::kEmptyHint), view_->viewport());
  emptyHint_->setObjectName(QStringLiteral("emptyHint"));
  emptyHint_->setAlignment(Qt::AlignCenter);
  emptyHint_->setForegroundRole(QPalette::PlaceholderText);
  auto* hintLayout = new QVBoxLayout(view_->viewport());
  hintLayout->addWidget(emptyHint_);
  // Focus is plainly seen wherever it is: a frame of the highlight colour
  // around the table, the Libraries list and the flat problems button.
  const QString focusFrame = QStringLiteral("%1:focus { border: 2px solid palette(highlight); }");
  view_->setStyleSheet(focusFrame.arg(QStringLiteral("QTableView")));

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
  libraryList_->setItemDelegate(new LibraryEntryDelegate(libraryList_));
  libraryList_->setStyleSheet(QStringLiteral("QListView:focus { border: 2px solid palette(highlight); }"));
  // Entries are cut, their folder part first, rather than scrolled: the tooltip has the whole path.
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
  splitter_ = splitter;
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
  problemsButton_->setStyleSheet(QStringLiteral(
      "QPushButton { border: 2px solid transparent; padding: 1px 6px; }"
      "QPushButton:focus { border-color: palette(highlight); }"));
  problemsButton_->hide();
  rowCountLabel_ = new QLabel;
  rowCountLabel_->setObjectName(QStringLiteral("rowCount"));
  charsetLabel_ = new QLabel;
  charsetLabel_->setObjectName(QStringLiteral("charset"));
  statusBar()->addPermanentWidget(progress_);
  statusBar()->addPermanentWidget(cancelButton_);
  statusBar()->addPermanentWidget(problemsButton_);
  statusBar()->addPermanentWidget(openedLabel_);
  statusBar()->addPermanentWidget(namesLabel_);
  statusBar()->addPermanentWidget(charsetLabel_);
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
  connect(delegate, &PatchDelegate::categoryRefused, this, sayRefusal);
  fillCategoryBox({});
  resize(1280, 720);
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
  checking_ = std::async(std::launch::async, [paths = model_.checkedLibraries(), names = model_.nameTable(),
                                              charset = model_.charset()] {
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
    showRefusal(QStringLiteral("Cannot read the name list \"%1\". %2").arg(QDir::toNativeSeparators(path), problem));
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
  fitLibraryList();
  updateRowCount();
}

void CollectionWindow::fitLibraryList() {
  const int rows = libraries_->rowCount();
  if (rows == fittedLibraryRows_) return;
  fittedLibraryRows_ = rows;
  // As wide as the longest entry, up to a third of the window: past that the
  // folder parts are cut first.
  // Shaping 10,000 entries costs the window's thread over 50 ms at the end
  // of a scan: each is estimated from its characters' advances, and only the
  // few widest by that estimate are shaped.
  const QFontMetrics metrics = libraryList_->fontMetrics();
  QHash<char16_t, int> advances;
  std::vector<std::pair<int, QString>> estimated;
  estimated.reserve(static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    QString text = libraries_->index(row).data().toString();
    int width = 0;
    for (const QChar c : text) {
      auto at = advances.find(c.unicode());
      if (at == advances.end()) at = advances.insert(c.unicode(), metrics.horizontalAdvance(c));
      width += *at;
    }
    estimated.emplace_back(width, std::move(text));
  }
  const auto shaped = std::min<std::size_t>(estimated.size(), 32);
  std::partial_sort(estimated.begin(), estimated.begin() + static_cast<std::ptrdiff_t>(shaped), estimated.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first; });
  int widest = 0;
  for (std::size_t k = 0; k < shaped; ++k) widest = std::max(widest, metrics.horizontalAdvance(estimated[k].second));
  const int wanted = widest + libraryList_->verticalScrollBar()->sizeHint().width() + 2 * libraryList_->frameWidth() + 12;
  QList<int> sizes = splitter_->sizes();
  const int total = sizes[0] + sizes[1];
  const int width = std::clamp(wanted, 120, std::max(120, splitter_->width() / 3));
  sizes[0] = width;
  sizes[1] = std::max(0, total - width);
  splitter_->setSizes(sizes);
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

void CollectionWindow::chooseCharset(Charset charset) {
  rememberCharset(charset);
  if (charset != model_.charset()) {
    // The bytes stay, pending renames' too: only what they read as changes,
    // and with it a sort by name, the filter's matches and the category names.
    table_->changeRows([&] { model_.setCharset(charset); });
    updateCounts();
    // The check quotes names in what it finds.
    if (!model_.scanning() && model_.libraryCount() > 0) startCheck();
  }
  showCharset();
}

void CollectionWindow::showCharset() {
  charsetLabel_->setText(QString::fromStdString(collection::charsetText(model_.charset())));
  for (std::size_t k = 0; k < charsetActions_.size(); ++k)
    if (charsetActions_[k]) charsetActions_[k]->setChecked(collection::kCharsets[k] == model_.charset());
}

void CollectionWindow::updateRowCount() {
  rowCountLabel_->setText(QString::fromStdString(collection::rowCountText(model_.rows().size(), model_.patchCount())));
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

void CollectionWindow::showRefusal(const QString& message) {
  // Titled with the window's name, as every box of the window is: the
  // message itself says what was refused.
  QMessageBox box(QMessageBox::Warning, qText(collection::kTitle), message, QMessageBox::Ok, this);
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
  emptyHint_->setVisible(opened_.isEmpty());
}

}  // namespace sonafex
