/*
 * Offers the collection's libraries to a Qt list as rows, with the "All libraries" entry at row 0.
 * Only library numbers are held here; texts, paths and patch counts are read from the collection
 * when a view asks. Drops are translated from a row to a library and passed to dropHandler. After
 * the collection changes, refresh must run so that the held numbers and the views follow it.
 */
#include "LibraryListModel.h"

#include <QDir>
#include <algorithm>

#include "CollectionTexts.h"
#include "PatchMime.h"

namespace sonafex {

LibraryListModel::LibraryListModel(const CollectionModel& collection, QObject* parent)
    : QAbstractListModel(parent), collection_(collection) {}

int LibraryListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(libraries_.size()) + 1;
}

QVariant LibraryListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const std::optional<std::uint32_t> library = libraryAt(index.row());
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    if (!library) return QString::fromUtf8(collection::kAllLibraries.data(), collection::kAllLibraries.size());
    return QString::fromStdString(collection::libraryEntry(collection_.library(*library)));
  }
  if (role == kPathRole && library) return QString::fromStdString(collection_.library(*library).shown);
  if (role == Qt::ToolTipRole && library)
    return QDir::toNativeSeparators(QString::fromStdString(collection_.library(*library).path));
  return {};
}

Qt::ItemFlags LibraryListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractListModel::flags(index);
  if (libraryAt(index.row())) flags |= Qt::ItemIsDropEnabled;
  return flags;
}

Qt::DropActions LibraryListModel::supportedDropActions() const {
  return Qt::CopyAction | Qt::MoveAction;
}

QStringList LibraryListModel::mimeTypes() const {
  return {QString::fromLatin1(kPatchRecordsType)};
}

bool LibraryListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                    const QModelIndex& parent) {
  if (action != Qt::CopyAction && action != Qt::MoveAction) return false;
  const std::optional<std::uint32_t> library = libraryAt(parent.isValid() ? parent.row() : row);
  if (!library || !dropHandler) return false;
  // The drop goes in front of the position one past the last patch, which is the end: a library of
  // 128 patches gets 129.
  return dropHandler(data, action, *library, collection_.library(*library).patches + 1);
}

// Row 0 and rows out of range, such as the -1 of a drop beside the entries, give none. Row 3 reads
// libraries_[2].
std::optional<std::uint32_t> LibraryListModel::libraryAt(int row) const {
  if (row <= 0 || row > static_cast<int>(libraries_.size())) return std::nullopt;
  return libraries_[static_cast<std::size_t>(row - 1)];
}

int LibraryListModel::rowOf(std::optional<std::uint32_t> library) const {
  if (!library) return 0;
  const auto found = std::find(libraries_.begin(), libraries_.end(), *library);
  return found == libraries_.end() ? 0 : static_cast<int>(found - libraries_.begin()) + 1;
}

void LibraryListModel::refresh() {
  std::vector<std::uint32_t> now;
  // A library with an empty path gets no row, so rows and library numbers can drift apart: if
  // library 1 is skipped, rows 1 and 2 stand for libraries 0 and 2.
  for (std::uint32_t library = 0; library < collection_.libraryCount(); ++library)
    if (!collection_.library(library).path.empty()) now.push_back(library);
  if (now != libraries_) {
    // The rows that stay keep their place at the front: new libraries come
    // after them, so a chosen row is not lost to a reset.
    const bool grown = now.size() > libraries_.size() && std::equal(libraries_.begin(), libraries_.end(), now.begin());
    if (grown) {
      // rowCount() still counts the old rows here: growing from three libraries to five announces
      // rows 4 to 5. The list may change only between the begin and end calls.
      beginInsertRows({}, rowCount(), static_cast<int>(now.size()));
      libraries_ = std::move(now);
      endInsertRows();
    } else {
      beginResetModel();
      libraries_ = std::move(now);
      endResetModel();
    }
  }
  // Sent even when the list is the same, since counts or texts may have changed.
  emit dataChanged(index(0), index(rowCount() - 1));
}

}  // namespace sonafex
