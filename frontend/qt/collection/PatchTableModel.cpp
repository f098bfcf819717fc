/*
 * Presents the collection's shown rows to Qt's views as a flat table: a view row is looked up as a
 * patch index, and cells, flags, edits and drags work from that index. An accepted edit goes to
 * the collection first, then the row is announced as changed and edited is emitted. A drop is
 * resolved to a library and a patch number and handed to dropHandler. Whatever alters the shown
 * rows has to run inside changeRows, so that views discard their old indexes.
 */
#include "PatchTableModel.h"

#include <QDir>
#include <QMimeData>
#include <QPalette>
#include <algorithm>

#include "CollectionTexts.h"
#include "Failures.h"
#include "PatchMime.h"
#include "UsageError.h"

namespace sonafex {

namespace {

bool isCategory(Column column) {
  return column >= Column::Category1 && column <= Column::Category8;
}

}  // namespace

PatchTableModel::PatchTableModel(CollectionModel& collection, QObject* parent)
    : QAbstractTableModel(parent), collection_(collection) {}

int PatchTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells in a flat table have no children.
  return parent.isValid() ? 0 : static_cast<int>(collection_.rows().size());
}

int PatchTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

std::uint32_t PatchTableModel::patchAt(int row) const {
  // Nothing checks the range here: row must lie between 0 and rowCount() - 1.
  return collection_.rows()[static_cast<std::size_t>(row)];
}

QVariant PatchTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto column = static_cast<Column>(index.column());
  const std::uint32_t patch = patchAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(collection_.cellText(patch, column));
    case Qt::EditRole:
      // Editors get the stored number instead of the shown text. Subtracting Category1 turns the
      // column into a slot, so Category1 itself is slot 0.
      if (isCategory(column))
        return static_cast<int>(collection_.patch(patch).categories[static_cast<std::size_t>(index.column() - static_cast<int>(Column::Category1))]);
      return QString::fromStdString(collection_.cellText(patch, column));
    case Qt::FontRole:
      return collection_.isChanged(patch, column) ? changedFont_ : font_;
    case Qt::ToolTipRole:
      // A reason why the patch cannot be edited takes precedence over the path, in the Library
      // column too.
      if (const auto refusal = collection_.editRefusal(patch)) return QString::fromStdString(*refusal);
      // The column shows the path below the opened folder; the whole path
      // tells two libraries of one name apart.
      if (column == Column::Library)
        return QDir::toNativeSeparators(QString::fromStdString(collection_.library(collection_.patch(patch).library).path));
      return {};
    case Qt::TextAlignmentRole:
      if (column == Column::Patch || column == Column::Twins) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::ForegroundRole:
      // A row inside a disk image or an archive is read-only, and looks it.
      if (collection_.readOnly(collection_.patch(patch).library))
        return QPalette().color(QPalette::Disabled, QPalette::Text);
      return {};
    default:
      return {};
  }
}

QVariant PatchTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(collection::columnTitle(static_cast<Column>(section)));
  // A first click on a column sorts it A to Z, whatever the style prefers.
  if (role == Qt::InitialSortOrderRole) return Qt::AscendingOrder;
  return {};
}

Qt::ItemFlags PatchTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // An invalid index stands for the view's empty part, which must accept drops for dropPlace to be
  // asked about the space below the rows.
  if (!index.isValid()) return flags | Qt::ItemIsDropEnabled;
  const auto column = static_cast<Column>(index.column());
  const bool readOnly = collection_.readOnly(collection_.patch(patchAt(index.row())).library);
  if ((column == Column::Name || isCategory(column)) && !readOnly) flags |= Qt::ItemIsEditable;
  return flags | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

