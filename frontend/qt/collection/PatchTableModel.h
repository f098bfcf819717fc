// The patch table as Qt's views see it: rows mapped onto the collection
// model's shown rows, no copy of any patch. Filtering and sorting stay in the
// collection model; this only tells the views when the rows change.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <functional>
#include <optional>
#include <utility>

#include "CollectionModel.h"

namespace sonafex {

class PatchTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  PatchTableModel(CollectionModel& collection, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  /// A name as typed (refused with its reason through nameRefused), or a
  /// category number.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Rows dragged out as their patches; patches dropped in front of a row's patch.
  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;
  /// Makes a drop of data into library before its patch `before` (one past
  /// its last for its end); false when nothing was done. The window's.
  std::function<bool(const QMimeData* data, Qt::DropAction action, std::uint32_t library, std::uint32_t before)>
      dropHandler;
  /// Where a drop at a row (or the view's empty part, row -1) lands: library
  /// and the patch number it goes in front of. None when nowhere.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> dropPlace(int row) const;
  /// Dropped on empty space: the library chosen in the Libraries list, if any.
  std::optional<std::uint32_t> chosenLibrary;

  /// The collection's patch shown in a row.
  std::uint32_t patchAt(int row) const;
  /// Runs a change of the shown rows (a filter, an order, a scan) between
  /// beginResetModel and endResetModel.
  void changeRows(const std::function<void()>& change);
  /// Every shown cell may have changed (undo, redo, save, a new name list).
  void refreshCells();
  void setCellFont(const QFont& font);

 signals:
  void edited();
  void nameRefused(const QString& reason);

 private:
  CollectionModel& collection_;
  QFont font_;
  QFont changedFont_;
};

}  // namespace sonafex
