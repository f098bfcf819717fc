/*
 * Builds the collection window's menus and carries out the commands that deal with files: saving,
 * closing all, writing a new library and closing the window. Menu actions call the window's slots,
 * which work on model_ and then bring the table, lists and title up to date. Whatever would drop
 * unsaved edits passes through askToSaveChanges() first. updateEditActions() derives which entries
 * are enabled from the model, the selection and a remembered look at the clipboard, so it has to
 * run after any of these changes.
 */
#include "CollectionWindow.h"

#include <QAction>
#include <QActionGroup>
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
#include <QInputDialog>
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
#include <unordered_map>

#include "CategoryChart.h"
#include "ChartLayout.h"
#include "CollectionTexts.h"
#include "DropViews.h"
#include "Failures.h"
#include "FormRules.h"
#include "LibraryListModel.h"
#include "NewDiskLibrary.h"
#include "PatchDelegate.h"
#include "PatchMime.h"
#include "PatchTableModel.h"
#include "SafeSave.h"
#include "QtText.h"

namespace sonafex {

namespace {

// An entry with an empty shortcut gets no key. The menu owns the action, so the pointers kept by
// the window live as long as the menu does.
QAction* addEntry(QMenu* menu, const collection::MenuEntry& entry) {
  QAction* action = menu->addAction(qText(entry.text));
  if (!entry.shortcut.empty()) action->setShortcut(QKeySequence(qText(entry.shortcut)));
  return action;
}

}  // namespace

// Needs view_ with its model already set, and table_, libraryList_ and chart_ created, as it
// connects to all of them. Giving view_ another model later would also give it a new selection
// model, and the connections made here to the old one would no longer follow the selection.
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
  connect(addEntry(file, collection::kNewLibraryOnDisk), &QAction::triggered, this,
          &CollectionWindow::newLibraryOnDisk);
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
  // A reset clears the selection and the current row without sending either of the two signals
  // above, so it needs a connection of its own.
  connect(table_, &QAbstractItemModel::modelReset, this, &CollectionWindow::updateEditActions);
  // Looked at once a change of the clipboard, not at each change of the selection.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
    clipboardHoldsPatches_ = copiedPatchesOf(QGuiApplication::clipboard()->mimeData()).has_value();
    updateEditActions();
  });
  // The signal only tells of later changes; what lies on the clipboard at start has to be looked
  // at once here.
  clipboardHoldsPatches_ = copiedPatchesOf(QGuiApplication::clipboard()->mimeData()).has_value();

  QMenu* view = menuBar()->addMenu(qText(collection::kViewMenu));
  chartAction_ = addEntry(view, collection::kShowChart);
  chartAction_->setCheckable(true);
  // Checked before toggled is connected, so this first state does not itself call setVisible on
  // the chart.
  chartAction_->setChecked(true);
  connect(chartAction_, &QAction::toggled, chart_, &QWidget::setVisible);
  connect(addEntry(view, collection::kShowProblems), &QAction::triggered, this, &CollectionWindow::showProblems);
  QMenu* charsets = view->addMenu(qText(collection::kCharsetMenu));
  auto* charsetGroup = new QActionGroup(this);
  // charsetActions_ runs parallel to kCharsets: entry k of one belongs to entry k of the other.
  for (std::size_t k = 0; k < collection::kCharsets.size(); ++k) {
    const Charset charset = collection::kCharsets[k];
    QAction* action =
        addEntry(charsets, charset == Charset::AtariSt ? collection::kAtariStCharset : collection::kWindowsCharset);
    action->setCheckable(true);
    action->setObjectName(QString::fromLatin1(charsetName(charset)));
    charsetGroup->addAction(action);
    // Uses triggered and not toggled: checking an action from code, or the group unchecking the
    // previous one, then does not choose a charset again.
    connect(action, &QAction::triggered, this, [this, charset] { chooseCharset(charset); });
    charsetActions_[k] = action;
  }
}

void CollectionWindow::saveChanges() {
  // One save can succeed for some libraries and be refused for others, so the outcome is judged in
  // parts below: a single saved file is enough to start a new check, while the message depends on
  // the outcome as a whole.
  const SaveOutcome outcome = model_.save();
  table_->refreshCells();
  noteEdit();
  // What the check found was about the files as they were.
  if (!outcome.saved.empty()) startCheck();
  if (!collection::saveNeedsSummary(outcome))
    statusBar()->showMessage(QString::fromStdString(collection::savedText(outcome)), 5000);
  else
    showRefusal(QString::fromStdString(collection::saveSummary(outcome)));
}

