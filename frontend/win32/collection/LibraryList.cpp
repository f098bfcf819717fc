/*
 * Fills a list box with the model's libraries, cuts the entries to the box's width and answers
 * which library an entry stands for. refresh takes everything from the model again and measures
 * the whole texts; fitEntries then replaces the entries whose cut text differs, and runs again
 * when the list is resized. Entry 0 is "All libraries", so entry n stands for libraries_[n - 1],
 * and libraryAt is the one place that turns entries into libraries. A subclass procedure on the
 * list supplies the tooltip's text and follows the pointer.
 */
#include "LibraryList.h"

#include <algorithm>
#include <string>

#include <commctrl.h>
#include <windowsx.h>

#include "CollectionTexts.h"
#include "ElidedText.h"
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
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                          0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(listId)), instance, nullptr);
  SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // Entries are cut to the list's width; the tooltip tells the whole path of
  // the one under the pointer.
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, instance,
                             nullptr);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // The whole list is one tool, and the tooltip watches the list's mouse messages by itself. Its
  // notifications go to tool.hwnd, the list, which is why listProcedure answers them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = list_;
  tool.uId = reinterpret_cast<UINT_PTR>(list_);
  // The text is asked for at each showing, since it depends on the entry under the pointer.
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 1000);
  // The subclass holds this pointer, so the object must stay where it is while the list gets
  // messages.
  SetWindowSubclass(list_, listProcedure, 0, reinterpret_cast<DWORD_PTR>(this));
  // The list has no size yet, so the entries stay whole until the first WM_SIZE.
  refresh();
}

std::wstring LibraryList::fullPath(int entry) const {
  const std::optional<std::uint32_t> library = libraryAt(entry);
  if (!library) return {};
  std::wstring path = wideFromUtf8(model_.library(*library).path);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

LRESULT CALLBACK LibraryList::listProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR self) {
  auto& libraries = *reinterpret_cast<LibraryList*>(self);
  switch (message) {
    case WM_MOUSEMOVE: {
      // Another entry under the pointer: the shown tip goes, and the next
      // one asks for its text again.
      const int entry = libraries.entryAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (entry != libraries.tipEntry_) {
        libraries.tipEntry_ = entry;
        SendMessageW(libraries.tooltip_, TTM_POP, 0, 0);
      }
      break;
    }
    case WM_MOUSELEAVE:
      libraries.tipEntry_ = -1;
      break;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->hwndFrom == libraries.tooltip_ && header->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
        // Kept in a member because the tooltip reads the text through the pointer after this call
        // has returned.
        libraries.tipText_ = libraries.fullPath(libraries.tipEntry_);
        info->lpszText = libraries.tipText_.data();
        return 0;
      }
      break;
    }
    case WM_SIZE:
      libraries.fitEntries();
      break;
  }
  return DefSubclassProc(list, message, wParam, lParam);
}

void LibraryList::refresh() {
  // Read before libraries_ is cleared, because chosen() looks the entry up there.
  const std::optional<std::uint32_t> kept = chosen();
  libraries_.clear();
  // Libraries without a path get no entry, so entries and library numbers can drift apart: if
  // library 1 of 0 to 2 has none, entry 1 is library 0 and entry 2 is library 2.
  for (std::uint32_t library = 0; library < model_.libraryCount(); ++library)
    if (!model_.library(library).path.empty()) libraries_.push_back(library);
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list_, LB_RESETCONTENT, 0, 0);
  SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wideFromUtf8(collection::kAllLibraries).c_str()));
  int widest = 0;
  int widestPath = 0;
  HDC context = GetDC(list_);
  const HGDIOBJ before = SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(list_, WM_GETFONT, 0, 0)));
  // Stays 0, "All libraries", if nothing was chosen or the chosen library has no entry any more.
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
  widestEntry_ = widest;
  widestPath_ = widestPath;
  SendMessageW(list_, LB_SETCURSEL, choice, 0);
  // Forgets the last width, or fitEntries would return early and leave the new entries whole.
  // Redrawing is off already, so it is told not to switch it back on.
  fittedWidth_ = -1;
  fitEntries(false);
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
}

void LibraryList::fitEntries() {
  fitEntries(true);
}

