#include "PatchDelegate.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QToolTip>

#include "CollectionTexts.h"

namespace sonafex {

NameValidator::NameValidator(Charset charset, QObject* parent) : QValidator(parent), charset_(charset) {}

QValidator::State NameValidator::validate(QString& input, int&) const {
  const std::string refusal = collection::nameRefusal(input.toStdString(), charset_);
  if (refusal.empty()) return Acceptable;
  emit refused(QString::fromStdString(refusal));
  return Invalid;
}

PatchDelegate::PatchDelegate(const CollectionModel& collection, QObject* parent)
    : QStyledItemDelegate(parent), collection_(collection) {}

QWidget* PatchDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  const auto column = static_cast<Column>(index.column());
  if (column == Column::Name) {
    auto* editor = new QLineEdit(parent);
    editor->setFont(option.font);
    auto* validator = new NameValidator(collection_.charset(), editor);
    connect(validator, &NameValidator::refused, editor, [this, editor](const QString& reason) {
      QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())), reason, editor);
      emit nameRefused(reason);
    });
    editor->setValidator(validator);
    return editor;
  }
  if (column >= Column::Category1 && column <= Column::Category8) {
    auto* editor = new QComboBox(parent);
    for (unsigned number = 0; number < 256; ++number)
      editor->addItem(QString::fromStdString(
                          collection::categoryEntry(number, collection_.nameTable(), collection_.converter())),
                      number);
    // 256 entries: typing part of a name finds it, wherever it stands in
    // "N - NAME"; the text typed is never taken as an entry of its own.
    editor->setEditable(true);
    editor->setInsertPolicy(QComboBox::NoInsert);
    editor->completer()->setCompletionMode(QCompleter::PopupCompletion);
    editor->completer()->setFilterMode(Qt::MatchContains);
    editor->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    return editor;
  }
  return nullptr;
}

void PatchDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // A library's own file name is at the end of its text: cut in the middle.
  if (static_cast<Column>(index.column()) == Column::Library) option->textElideMode = Qt::ElideMiddle;
}

void PatchDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // Blanks fill a name up to ten bytes anyway: leaving the trailing ones out
    // lets the typing go on at the end without first deleting them.
    QString text = index.data(Qt::EditRole).toString();
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    line->setText(text);
  } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
    box->setCurrentIndex(box->findData(index.data(Qt::EditRole).toInt()));
  }
}

void PatchDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    model->setData(index, line->text(), Qt::EditRole);
  } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
    // Text typed but not picked counts only when it names one entry whole.
    const int typed = box->findText(box->currentText(), Qt::MatchFixedString);
    if (typed >= 0) box->setCurrentIndex(typed);
    if (box->currentText() != box->itemText(box->currentIndex())) return;
    model->setData(index, box->currentData(), Qt::EditRole);
  }
}

}  // namespace sonafex
