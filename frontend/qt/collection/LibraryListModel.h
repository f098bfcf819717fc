// The Libraries list as Qt's views see it: "All libraries", then each library
// the collection model holds and could read, in the order they were opened.
// Like the patch table it maps onto the model and copies nothing.
#pragma once

#include <QAbstractListModel>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "CollectionModel.h"

namespace sonafex {

class LibraryListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  LibraryListModel(const CollectionModel& collection, QObject* parent = nullptr);
  /// A library's path as its entry begins with it; the rest of the entry is its count.
  static constexpr int kPathRole = Qt::UserRole + 1;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Patches dropped on a library land at its end.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override;
  QStringList mimeTypes() const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;
  /// As the patch table's: makes the drop, the window's.
  std::function<bool(const QMimeData* data, Qt::DropAction action, std::uint32_t library, std::uint32_t before)>
      dropHandler;

  /// The library of a row; none for "All libraries".
  std::optional<std::uint32_t> libraryAt(int row) const;
  /// The row of a library, 0 ("All libraries") when it is not listed.
  int rowOf(std::optional<std::uint32_t> library) const;
  /// Follows the model: libraries opened or closed, counts and texts changed.
  void refresh();

 private:
  const CollectionModel& collection_;
  std::vector<std::uint32_t> libraries_;
};

}  // namespace sonafex
