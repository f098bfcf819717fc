// The in-place editors of the patch table: a line edit for a name that takes
// only what the charset can write in ten bytes, and a box of the name list's
// categories for a category slot.
#pragma once

#include <QStyledItemDelegate>
#include <QValidator>

#include "CollectionModel.h"

namespace sonafex {

/// Refuses, as they are typed, names that cannot be written as a patch name,
/// and says why through refused.
class NameValidator : public QValidator {
  Q_OBJECT

 public:
  NameValidator(Charset charset, QObject* parent);
  State validate(QString& input, int& position) const override;

 signals:
  void refused(const QString& reason) const;

 private:
  Charset charset_;
};

class PatchDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  PatchDelegate(const CollectionModel& collection, QObject* parent);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 signals:
  void nameRefused(const QString& reason) const;

 private:
  const CollectionModel& collection_;
};

}  // namespace sonafex
