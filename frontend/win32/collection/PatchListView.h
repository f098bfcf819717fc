// The patches as a virtual (owner-data) list view over the collection model:
// its columns, the cells it asks for, changed cells drawn bold, the current
// cell, and the selection held by patch rather than by row.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CollectionModel.h"

namespace sonafex {

class PatchListView {
 public:
  /// Creates the list as a child of parent, its cells in font and changed
  /// cells in boldFont; both fonts outlive the list.
  PatchListView(HWND parent, int id, HINSTANCE instance, const CollectionModel& model, HFONT font, HFONT boldFont);
  ~PatchListView();
  PatchListView(const PatchListView&) = delete;
  PatchListView& operator=(const PatchListView&) = delete;

  /// The patches selected and the one with the focus, as indices into the
  /// collection: what stays picked when the rows change under them.
  struct Selection {
    std::vector<std::uint32_t> patches;  ///< in row order
    std::optional<std::uint32_t> focus;
  };

  HWND handle() const { return list_; }
  /// Takes the model's rows: their count, and every cell drawn again. The
  /// list keeps its selection by row number, so the caller passes what was
  /// selected before the rows changed and it is found again among them.
  void showRows(const Selection& kept);
  /// Read before the model's rows change.
  Selection selection() const;
  /// Selects these patches where they are shown, the focus on focus (or the
  /// first of them), scrolled into view; the others lose their selection.
  void select(const Selection& wanted);
  std::vector<std::uint32_t> selectedPatches() const { return selection().patches; }
  int focusedRow() const;
  /// The row under a point of the list's client area, -1 for none.
  int rowAt(POINT point) const;
  /// Draws the line where dropped patches would land: above row, or none (-1).
  void setDropMark(int row);
  /// The column F2 edits: the last one clicked, or moved to with Left and Right.
  Column currentColumn() const { return current_; }
  /// The list's own notifications; the result for WM_NOTIFY.
  LRESULT onNotify(NMHDR* header);

 /// The Library column as wide as its widest text, up to most pixels.
  void fitLibraryColumn(int widestText, int most);
  /// How wide a text is in a font of the list.
  int textWidth(const std::wstring& text, HFONT font) const;

 private:
  int columnWidth(Column column) const;
  /// Takes the selection and the focus mark off every row.
  void clearSelection();
  static LRESULT CALLBACK keyProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
  void moveCurrentColumn(int step);
  LRESULT onCustomDraw(NMLVCUSTOMDRAW* draw);
  /// Whether a row has a cell drawn bold or is drawn grey.
  bool rowDrawnOtherwise(int row) const;

  const CollectionModel& model_;
  HWND list_ = nullptr;
  WNDPROC listProcedure_ = nullptr;  ///< the list view's own
  HFONT font_;
  HFONT boldFont_;
  std::wstring cellBuffer_;
  HDC measuring_;  ///< where the Library column's texts are measured, kept: a cell is asked for at every paint
  Column current_ = Column::Name;
  int dropMark_ = -1;
};

}  // namespace sonafex