bool PatchTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  const auto column = static_cast<Column>(index.column());
  const std::uint32_t patch = patchAt(index.row());
  if (column == Column::Name) {
    std::string bytes;
    try {
      // Throws UsageError for a name it refuses, before the collection is touched. The copy below
      // checks no length, so it relies on the result fitting a PatchName.
      bytes = patchNameBytes(value.toString().toStdString(), collection_.charset());
    } catch (const UsageError& refusal) {
      emit nameRefused(QString::fromUtf8(refusal.what()));
      return false;
    }
    PatchName name;
    std::copy(bytes.begin(), bytes.end(), name.begin());
    if (const auto refusal = collection_.rename(patch, name)) {
      emit nameRefused(QString::fromStdString(*refusal));
      return false;
    }
  } else if (isCategory(column)) {
    bool isNumber = false;
    const int number = value.toInt(&isNumber);
    // Must come before the cast to eight bits, which would turn 256 into 0.
    if (!isNumber || number < 0 || number > 255) return false;
    if (const auto refusal = collection_.setCategory(
            patch, static_cast<unsigned>(index.column() - static_cast<int>(Column::Category1)),
            static_cast<std::uint8_t>(number))) {
      emit nameRefused(QString::fromStdString(*refusal));
      return false;
    }
  } else {
    return false;
  }
  // The whole row: the twins column does not change, but a bold cell may.
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), kColumnCount - 1));
  emit edited();
  return true;
}

Qt::DropActions PatchTableModel::supportedDropActions() const {
  return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions PatchTableModel::supportedDragActions() const {
  return Qt::CopyAction | Qt::MoveAction;
}

QStringList PatchTableModel::mimeTypes() const {
  // Qt's default drop check goes by this list, so plain text alone is not accepted as a drop; the
  // places are an extra that a drop may lack.
  return {QString::fromLatin1(kPatchRecordsType)};
}

QMimeData* PatchTableModel::mimeData(const QModelIndexList& indexes) const {
  // Each patch once, in the collection's order: each library's patches in
  // patch order, libraries as the Libraries list has them.
  std::vector<std::uint32_t> patches;
  // A selected row arrives as one index for each selected cell, so the same patch can be collected
  // many times.
  for (const QModelIndex& index : indexes)
    if (index.isValid()) patches.push_back(patchAt(index.row()));
  // unique removes only neighbouring duplicates, hence the sort first: 7, 3, 7 becomes 3, 7.
  std::sort(patches.begin(), patches.end());
  patches.erase(std::unique(patches.begin(), patches.end()), patches.end());
  if (patches.empty()) return nullptr;
  try {
    return patchMimeData(collection_, patches);
  } catch (const Failure&) {
    // A library that cannot be read now gives no drag; Copy says why.
    return nullptr;
  }
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> PatchTableModel::dropPlace(int row) const {
  if (row >= 0 && row < rowCount()) {
    const Patch& patch = collection_.patch(patchAt(row));
    return std::make_pair(patch.library, patch.number);
  }
  // Below the last row: the end of the chosen library, else of the last row's.
  std::optional<std::uint32_t> library = chosenLibrary;
  // The chosen library wins even when rows are shown; the last row's serves only when none is
  // chosen.
  if (!library && rowCount() > 0) library = collection_.patch(patchAt(rowCount() - 1)).library;
  if (!library) return std::nullopt;
  // One past the last patch means the end: a library of 40 patches gives 41.
  return std::make_pair(*library, collection_.library(*library).patches + 1);
}

bool PatchTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                   const QModelIndex& parent) {
  if (action != Qt::CopyAction && action != Qt::MoveAction) return false;
  // Qt reports a drop onto a cell through parent, with row at -1, and a drop between rows through
  // row. Onto row 5, parent.row() gives 5.
  const auto place = dropPlace(parent.isValid() ? parent.row() : row);
  if (!place || !dropHandler) return false;
  return dropHandler(data, action, place->first, place->second);
}

void PatchTableModel::changeRows(const std::function<void()>& change) {
  // Views may not read the rows between the two calls; after the second they ask for everything
  // again, and selections and indexes held from before are gone.
  beginResetModel();
  change();
  endResetModel();
}

void PatchTableModel::refreshCells() {
  // Without rows the last row would be -1, which gives no valid index to announce.
  if (rowCount() == 0) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

void PatchTableModel::setCellFont(const QFont& font) {
  // Only stored here, with no signal: views get the fonts when they next ask for FontRole. The
  // bold copy marks cells that isChanged reports.
  font_ = font;
  changedFont_ = font;
  changedFont_.setBold(true);
}

}  // namespace sonafex
