// The in-place editors of the patch table: a line edit for a name that takes
// only what the charset can write in ten bytes, and a box of the name list's
// categories for a category slot.
#pragma once

#include <QFrame>
#include <QStyledItemDelegate>
#include <QValidator>

#include <optional>
#include <string>
#include <vector>

#include "CollectionModel.h"

class QLineEdit;
class QListWidget;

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

/// A category slot's editor: a line to type a number or the start of a name
/// into, over the list of every category, where what the line picks is the
/// current entry. Enter commits the current entry, Escape cancels; a number or
/// name not in the list picks nothing and says so.
class CategoryEditor : public QFrame {
  Q_OBJECT

 public:
  CategoryEditor(const std::vector<std::string>& names, QWidget* parent);
  /// Shows this number's entry, its whole text selected so typing replaces it.
  void setNumber(unsigned number);
  /// The number of the entry that is current; none when the text picks nothing.
  std::optional<unsigned> number() const;
  QLineEdit* line() const { return line_; }
  QListWidget* list() const { return list_; }
  /// The width the longest entry needs, and the height of the line and of ten entries.
  QSize sizeHint() const override;

 signals:
  /// Enter: commit with a number, or refuse with the reason.
  void committed();
  void refused(const QString& reason);
  void cancelled();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void typed(const QString& text);

  std::vector<std::string> names_;
  QLineEdit* line_;
  QListWidget* list_;
  QString refusal_;
};

class PatchDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  PatchDelegate(const CollectionModel& collection, QObject* parent);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  /// The text a cell shows in a place of the view, as painted.
  QString shownText(QStyleOptionViewItem option, const QModelIndex& index) const {
    initStyleOption(&option, index);
    return option.text;
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 signals:
  void nameRefused(const QString& reason) const;
  /// A typed category that is not in the list, and why.
  void categoryRefused(const QString& reason) const;

 private:
  const CollectionModel& collection_;
};

/// The Libraries list's entries, cut to their width as the Library column is:
/// the folder part first, the file name and the count whole while they fit.
class LibraryEntryDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  /// The text an entry shows in a place of the view, as painted.
  QString shownText(QStyleOptionViewItem option, const QModelIndex& index) const {
    initStyleOption(&option, index);
    return option.text;
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace sonafex
