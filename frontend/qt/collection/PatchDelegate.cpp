/*
 * Supplies the editors for patch names and categories, and shortens library texts to fit their
 * cells. A view asks createEditor for an editor, fills it through setEditorData and places it with
 * updateEditorGeometry; on a commit, setModelData writes the result to the model. Names are
 * checked at each change by NameValidator, while CategoryEditor joins a text line to a list and
 * reports a choice, a cancel or a refusal by signal. Its list row is the category number, and its
 * refusal text blocks a commit.
 */
#include "PatchDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include "CollectionTexts.h"
#include "LibraryListModel.h"
#include "QtText.h"
#include "TypedText.h"

namespace sonafex {

NameValidator::NameValidator(Charset charset, QObject* parent) : QValidator(parent), charset_(charset) {}

// Answers Acceptable or Invalid, with nothing in between: on Invalid the line edit rejects the
// change, so its text stays one that can be stored. The signal carries the reason, since the
// rejected key would otherwise seem to do nothing.
QValidator::State NameValidator::validate(QString& input, int&) const {
  const std::string refusal = collection::nameRefusal(input.toStdString(), charset_);
  if (refusal.empty()) return Acceptable;
  emit refused(QString::fromStdString(refusal));
  return Invalid;
}

CategoryEditor::CategoryEditor(const std::vector<std::string>& names, QWidget* parent)
    : QFrame(parent), names_(names), line_(new QLineEdit(this)), list_(new QListWidget(this)) {
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(line_);
  layout->addWidget(list_, 1);
  // Entries are added in number order, so an entry's row is its category number. The rest of the
  // class relies on this; sorting or filtering the list would break it.
  for (unsigned number = 0; number < names_.size(); ++number)
    list_->addItem(QString::number(number) + QStringLiteral(" - ") + QString::fromStdString(names_[number]));
  // Keyboard focus stays in the line even after a click in the list. The focus proxy hands it
  // there when the view focuses the editor, and the event filter sees the keys before the line
  // does.
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusProxy(line_);
  line_->installEventFilter(this);
  // textEdited rather than textChanged: the setText in setNumber must not come back through typed
  // as if the user had entered it.
  connect(line_, &QLineEdit::textEdited, this, &CategoryEditor::typed);
  // A click on an entry is a choice made, as in any drop-down list.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // The number is set before committed goes out, because the commit reads it back through
    // number().
    setNumber(static_cast<unsigned>(list_->row(item)));
    emit committed();
  });
}

// Clears an earlier refusal first, then ignores a number beyond the list. A negative value cast to
// unsigned becomes huge and is ignored here too.
void CategoryEditor::setNumber(unsigned number) {
  refusal_.clear();
  if (number >= static_cast<unsigned>(list_->count())) return;
  list_->setCurrentRow(static_cast<int>(number));
  list_->scrollToItem(list_->currentItem(), QAbstractItemView::PositionAtCenter);
  line_->setText(list_->currentItem()->text());
  // With the whole text selected, the first key typed replaces it.
  line_->selectAll();
}

// None while a refusal stands or no row is current; setModelData then leaves the model alone.
std::optional<unsigned> CategoryEditor::number() const {
  if (!refusal_.isEmpty() || list_->currentRow() < 0) return std::nullopt;
  return static_cast<unsigned>(list_->currentRow());
}

// Wide enough for the longest entry plus the scroll bar, and at most ten rows high: 256 entries
// show ten and scroll, three show three.
QSize CategoryEditor::sizeHint() const {
  int widest = 0;
  for (int row = 0; row < list_->count(); ++row)
    widest = std::max(widest, list_->fontMetrics().horizontalAdvance(list_->item(row)->text()));
  const int width = widest + list_->verticalScrollBar()->sizeHint().width() + 2 * list_->frameWidth() + 16;
  const int rows = std::min(10, list_->count());
  return {width, line_->sizeHint().height() + rows * list_->sizeHintForRow(0) + 2 * list_->frameWidth() + 2};
}

// Follows the typing in the list without touching the line's text, so the user can go on typing.
// No number leaves no row current, with or without a refusal; Enter later tells these two cases
// apart.
void CategoryEditor::typed(const QString& text) {
  const auto typed = collection::typedCategory(text.toStdString(), names_);
  refusal_ = QString::fromStdString(typed.refusal);
  if (typed.number) {
    list_->setCurrentRow(static_cast<int>(*typed.number));
    list_->scrollToItem(list_->currentItem(), QAbstractItemView::PositionAtCenter);
  } else {
    list_->clearSelection();
    // Clearing the selection alone would leave a current row, and number() reads the current row.
    list_->setCurrentRow(-1);
  }
  if (!refusal_.isEmpty()) emit refused(refusal_);
}

// Returning true keeps the handled keys from the line edit. Other keys pass through to it and
// arrive in typed as changed text.
bool CategoryEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != line_ || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter on an emptied line changes nothing, as Escape does.
      if (number())
        emit committed();
      else if (refusal_.isEmpty())
        emit cancelled();
      else
        emit refused(refusal_);
      return true;
    case Qt::Key_Escape:
      emit cancelled();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      // The arrows walk the list from what is current, as in a drop-down list.
      const int step = key->key() == Qt::Key_Up     ? -1
                       : key->key() == Qt::Key_Down ? 1
                       : key->key() == Qt::Key_PageUp ? -10
                                                      : 10;
      // With no current row, any of the four keys lands on entry 0. Otherwise the step is clamped
      // to the list: Page Down from 250 of 256 entries stops at 255, Page Up from 3 at 0.
      const int from = list_->currentRow() < 0 ? 0 : list_->currentRow() + step;
      setNumber(static_cast<unsigned>(std::clamp(from, 0, list_->count() - 1)));
      return true;
    }
    default:
      return QFrame::eventFilter(watched, event);
  }
}

