// Rows dragged with the mouse in the collection window: the list view starts
// the drag (LVN_BEGINDRAG), the window holds the mouse until the drop, and
// the model makes the move or the copy.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "CollectionTexts.h"
#include "CollectionWindow.h"
#include "Failures.h"

namespace sonafex {

void CollectionWindow::startDrag() {
  if (model_.scanning()) return;
  editors_->close();
  dragged_ = chosenPatches();
  if (dragged_.empty()) return;
  SetCapture(window_);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

// Where rows let go at a point of the window would land: in front of the
// patch of the row under it, or at the end of the library under it in the
// Libraries list.
std::optional<CollectionWindow::DropPlace> CollectionWindow::dropPlace(POINT point) const {
  POINT inList = point;
  MapWindowPoints(window_, list_, &inList, 1);
  RECT listRect{};
  GetClientRect(list_, &listRect);
  if (PtInRect(&listRect, inList)) {
    const int row = listView_->rowAt(inList);
    if (row < 0) return std::nullopt;
    const std::uint32_t onto = model_.rows()[static_cast<std::size_t>(row)];
    const Patch& patch = model_.patch(onto);
    return DropPlace{patch.library, patch.number, onto};
  }
  POINT inLibraries = point;
  MapWindowPoints(window_, libraries_->handle(), &inLibraries, 1);
  RECT librariesRect{};
  GetClientRect(libraries_->handle(), &librariesRect);
  if (!PtInRect(&librariesRect, inLibraries)) return std::nullopt;
  const auto library = libraries_->libraryAt(libraries_->entryAt(inLibraries));
  if (!library) return std::nullopt;
  return DropPlace{*library, model_.library(*library).patches + 1, std::nullopt};
}

void CollectionWindow::dragTo(POINT point) {
  const auto place = dropPlace(point);
  int mark = -1;
  if (place && place->onto) {
    POINT inList = point;
    MapWindowPoints(window_, list_, &inList, 1);
    mark = listView_->rowAt(inList);
  }
  listView_->setDropMark(mark);
  // Over the Libraries list: the library that would take the patches is framed.
  int entry = -1;
  if (place && !place->onto) {
    POINT inLibraries = point;
    MapWindowPoints(window_, libraries_->handle(), &inLibraries, 1);
    entry = libraries_->entryAt(inLibraries);
  }
  libraries_->markDropTarget(entry);
  SetCursor(LoadCursorW(nullptr, place ? IDC_ARROW : IDC_NO));
}

void CollectionWindow::dropAt(POINT point, bool shift, bool control) {
  const std::vector<std::uint32_t> patches = dragged_;
  const auto place = dropPlace(point);
  endDrag();
  if (!place) return;
  // Dropped onto the rows being dragged: nowhere to go.
  if (place->onto && std::binary_search(patches.begin(), patches.end(), *place->onto)) return;
  const bool sameLibrary = std::all_of(patches.begin(), patches.end(), [&](std::uint32_t patch) {
    return model_.patch(patch).library == place->library;
  });
  // Within a library a move, into another a copy; Shift and Ctrl say otherwise.
  const bool move = shift || (!control && sameLibrary);
  try {
    if (move)
      model_.movePatches(patches, place->library, place->before);
    else
      model_.insertPatches(place->library, place->before, model_.copyPatches(patches));
  } catch (const Failure& refusal) {
    refuse(refusal.what());
    return;
  }
  showPlaces();
  tell(collection::droppedText(patches.size(), move, model_.library(place->library).path));
}

void CollectionWindow::endDrag() {
  dragged_.clear();
  listView_->setDropMark(-1);
  libraries_->markDropTarget(-1);
  if (GetCapture() == window_) ReleaseCapture();
}

}  // namespace sonafex