// Tells whether the caller may go on and lose what is unsaved. True when nothing was modified,
// when saving left nothing modified, or when the user chose to discard. Discarding changes nothing
// in the model here; dropping the edits is left to the caller.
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
  // Escape and the box's own close button count as Cancel, so leaving the question unanswered
  // never loses edits.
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
  // While a scan runs nothing happens, and the question is not even asked.
  if (model_.scanning() || !askToSaveChanges()) return;
  // Every row goes away at once, so the model is emptied inside changeRows, which lets the table
  // follow the change.
  table_->changeRows([this] { model_.closeAll(); });
  opened_.clear();
  firstOpened_.clear();
  // What a check still running finds is about libraries no longer open.
  if (checking_.valid()) checking_.get();
  // The get() above waits until the running check has ended and leaves checking_ without a result,
  // so its stale findings cannot be collected after this clearing.
  findings_.clear();
  // Names the user chose stay in use for the next collection; otherwise the list is loaded anew
  // from kSemanticNamesFile, and the cells are refreshed to show it.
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

// Gives the selected patches in the order of the rows on screen, unlike selectedPatches(), which
// sorts by patch index. If the table is sorted so that rows 0, 1, 2 show patches 7, 2, 5, the new
// library gets them as 7, 2, 5. With nothing selected it shows the refusal itself and returns an
// empty list, on which callers simply stop.
std::vector<std::uint32_t> CollectionWindow::selectedForNewLibrary() {
  std::vector<int> rows;
  for (const QModelIndex& index : view_->selectionModel()->selectedRows()) rows.push_back(index.row());
  if (rows.empty()) {
    showRefusal(qText(collection::kNothingSelected));
    return {};
  }
  // selectedRows() promises no order, so the row numbers are sorted before they are turned into
  // patches.
  std::sort(rows.begin(), rows.end());
  std::vector<std::uint32_t> patches;
  for (const int row : rows) patches.push_back(table_->patchAt(row));
  return patches;
}

// Beside the collection rather than wherever the program was started.
QString CollectionWindow::besideCollection() const {
  // With nothing opened the path is empty, and the file dialog picks its start folder itself.
  if (firstOpened_.isEmpty()) return {};
  const QFileInfo opened(firstOpened_);
  return opened.isDir() ? opened.absoluteFilePath() : opened.absolutePath();
}

// Brings a library just written into the collection when joinsOpenedFolder() says it belongs
// there, judging by the opened folders and the libraries already held. All paths are made absolute
// first, so that a relative and an absolute spelling of one place compare as equal. Single files
// among opened_ are left out, as only a folder can contain the new library.
void CollectionWindow::takeNewLibrary(const QString& path) {
  std::vector<std::string> folders;
  for (const QString& opened : opened_)
    if (QFileInfo(opened).isDir()) folders.push_back(QFileInfo(opened).absoluteFilePath().toStdString());
  std::vector<std::string> held;
  for (const std::string& library : model_.libraryPaths())
    held.push_back(QFileInfo(QString::fromStdString(library)).absoluteFilePath().toStdString());
  if (collection::joinsOpenedFolder(QFileInfo(path).absoluteFilePath().toStdString(), folders, held)) {
    // A scan already under way is not disturbed: the path waits in pending_ instead of starting a
    // second one.
    if (model_.scanning())
      pending_ << path;
    else
      startScan({path});
  }
}

