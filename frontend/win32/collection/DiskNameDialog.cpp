#include "DiskNameDialog.h"

#include <vector>

#include "CollectionCommands.h"

namespace sonafex {

namespace {

// A dialog template built in memory: one small box needs no resource file.
class Template {
 public:
  void add(WORD value) { words_.push_back(value); }
  void add(DWORD value) {
    add(static_cast<WORD>(value & 0xFFFF));
    add(static_cast<WORD>(value >> 16));
  }
  void add(const std::wstring& text) {
    for (const wchar_t c : text) add(static_cast<WORD>(c));
    add(WORD{0});
  }
  void alignToDword() {
    if (words_.size() % 2 != 0) add(WORD{0});
  }
  void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD kind, const std::wstring& text) {
    alignToDword();
    add(static_cast<DWORD>(style | WS_CHILD | WS_VISIBLE));
    add(DWORD{0});  // extended style
    for (const short value : {x, y, cx, cy}) add(static_cast<WORD>(value));
    add(id);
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

INT_PTR CALLBACK answer(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto* asked = reinterpret_cast<const Asked*>(lParam);
      HWND field = GetDlgItem(dialog, collection::control::kDiskName);
      SetWindowTextW(field, asked->name->c_str());
      SendMessageW(field, EM_SETSEL, 0, -1);
      SetFocus(field);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* asked = reinterpret_cast<Asked*>(GetWindowLongPtrW(dialog, DWLP_USER));
        HWND field = GetDlgItem(dialog, collection::control::kDiskName);
        std::wstring typed(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
        typed.resize(static_cast<std::size_t>(GetWindowTextW(field, typed.data(), static_cast<int>(typed.size()))));
        *asked->name = typed;
        EndDialog(dialog, IDOK);
        return TRUE;
      }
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
  box.add(WORD{4});  // items
  for (const short value : {0, 0, 260, 84}) box.add(static_cast<WORD>(value));
  box.add(WORD{0});  // no menu
  box.add(WORD{0});  // the dialog class
  box.add(title);
  box.add(WORD{9});
  box.add(std::wstring(L"Segoe UI"));
  box.item(SS_LEFT, 7, 7, 246, 34, 0xFFFF, kStatic, prompt);
  box.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 44, 246, 14, collection::control::kDiskName, kEdit, L"");
  box.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 149, 63, 50, 14, IDOK, kButton, L"OK");
  box.item(BS_PUSHBUTTON | WS_TABSTOP, 203, 63, 50, 14, IDCANCEL, kButton, L"Cancel");
  Asked asked{&name};
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), box.get(), owner, answer,
                                 reinterpret_cast<LPARAM>(&asked)) == IDOK;
}

}  // namespace sonafex
