#include "LibraryList.h"

#include <algorithm>
#include <string>

#include "CollectionTexts.h"
#include "WideText.h"

namespace sonafex {

LibraryList::LibraryList(HWND parent, int labelId, int listId, HINSTANCE instance, HFONT font,
                         const CollectionModel& model)
    : model_(model) {
  // The label just before the list names it to screen readers and gives it its mnemonic.
  const std::wstring label = wideFromUtf8(collection::kLibrariesLabel) + L":";
  label_ = CreateWindowExW(0, L"STATIC", label.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(labelId)), instance, nullptr);
  list_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", wideFromUtf8(collection::kLibrariesName).c_str(),
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY |
                              LBS_NOINTEGRALHEIGHT,
                          0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(listId)), instance, nullptr);
  SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  refresh();
}

void LibraryList::refresh() {
  const std::optional<std::uint32_t> kept = chosen();
  libraries_.clear();
  for (std::uint32_t library = 0; library < model_.libraryCount(); ++library)
    if (!model_.library(library).path.empty()) libraries_.push_back(library);
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list_, LB_RESETCONTENT, 0, 0);
  SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wideFromUtf8(collection::kAllLibraries).c_str()));
  int widest = 0;
  int widestPath = 0;
  HDC context = GetDC(list_);
  const HGDIOBJ before = SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(list_, WM_GETFONT, 0, 0)));
  int choice = 0;
  for (std::size_t entry = 0; entry < libraries_.size(); ++entry) {
    std::string text = collection::libraryEntry(model_.library(libraries_[entry]));
    // As the Library column writes it.
    std::replace(text.begin(), text.end(), '/', '\\');
    const std::wstring shown = wideFromUtf8(text);
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    SIZE size{};
    GetTextExtentPoint32W(context, shown.c_str(), static_cast<int>(shown.size()), &size);
    widest = std::max<int>(widest, size.cx);
    std::wstring path = wideFromUtf8(model_.library(libraries_[entry]).shown);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    GetTextExtentPoint32W(context, path.c_str(), static_cast<int>(path.size()), &size);
    widestPath = std::max<int>(widestPath, size.cx);
    if (kept == libraries_[entry]) choice = static_cast<int>(entry) + 1;
  }
  SelectObject(context, before);
  ReleaseDC(list_, context);
  SendMessageW(list_, LB_SETHORIZONTALEXTENT, widest + 8, 0);
  widestEntry_ = widest;
  widestPath_ = widestPath;
  SendMessageW(list_, LB_SETCURSEL, choice, 0);
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
}

void LibraryList::markDropTarget(int entry) {
  if (entry == marked_) return;
  RECT rect{};
  if (marked_ >= 0 && SendMessageW(list_, LB_GETITEMRECT, marked_, reinterpret_cast<LPARAM>(&rect)) != LB_ERR) {
    InvalidateRect(list_, &rect, TRUE);
    UpdateWindow(list_);
  }
  marked_ = entry;
  if (marked_ < 0 || SendMessageW(list_, LB_GETITEMRECT, marked_, reinterpret_cast<LPARAM>(&rect)) == LB_ERR) return;
  // A frame, not the selection: the chosen library stays what it was.
  HDC context = GetDC(list_);
  for (int k = 0; k < 2; ++k) {
    FrameRect(context, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
    InflateRect(&rect, -1, -1);
  }
  ReleaseDC(list_, context);
}

std::optional<std::uint32_t> LibraryList::chosen() const {
  return libraryAt(static_cast<int>(SendMessageW(list_, LB_GETCURSEL, 0, 0)));
}

std::optional<std::uint32_t> LibraryList::libraryAt(int entry) const {
  if (entry <= 0 || entry > static_cast<int>(libraries_.size())) return std::nullopt;
  return libraries_[static_cast<std::size_t>(entry - 1)];
}

int LibraryList::entryAt(POINT point) const {
  const LRESULT hit = SendMessageW(list_, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
  if (HIWORD(hit) != 0) return -1;  // outside every entry
  return LOWORD(hit);
}

}  // namespace sonafex
