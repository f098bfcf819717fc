/*
 * Builds a dialog template in memory, runs it modally and hands the typed text back through the
 * caller's string. askDiskName writes the box's header and its four controls word by word into a
 * Template, then passes a pointer to the name along as the dialog's creation parameter. The dialog
 * procedure keeps that pointer, grows the box to fit the prompt before it is shown, and writes to
 * the name only on OK. The order of the add calls is the binary layout Windows reads, so none may
 * be moved or dropped.
 */
#include "DiskNameDialog.h"

#include <vector>

#include "CollectionCommands.h"

namespace sonafex {

namespace {

// A dialog template built in memory: one small box needs no resource file.
class Template {
 public:
  void add(WORD value) { words_.push_back(value); }
  // The low word goes first, as a little-endian DWORD lies in memory: 0x00010002 is stored as
  // 0x0002, then 0x0001.
  void add(DWORD value) {
    add(static_cast<WORD>(value & 0xFFFF));
    add(static_cast<WORD>(value >> 16));
  }
  void add(const std::wstring& text) {
    for (const wchar_t c : text) add(static_cast<WORD>(c));
    add(WORD{0});
  }
  // Windows expects each item of a template to start on a DWORD boundary. The texts before it vary
  // in length, so an odd count of words gets one word of padding.
  void alignToDword() {
    if (words_.size() % 2 != 0) add(WORD{0});
  }
  void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD kind, const std::wstring& text) {
    alignToDword();
    add(static_cast<DWORD>(style | WS_CHILD | WS_VISIBLE));
    add(DWORD{0});  // extended style
    for (const short value : {x, y, cx, cy}) add(static_cast<WORD>(value));
    add(id);
    // 0xFFFF says that the class follows as a predefined number, not as a name.
    add(WORD{0xFFFF});
    add(kind);
    add(text);
    add(WORD{0});  // no creation data
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }
  std::vector<WORD>& words() { return words_; }

 private:
  std::vector<WORD> words_;
};

constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;
constexpr WORD kStatic = 0x0082;

struct Asked {
  std::wstring* name;
};

// The prompt as tall as its words need (a refused name's reason comes above
// it), the field and the buttons moved down and the box grown to match.
void fitPrompt(HWND dialog) {
  HWND prompt = GetDlgItem(dialog, collection::control::kDiskNamePrompt);
  RECT room{};
  GetWindowRect(prompt, &room);
  // From screen to dialog coordinates, which MoveWindow takes for a child; the RECT is passed as
  // its two corner points.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&room), 2);
  const int length = GetWindowTextLengthW(prompt);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(prompt, text.data(), length + 1)));
  HDC dc = GetDC(prompt);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(prompt, WM_GETFONT, 0, 0)));
  // The width is fixed, and DT_CALCRECT draws nothing but sets the bottom to the height the
  // wrapped words take.
  RECT needed{0, 0, room.right - room.left, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(prompt, dc);
  const int more = needed.bottom - (room.bottom - room.top);
  if (more <= 0) return;
  MoveWindow(prompt, room.left, room.top, room.right - room.left, needed.bottom, FALSE);
  for (const int id : {static_cast<int>(collection::control::kDiskName), IDOK, IDCANCEL}) {
    HWND item = GetDlgItem(dialog, id);
    RECT at{};
    GetWindowRect(item, &at);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&at), 2);
    MoveWindow(item, at.left, at.top + more, at.right - at.left, at.bottom - at.top, FALSE);
  }
  RECT box{};
  GetWindowRect(dialog, &box);
  MoveWindow(dialog, box.left, box.top - more / 2, box.right - box.left, box.bottom - box.top + more, TRUE);
}

INT_PTR CALLBACK answer(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      // Kept for the later WM_COMMAND. The pointer stays good because askDiskName, which owns the
      // Asked, waits until the dialog ends.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto* asked = reinterpret_cast<const Asked*>(lParam);
      fitPrompt(dialog);
      HWND field = GetDlgItem(dialog, collection::control::kDiskName);
      SetWindowTextW(field, asked->name->c_str());
      // The whole suggestion is selected, so typing replaces it.
      SendMessageW(field, EM_SETSEL, 0, -1);
      SetFocus(field);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* asked = reinterpret_cast<Asked*>(GetWindowLongPtrW(dialog, DWLP_USER));
        HWND field = GetDlgItem(dialog, collection::control::kDiskName);
        // One more character for the terminating zero, which the resize to the returned count cuts
        // off again.
        std::wstring typed(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
        typed.resize(static_cast<std::size_t>(GetWindowTextW(field, typed.data(), static_cast<int>(typed.size()))));
        *asked->name = typed;
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      // Esc and the caption's close button arrive here too; the name keeps the suggestion.
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

bool askDiskName(HWND owner, const std::wstring& title, const std::wstring& prompt, std::wstring& name) {
  Template box;
  // In dialog units: a prompt of three lines, the field, the two buttons.
  box.add(static_cast<DWORD>(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU));
  box.add(DWORD{0});
  // Must equal the number of item calls below.
  box.add(WORD{4});  // items
  for (const short value : {0, 0, 260, 84}) box.add(static_cast<WORD>(value));
  box.add(WORD{0});  // no menu
  box.add(WORD{0});  // the dialog class
  box.add(title);
  // The point size and the face name are here because the style has DS_SETFONT; without that flag
  // they must go.
  box.add(WORD{9});
  box.add(std::wstring(L"Segoe UI"));
  box.item(SS_LEFT | SS_NOPREFIX, 7, 7, 246, 34, collection::control::kDiskNamePrompt, kStatic, prompt);
  box.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 44, 246, 14, collection::control::kDiskName, kEdit, L"");
  box.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 149, 63, 50, 14, IDOK, kButton, L"OK");
  box.item(BS_PUSHBUTTON | WS_TABSTOP, 203, 63, 50, 14, IDCANCEL, kButton, L"Cancel");
  Asked asked{&name};
  // A dialog that could not be created returns 0 or -1, so it counts as cancelled.
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), box.get(), owner, answer,
                                 reinterpret_cast<LPARAM>(&asked)) == IDOK;
}

}  // namespace sonafex