void CollectionWindow::newLibraryFromSelection() {
  const std::vector<std::uint32_t> patches = selectedForNewLibrary();
  if (patches.empty()) return;
  QFileDialog dialog(this, qText(collection::kNewLibraryTitle), besideCollection(), qText(collection::kLibraryFilter));
  dialog.setObjectName(QStringLiteral("newLibraryDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Added when the typed name has no suffix: "BASS" becomes "BASS.lib".
  dialog.setDefaultSuffix(QStringLiteral("lib"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  try {
    // The dialog has asked before an existing file is replaced.
    const QString path = dialog.selectedFiles().first();
    model_.writeLibrary(path.toStdString(), patches, true);
    statusBar()->showMessage(
        QString::fromStdString(collection::newLibraryText(QDir::toNativeSeparators(path).toStdString())), 5000);
    // Reached only when the write went through; a Failure jumps past it to the refusal, so a
    // library that was not written does not join.
    takeNewLibrary(path);
  } catch (const Failure& refusal) {
    showRefusal(QString::fromStdString(refusal.what()));
  }
}

// Asks for the disk image once and then for a name on it, as often as the name is refused.
void CollectionWindow::newLibraryOnDisk() {
  const std::vector<std::uint32_t> patches = selectedForNewLibrary();
  if (patches.empty()) return;
  // An existing image is added to, never replaced: no question about that.
  QFileDialog dialog(this, qText(collection::kNewLibraryOnDiskTitle), besideCollection(),
                     qText(collection::kDiskImageFilter));
  dialog.setObjectName(QStringLiteral("diskImageDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDefaultSuffix(QStringLiteral("st"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString image = dialog.selectedFiles().first();
  // A name the disk takes not is asked for again, what was typed kept and
  // the reason above it: the disk chosen stays chosen.
  QString typed = qText(collection::kDiskNameSuggestion);
  // Empty on the first round, so the prompt carries no reason yet.
  std::string refused;
  // Only a refused name leads to another round. Cancelling, a finished write and any other Failure
  // each return.
  for (;;) {
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("diskNameDialog"));
    ask.setWindowTitle(qText(collection::kDiskNameTitle));
    ask.setLabelText(QString::fromStdString(collection::diskNamePrompt(refused)));
    if (auto* label = ask.findChild<QLabel*>()) label->setWordWrap(true);
    ask.setTextValue(typed);
    if (ask.exec() != QDialog::Accepted) return;
    // Kept before the write is tried, so that after a refusal the next dialog opens with the
    // user's own text and not with the suggestion.
    typed = ask.textValue();
    try {
      const std::string path = writeLibraryOnDisk(model_, image.toStdString(), typed.toStdString(), patches);
      const QString written = QString::fromStdString(path);
      statusBar()->showMessage(
          QString::fromStdString(collection::newLibraryText(QDir::toNativeSeparators(written).toStdString())), 5000);
      takeNewLibrary(written);
      return;
    } catch (const NewNameRefused& refusal) {
      refused = refusal.reason();
    } catch (const Failure& refusal) {
      showRefusal(QString::fromStdString(refusal.what()));
      return;
    }
  }
}

// The question comes before the scan is cancelled: if the user decides to stay, the window remains
// open and its scan goes on undisturbed.
void CollectionWindow::closeEvent(QCloseEvent* event) {
  if (!askToSaveChanges()) {
    event->ignore();
    return;
  }
  model_.cancelScan();
  if (problems_) problems_->close();
  event->accept();
}

// Recomputes the enabled state of the edit entries and Save from scratch, so it may be called at
// any time and as often as needed.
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
    // Grouped by library, since patch numbers count within one library and a move stays inside it.
    // One library with room is enough to enable the action.
    std::map<std::uint32_t, std::vector<std::uint32_t>> numbers;
    for (const std::uint32_t index : selectedPatches())
      numbers[model_.patch(index).library].push_back(model_.patch(index).number);
    for (auto& [library, chosen] : numbers) {
      // Numbers start at 1, so a run packed against the top has its largest number equal to its
      // count. In a library of 5, patches 1 and 2 give 2 > 2, so up is off. Patches 4 and 5 give 4
      // <= 5 - 2, so down is off. Patches 1, 2 and 4 can go both ways: 4 > 3, and 1 <= 2.
      std::sort(chosen.begin(), chosen.end());
      const auto count = static_cast<std::uint32_t>(chosen.size());
      up = up || chosen.back() > count;
      down = down || chosen.front() <= model_.library(library).patches - count;
    }
  }
  moveUpAction_->setEnabled(up);
  moveDownAction_->setEnabled(down);
  // pastePlace() finds a place from the current row or, failing that, from the library the filter
  // shows. Pasting over needs the current row itself, as that is where replacing begins; whether
  // the patches fit is checked only in pasteOver().
  pasteAction_->setEnabled(onClipboard && pastePlace(false).has_value());
  pasteAtEndAction_->setEnabled(onClipboard && pastePlace(true).has_value());
  pasteOverAction_->setEnabled(onClipboard && view_->currentIndex().isValid());
}

}  // namespace sonafex
