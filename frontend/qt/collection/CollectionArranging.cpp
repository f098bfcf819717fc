/*
 * Carries out the edits that rearrange patches: cut, copy, paste, delete, move, and drag and drop.
 * Each command first works out the patches and the place, then hands the change to arrange(),
 * which runs it inside the table's row change, shows a refusal, and afterwards selects what the
 * model reports as the edit's places. Patches are passed around as indices into the collection,
 * not as table rows, so sorting the table does not make them point elsewhere. Places are a library
 * and a patch number counted from 1.
 */
#include "CollectionWindow.h"

#include <QAction>
#include <QPixmap>
#include <QPainter>
#include <QDrag>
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
#include "QtText.h"

namespace sonafex {

// Paints the small label that follows the pointer. Without rows or without a dragLabel function
// the result is a null pixmap, which startDrag() takes as the sign to use the view's ordinary
// drag.
QPixmap PatchTableView::dragPixmap(const QModelIndexList& rows) const {
  if (rows.isEmpty() || !dragLabel) return {};
  const QString text = dragLabel(rows);
  const QFontMetrics metrics(font());
  const QSize size(metrics.horizontalAdvance(text) + 12, metrics.height() + 6);
  // The pixmap is sized in device pixels but painted in logical ones: a label of 100 by 20 at
  // ratio 2 gets 200 by 40 pixels, which keeps its text sharp.
  QPixmap label(size * devicePixelRatioF());
  label.setDevicePixelRatio(devicePixelRatioF());
  label.fill(Qt::transparent);
  QPainter painter(&label);
  painter.setPen(palette().color(QPalette::Highlight));
  painter.setBrush(palette().color(QPalette::Base));
  // The half-pixel offsets put the one-pixel outline on pixel centres and keep its right and
  // bottom edges inside the pixmap.
  painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 3, 3);
  painter.setPen(palette().color(QPalette::Text));
  painter.setFont(font());
  painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
  return label;
}

void PatchTableView::startDrag(Qt::DropActions supportedActions) {
  const QModelIndexList rows = selectionModel()->selectedRows();
  const QPixmap label = dragPixmap(rows);
  if (label.isNull()) {
    QTableView::startDrag(supportedActions);
    return;
  }
  QMimeData* data = model()->mimeData(rows);
  if (!data) return;
  auto* drag = new QDrag(this);
  // The drag takes ownership of the data, so it is not deleted here.
  drag->setMimeData(data);
  drag->setPixmap(label);
  // Below and right of the pointer, so the row under it stays in sight.
  drag->setHotSpot(QPoint(-16, -4));
  // The resulting action is not looked at: a move within this collection is made by dropPatches()
  // as a model edit, so no rows may be removed here afterwards.
  drag->exec(supportedActions, defaultDropAction());
}

std::vector<std::uint32_t> CollectionWindow::selectedPatches() const {
  std::vector<std::uint32_t> patches;
  for (const QModelIndex& index : view_->selectionModel()->selectedRows()) patches.push_back(table_->patchAt(index.row()));
  // The collection's order is each library's patch order, libraries as listed.
  std::sort(patches.begin(), patches.end());
  return patches;
}

// False means that nothing usable was put there and the refusal has been shown. Cutting depends on
// this answer, as it must not remove patches that could not be copied.
bool CollectionWindow::putOnClipboard(const std::vector<std::uint32_t>& patches) {
  try {
    QGuiApplication::clipboard()->setMimeData(patchMimeData(model_, patches));
    return true;
  } catch (const Failure& failure) {
    showRefusal(QString::fromStdString(failure.what()));
    return false;
  }
}

// Gives the library and the patch number before which pasted patches go. With the current row on
// patch 3 this is 3; at the end of a library of 64 patches it is 65. Without a current row the
// filter's library is used, and then its end even if atEnd is false. With neither there is no
// place.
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

// The selection is set only after changeRows has returned, because selectPlaces() reads the
// model's new rows. The return value lets callers announce success only when the edit took place.
bool CollectionWindow::arrange(const std::function<void()>& edit) {
  try {
    table_->changeRows(edit);
  } catch (const Failure& refusal) {
    // Refused before anything changed: the rows are as they were.
    showRefusal(QString::fromStdString(refusal.what()));
    return false;
  }
  selectPlaces();
  noteEdit();
  return true;
}

