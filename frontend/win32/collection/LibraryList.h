// The Libraries list beside the patches: "All libraries", then each opened
// library with its number of patches. Choosing one shows its bank alone.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CollectionModel.h"

namespace sonafex {

class LibraryList {
 public:
  /// A label ("&Libraries:") and a list box, both children of parent.
  LibraryList(HWND parent, int labelId, int listId, HINSTANCE instance, HFONT font, const CollectionModel& model);
  LibraryList(const LibraryList&) = delete;
  LibraryList& operator=(const LibraryList&) = delete;

  HWND label() const { return label_; }
  HWND handle() const { return list_; }
  /// Takes the model's libraries and counts again, the choice kept.
  void refresh();
  /// Cuts the entries to the list's width, folder part first; call after
  /// the list is resized. Each entry's tooltip holds its whole path.
  void fitEntries();
  /// The chosen library; none for "All libraries".
  std::optional<std::uint32_t> chosen() const;
  /// The library of an entry; none for "All libraries" or past the end.
  std::optional<std::uint32_t> libraryAt(int entry) const;
  /// The entry under a point of the list's client area, -1 for none.
  int entryAt(POINT point) const;
  /// Frames the entry a drag would drop on; -1 takes the frame away.
  void markDropTarget(int entry);
  /// The widths of the widest entry and of the widest library path alone,
  /// whole, in pixels.
  int widestEntry() const { return widestEntry_; }
  int widestPath() const { return widestPath_; }

 private:
  /// redrawn: the list draws itself meanwhile (it does not during refresh()).
  void fitEntries(bool redrawn);
  static LRESULT CALLBACK listProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR self);
  /// The entry's whole path as Windows writes it; empty for "All libraries".
  std::wstring fullPath(int entry) const;

  const CollectionModel& model_;
  HWND label_ = nullptr;
  HWND list_ = nullptr;
  std::vector<std::uint32_t> libraries_;  ///< by entry, after "All libraries"
  int widestEntry_ = 0;
  int marked_ = -1;
  int widestPath_ = 0;
  HWND tooltip_ = nullptr;
  int tipEntry_ = -1;  ///< the entry the tooltip speaks of
  std::wstring tipText_;
  int fittedWidth_ = -1;
};

}  // namespace sonafex