PatchDelegate::PatchDelegate(const CollectionModel& collection, QObject* parent)
    : QStyledItemDelegate(parent), collection_(collection) {}

QWidget* PatchDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  const auto column = static_cast<Column>(index.column());
  if (column == Column::Name) {
    auto* editor = new QLineEdit(parent);
    editor->setFont(option.font);
    // The validator belongs to the editor and goes with it. It takes the charset in force when
    // editing begins.
    auto* validator = new NameValidator(collection_.charset(), editor);
    connect(validator, &NameValidator::refused, editor, [this, editor](const QString& reason) {
      QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())), reason, editor);
      emit nameRefused(reason);
    });
    editor->setValidator(validator);
    return editor;
  }
  if (column >= Column::Category1 && column <= Column::Category8) {
    std::vector<std::string> names;
    // All 256 numbers get an entry, named or not, to keep rows equal to numbers: an unnamed 200
    // appears as "200 - ?200".
    for (unsigned number = 0; number < 256; ++number) {
      std::string shown = collection_.nameTable().shown(number, collection_.converter());
      names.push_back(shown.empty() ? "?" + std::to_string(number) : shown);
    }
    auto* editor = new CategoryEditor(names, parent);
    editor->setFont(option.font);
    // createEditor is const, but commitData and closeEditor are non-const signals of the base
    // class, hence the cast.
    auto* self = const_cast<PatchDelegate*>(this);
    connect(editor, &CategoryEditor::committed, self, [self, editor] {
      // Commit comes before close: the model's value is read from the editor, which the view lets
      // go of on closing. NoHint keeps the view from opening another editor next.
      emit self->commitData(editor);
      emit self->closeEditor(editor, QAbstractItemDelegate::NoHint);
    });
    connect(editor, &CategoryEditor::cancelled, self,
            [self, editor] { emit self->closeEditor(editor, QAbstractItemDelegate::RevertModelCache); });
    connect(editor, &CategoryEditor::refused, self, [this, editor](const QString& reason) {
      QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->line()->height())), reason, editor);
      emit categoryRefused(reason);
    });
    return editor;
  }
  return nullptr;
}

namespace {

// The room a cell's text has: the cell less the margins the style draws it within.
int textWidth(const QStyleOptionViewItem& option) {
  // An option without a widget falls back to the application's style. With a focus margin of 2, a
  // cell 100 wide leaves 100 - 2 * 3 = 94 for text.
  const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
  return option.rect.width() - 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1);
}

}  // namespace

void PatchDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // A library's own file name is at the end of its text: the folder part goes first.
  if (static_cast<Column>(index.column()) == Column::Library && option->rect.width() > 0) {
    // A rectangle without width, as a size calculation may pass, keeps the full text. Once the
    // text is fitted here, the style's own eliding is turned off so it is not cut a second time.
    option->text = elidedLibrary(option->text, {}, QFontMetrics(option->font), textWidth(*option));
    option->textElideMode = Qt::ElideNone;
  }
}

void LibraryEntryDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QString path = index.data(LibraryListModel::kPathRole).toString();
  // The "All libraries" row has no path and keeps the default eliding. For the others the entry
  // must begin with the path, because the text is split at the path's length: the path and what
  // follows it are passed on separately.
  if (path.isEmpty() || option->rect.width() <= 0 || !option->text.startsWith(path)) return;
  option->text = elidedLibrary(path, option->text.mid(path.size()), QFontMetrics(option->font), textWidth(*option));
  option->textElideMode = Qt::ElideNone;
}

void PatchDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // Blanks fill a name up to ten bytes anyway: leaving the trailing ones out
    // lets the typing go on at the end without first deleting them.
    QString text = index.data(Qt::EditRole).toString();
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    line->setText(text);
  } else if (auto* category = qobject_cast<CategoryEditor*>(editor)) {
    // Also selects the text and scrolls the list to the cell's present category.
    category->setNumber(static_cast<unsigned>(index.data(Qt::EditRole).toInt()));
  }
}

void PatchDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    model->setData(index, line->text(), Qt::EditRole);
  } else if (auto* category = qobject_cast<CategoryEditor*>(editor)) {
    // A text that picks nothing changes nothing; the editor said why.
    if (const auto number = category->number()) model->setData(index, *number, Qt::EditRole);
  }
}

void PatchDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  auto* category = qobject_cast<CategoryEditor*>(editor);
  if (!category) {
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    return;
  }
  // As wide as its longest entry and ten entries high, below the cell, or
  // above it where the view ends first.
  const QSize wanted = category->sizeHint();
  const QRect room = editor->parentWidget()->rect();
  QRect at(option.rect.topLeft(), QSize(std::max(wanted.width(), option.rect.width()), wanted.height()));
  // The editor starts at the cell's top and covers it. In a view spanning 0 to 399, a cell at 380
  // to 399 and an editor 200 high, the bottom moves to 399 and the top to 200. The other bound
  // keeps the top in view when the room is lower than the editor.
  if (at.bottom() > room.bottom()) at.moveBottom(std::max(room.top() + wanted.height(), option.rect.bottom()));
  // The same for the right side: a view ending at 299 with an editor 350 wide puts the right edge
  // at 350, so the left edge, where the entries begin, stays visible at 1.
  if (at.right() > room.right()) at.moveRight(std::max(room.right(), at.width()));
  category->setGeometry(at);
}

}  // namespace sonafex