// Selects the patches the last edit put somewhere or, if it only removed some, the row that took
// their place.
void CollectionWindow::selectPlaces() {
  const EditPlaces& places = model_.lastPlaces();
  const std::vector<std::uint32_t>& rows = model_.rows();
  std::vector<int> chosen;
  if (!places.patches.empty()) {
    // Maps patch to row once, instead of searching all rows for every patch. Patches the filter
    // hides have no row and are left out.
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
    // Takes the row with the exact number, or else the one with the highest number below it. When
    // patches 3 to 5 of 5 are deleted the place is 3, which no longer exists, so the row of patch
    // 2 is picked. If no row qualifies, the selection is left alone.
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
    // The row now in the place of what went is picked, so Delete can go on.
    if (current.isValid())
      view_->selectionModel()->setCurrentIndex(
          current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return;
  }
  std::sort(chosen.begin(), chosen.end());
  QItemSelection selection;
  // Joins neighbouring rows into one range each: rows 2, 3, 4 and 7 become 2 to 4 and 7. A large
  // block is then selected as a single range and not row by row.
  for (std::size_t k = 0; k < chosen.size();) {
    std::size_t end = k + 1;
    while (end < chosen.size() && chosen[end] == chosen[end - 1] + 1) ++end;
    selection.select(table_->index(chosen[k], 0), table_->index(chosen[end - 1], kColumnCount - 1));
    k = end;
  }
  current = table_->index(chosen.front(), static_cast<int>(Column::Name));
  // NoUpdate moves only the current row; the selection is then replaced in one step by the next
  // call.
  view_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  view_->scrollTo(current);
}

// The clipboard is filled before anything is removed, so a failure there leaves the library as it
// was.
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
  // Library and number are copied out first, since patch refers into the model that the edit below
  // changes.
  const std::uint32_t library = patch.library;
  const std::uint32_t first = patch.number;
  const LibraryInfo& info = model_.library(library);
  // The last patch replaced is first + count - 1. In a library of 64, four patches fit from 61 (61
  // + 4 - 1 = 64) but not from 62, which would need a patch 65. Nothing is replaced in that case.
  if (first + copied->count() - 1 > info.patches) {
    showRefusal(QString::fromStdString(collection::pasteOverRefusal(info.path, first, copied->count(), info.patches)));
    return;
  }
  arrange([&] { model_.replacePatches(library, first, *copied); });
}

void CollectionWindow::deletePatches() {
  const std::vector<std::uint32_t> patches = selectedPatches();
  if (patches.empty()) return;
  if (arrange([&] { model_.removePatches(patches); }))
    statusBar()->showMessage(QString::fromStdString(collection::deletedText(patches.size())), 5000);
}

// The selection is read before the order changes; it holds patch indices, so it still names the
// same patches when the table is back in patch order.
void CollectionWindow::moveUp() {
  const std::vector<std::uint32_t> patches = selectedPatches();
  if (patches.empty()) return;
  showInPatchOrder();
  arrange([&] { model_.shiftPatches(patches, -1); });
}

void CollectionWindow::moveDown() {
  const std::vector<std::uint32_t> patches = selectedPatches();
  if (patches.empty()) return;
  showInPatchOrder();
  arrange([&] { model_.shiftPatches(patches, 1); });
}

void CollectionWindow::showInPatchOrder() {
  // A move is seen only in patch order: sorted by another column the rows
  // would stay where they are while their numbers change.
  if (!sort_) return;
  sort_.reset();
  // Column -1 stands for no column, so the header shows no sort arrow.
  view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table_->changeRows([this] { model_.clearSort(); });
}

// The action a drop would have at this spot. Shift asks for a move and wins over Ctrl, which asks
// for a copy. Without either key, a single dragged patch from another library is enough to make
// the whole drop a copy, and so is a spot that belongs to no library.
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

// Puts the dragged patches in front of patch number before of the library and tells whether
// anything was done. places holds where they sit in this collection, and is absent when the data
// does not come from it.
bool CollectionWindow::dropPatches(const QMimeData* data, Qt::DropAction action, std::uint32_t library,
                                   std::uint32_t before) {
  const auto places = placesOf(data, model_);
  if (places) {
    // Onto the dragged rows themselves: nothing to do.
    for (const std::uint32_t patch : *places)
      if (model_.patch(patch).library == library && model_.patch(patch).number == before) return false;
  }
  const QString into = QString::fromStdString(model_.library(library).path);
  // A move needs the places. A move without them falls through to the insertion below, which puts
  // in copies and leaves the source as it is.
  if (action == Qt::MoveAction && places) {
    if (!arrange([&] { model_.movePatches(*places, library, before); })) return false;
    statusBar()->showMessage(
        QString::fromStdString(collection::droppedText(places->size(), true, into.toStdString())), 5000);
    return true;
  }
  const auto copied = copiedPatchesOf(data);
  if (!copied) return false;
  if (!arrange([&] { model_.insertPatches(library, before, *copied); })) return false;
  statusBar()->showMessage(QString::fromStdString(collection::droppedText(copied->count(), false, into.toStdString())),
                           5000);
  return true;
}

// Brings one patch into view after its data changed. If the filter hides it there is no row to go
// to, and the current row stays, but the edit is still noted.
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

}  // namespace sonafex