// Does nothing when the width is the one last fitted. The selection and the top entry are read
// first and set again at the end, because replacing entries disturbs both.
void LibraryList::fitEntries(bool redrawn) {
  RECT client{};
  GetClientRect(list_, &client);
  // A list not laid out yet keeps its entries whole.
  if (client.right <= 0 || client.right == fittedWidth_) return;
  fittedWidth_ = client.right;
  const int room = client.right - 6;  // the list box's own margins
  HDC context = GetDC(list_);
  const HGDIOBJ before = SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(list_, WM_GETFONT, 0, 0)));
  const LRESULT choice = SendMessageW(list_, LB_GETCURSEL, 0, 0);
  const LRESULT top = SendMessageW(list_, LB_GETTOPINDEX, 0, 0);
  bool changed = false;
  for (std::size_t entry = 0; entry < libraries_.size(); ++entry) {
    const LibraryInfo& library = model_.library(libraries_[entry]);
    std::string path = library.shown;
    std::replace(path.begin(), path.end(), '/', '\\');
    std::string whole = collection::libraryEntry(library);
    std::replace(whole.begin(), whole.end(), '/', '\\');
    // What follows the path in the entry is kept apart so that it is never cut: an entry "A\B
    // (12)" with the path "A\B" gives the suffix " (12)". If the entry does not begin with the
    // path, it is cut as a whole.
    const std::string suffix = whole.starts_with(path) ? whole.substr(path.size()) : std::string();
    const std::wstring shown = elidedLibrary(context, whole.starts_with(path) ? path : whole, suffix, room);
    const auto at = static_cast<WPARAM>(entry + 1);
    // LB_ERR is -1; the max turns it into an empty text, which then differs from the wanted one.
    std::wstring now(static_cast<std::size_t>(std::max<LRESULT>(SendMessageW(list_, LB_GETTEXTLEN, at, 0), 0)) + 1, L'\0');
    now.resize(static_cast<std::size_t>(std::max<LRESULT>(SendMessageW(list_, LB_GETTEXT, at, reinterpret_cast<LPARAM>(now.data())), 0)));
    if (now == shown) continue;
    if (!changed && redrawn) {
      // One scroll bar drawn at the end, not one at each entry replaced:
      // under Wine each costs hundreds of round trips to its server.
      SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    }
    // A list box has no message to change an entry's text, so it is deleted and inserted at the
    // same place.
    SendMessageW(list_, LB_DELETESTRING, at, 0);
    SendMessageW(list_, LB_INSERTSTRING, at, reinterpret_cast<LPARAM>(shown.c_str()));
    changed = true;
  }
  SelectObject(context, before);
  ReleaseDC(list_, context);
  if (!changed) return;
  SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(choice), 0);
  SendMessageW(list_, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
  if (redrawn) {
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, TRUE);
  }
}

void LibraryList::markDropTarget(int entry) {
  if (entry == marked_) return;
  RECT rect{};
  if (marked_ >= 0 && SendMessageW(list_, LB_GETITEMRECT, marked_, reinterpret_cast<LPARAM>(&rect)) != LB_ERR) {
    InvalidateRect(list_, &rect, TRUE);
    // The old frame is painted over at once, before the new one is drawn straight onto the list
    // below.
    UpdateWindow(list_);
  }
  marked_ = entry;
  if (marked_ < 0 || SendMessageW(list_, LB_GETITEMRECT, marked_, reinterpret_cast<LPARAM>(&rect)) == LB_ERR) return;
  // A frame, not the selection: the chosen library stays what it was.
  HDC context = GetDC(list_);
  // Two frames, the second a pixel further in, make a border two pixels thick.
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
  // Also takes -1, which LB_GETCURSEL gives for no selection and entryAt for no entry.
  if (entry <= 0 || entry > static_cast<int>(libraries_.size())) return std::nullopt;
  return libraries_[static_cast<std::size_t>(entry - 1)];
}

int LibraryList::entryAt(POINT point) const {
  const LRESULT hit = SendMessageW(list_, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
  if (HIWORD(hit) != 0) return -1;  // outside every entry
  return LOWORD(hit);
}

}  // namespace sonafex
