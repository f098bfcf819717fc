#include "PatchTableModel.h"

#include <QDir>

#include "CollectionTexts.h"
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
  return parent.isValid() ? 0 : static_cast<int>(collection_.rows().size());
}

int PatchTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

std::uint32_t PatchTableModel::patchAt(int row) const {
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
      if (isCategory(column))
        return static_cast<int>(collection_.patch(patch).categories[static_cast<std::size_t>(index.column() - static_cast<int>(Column::Category1))]);
      return QString::fromStdString(collection_.cellText(patch, column));
    case Qt::FontRole:
      return collection_.isChanged(patch, column) ? changedFont_ : font_;
    case Qt::ToolTipRole:
      // The column shows the path below the opened folder; the whole path
      // tells two libraries of one name apart.
      if (column == Column::Library)
        return QDir::toNativeSeparators(QString::fromStdString(collection_.library(collection_.patch(patch).library).path));
      return {};
    case Qt::TextAlignmentRole:
      if (column == Column::Patch || column == Column::Twins) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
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
  const auto column = static_cast<Column>(index.column());
  if (column == Column::Name || isCategory(column)) flags |= Qt::ItemIsEditable;
  return flags;
}

bool PatchTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  const auto column = static_cast<Column>(index.column());
  const std::uint32_t patch = patchAt(index.row());
  if (column == Column::Name) {
    std::string bytes;
    try {
      bytes = patchNameBytes(value.toString().toStdString(), collection_.charset());
    } catch (const UsageError& refusal) {
      emit nameRefused(QString::fromUtf8(refusal.what()));
      return false;
    }
    PatchName name;
    std::copy(bytes.begin(), bytes.end(), name.begin());
    collection_.rename(patch, name);
  } else if (isCategory(column)) {
    bool isNumber = false;
    const int number = value.toInt(&isNumber);
    if (!isNumber || number < 0 || number > 255) return false;
    collection_.setCategory(patch, static_cast<unsigned>(index.column() - static_cast<int>(Column::Category1)),
                            static_cast<std::uint8_t>(number));
  } else {
    return false;
  }
  // The whole row: the twins column does not change, but a bold cell may.
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), kColumnCount - 1));
  emit edited();
  return true;
}

void PatchTableModel::changeRows(const std::function<void()>& change) {
  beginResetModel();
  change();
  endResetModel();
}

void PatchTableModel::refreshCells() {
  if (rowCount() == 0) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

void PatchTableModel::setCellFont(const QFont& font) {
  font_ = font;
  changedFont_ = font;
  changedFont_.setBold(true);
}

}  // namespace sonafex
