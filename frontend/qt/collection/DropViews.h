// The patch table and the Libraries list as drop targets. Qt takes a drop's
// action from the keys alone (Shift moves, Ctrl copies); without a key the
// action here depends on where the patches land, which only the window
// knows: it tells through dropActionFor.
#pragma once

#include <QDropEvent>
#include <QModelIndexList>
#include <QListView>
#include <QPixmap>
#include <QTableView>
#include <functional>

namespace sonafex {

template <class View>
class DropChoosingView : public View {
 public:
  using View::View;
  /// The action for a drop at the event's place; Qt's own when it returns IgnoreAction.
  std::function<Qt::DropAction(const QDropEvent& event)> dropActionFor;

 protected:
  void dragMoveEvent(QDragMoveEvent* event) override {
    View::dragMoveEvent(event);
    if (event->isAccepted() && choose(*event)) event->accept();
  }
  void dropEvent(QDropEvent* event) override {
    // Only the action: the view takes a drop already accepted for made.
    choose(*event);
    View::dropEvent(event);
  }

 private:
  bool choose(QDropEvent& event) {
    if (!dropActionFor) return false;
    const Qt::DropAction action = dropActionFor(event);
    if (action == Qt::IgnoreAction || !(event.possibleActions() & action)) return false;
    event.setDropAction(action);
    return true;
  }
};

/// The patch table: drops as above, and a drag that shows a small label
/// beside the cursor (the first patch's name and how many go) rather than
/// a copy of the rows, which would hide where they land.
class PatchTableView : public DropChoosingView<QTableView> {
 public:
  using DropChoosingView<QTableView>::DropChoosingView;
  /// The label's text for the rows dragged; the window words it.
  std::function<QString(const QModelIndexList& rows)> dragLabel;
  /// The image a drag of these rows carries: the label on a small rounded
  /// card, transparent around it; a null pixmap without dragLabel or rows.
  QPixmap dragPixmap(const QModelIndexList& rows) const;

 protected:
  void startDrag(Qt::DropActions supportedActions) override;
};
using LibraryListView = DropChoosingView<QListView>;

}  // namespace sonafex
