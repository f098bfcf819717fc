// The patch table as Qt's views see it: rows mapped onto the collection
// model's shown rows, no copy of any patch. Filtering and sorting stay in the
// collection model; this only tells the views when the rows change.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <functional>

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
