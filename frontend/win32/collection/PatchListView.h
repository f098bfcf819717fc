// The patches as a virtual (owner-data) list view over the collection model:
// its columns, the cells it asks for, changed cells drawn bold.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "CollectionModel.h"

namespace sonafex {

class PatchListView {
 public:
  /// Creates the list as a child of parent, its cells in font and changed
  /// cells in boldFont; both fonts outlive the list.
  PatchListView(HWND parent, int id, HINSTANCE instance, const CollectionModel& model, HFONT font, HFONT boldFont);
  PatchListView(const PatchListView&) = delete;
  PatchListView& operator=(const PatchListView&) = delete;

  HWND handle() const { return list_; }
  /// Takes the model's rows: their count, and every cell drawn again.
  void showRows();
  /// The list's own notifications; the result for WM_NOTIFY.
  LRESULT onNotify(NMHDR* header);

 private:
  LRESULT onCustomDraw(NMLVCUSTOMDRAW* draw);

  const CollectionModel& model_;
  HWND list_ = nullptr;
  HFONT font_;
  HFONT boldFont_;
  std::wstring cellBuffer_;
};

}  // namespace sonafex
