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

}  // namespace sonafex
