#include "CellEditors.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "CollectionCommands.h"
#include "CollectionTexts.h"
#include "WideText.h"

namespace sonafex {

namespace control = collection::control;

CellEditors::CellEditors(HWND parent, HINSTANCE instance, HFONT font, CollectionModel& model, HWND list,
                         Events events)
    : parent_(parent), instance_(instance), font_(font), model_(model), list_(list), events_(std::move(events)) {}

void CellEditors::start(int row, Column column) {
  close();
  const auto& rows = model_.rows();
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return;
  editedPatch_ = rows[static_cast<std::size_t>(row)];
  // A library inside a disk image or an archive is never written: say so
  // instead of offering an edit that could not be saved.
  if (const auto refusal = model_.editRefusal(editedPatch_)) {
    MessageBeep(MB_OK);
    events_.told(*refusal);
    return;
  }
  ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list_, row, FALSE);
  RECT cell{};
  ListView_GetSubItemRect(list_, row, static_cast<int>(column), LVIR_BOUNDS, &cell);
  MapWindowPoints(list_, parent_, reinterpret_cast<POINT*>(&cell), 2);
  if (column == Column::Name) {
    if (nameEditor_ == nullptr) {
      nameEditor_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 0, parent_,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(control::kNameEditor)), instance_,
                                    nullptr);
      SendMessageW(nameEditor_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    // The blanks that pad a name to ten bytes are no part of what is typed.
    std::wstring name = wideFromUtf8(model_.cellText(editedPatch_, Column::Name));
    name.erase(name.find_last_not_of(L' ') + 1);
    acceptedName_ = name;
    restoring_ = true;
    SetWindowTextW(nameEditor_, name.c_str());
    restoring_ = false;
    SetWindowPos(nameEditor_, HWND_TOP, cell.left, cell.top, std::max<LONG>(cell.right - cell.left, 100),
                 cell.bottom - cell.top + 4, SWP_SHOWWINDOW);
    SendMessageW(nameEditor_, EM_SETSEL, 0, -1);
    acceptedSelection_ = static_cast<DWORD>(SendMessageW(nameEditor_, EM_GETSEL, 0, 0));
    SetFocus(nameEditor_);
    return;
  }
  editedSlot_ = static_cast<unsigned>(static_cast<int>(column) - static_cast<int>(Column::Category1));
  if (categoryEditor_ == nullptr) {
    categoryEditor_ = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 0, 0, 0,
                                      parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control::kCategoryEditor)),
                                      instance_, nullptr);
    SendMessageW(categoryEditor_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  SendMessageW(categoryEditor_, CB_RESETCONTENT, 0, 0);
  const unsigned current = model_.patch(editedPatch_).categories[editedSlot_];
  const unsigned last = std::max<unsigned>(static_cast<unsigned>(model_.nameTable().names().count()), current);
  for (unsigned number = 0; number <= std::min(last, 255u); ++number) {
    const std::wstring entry = wideFromUtf8(collection::categoryEntry(number, model_.nameTable(), model_.converter()));
    SendMessageW(categoryEditor_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  SendMessageW(categoryEditor_, CB_SETCURSEL, current, 0);
  SetWindowPos(categoryEditor_, HWND_TOP, cell.left, cell.top, std::max<LONG>(cell.right - cell.left, 160), 300,
               SWP_SHOWWINDOW);
  SetFocus(categoryEditor_);
  SendMessageW(categoryEditor_, CB_SHOWDROPDOWN, TRUE, 0);
}

bool CellEditors::editing() const {
  return (nameEditor_ != nullptr && IsWindowVisible(nameEditor_)) ||
         (categoryEditor_ != nullptr && IsWindowVisible(categoryEditor_));
}

void CellEditors::close() {
  if (nameEditor_ != nullptr && IsWindowVisible(nameEditor_)) {
    committing_ = true;  // a hidden editor gives up its focus; that is no commit
    ShowWindow(nameEditor_, SW_HIDE);
    committing_ = false;
  }
  if (categoryEditor_ != nullptr && IsWindowVisible(categoryEditor_)) ShowWindow(categoryEditor_, SW_HIDE);
}

bool CellEditors::preTranslate(const MSG& msg) {
  if (msg.message == WM_KEYDOWN && msg.hwnd == nameEditor_ && IsWindowVisible(nameEditor_)) {
    if (msg.wParam == VK_RETURN) {
      commitName();
      return true;
    }
    if (msg.wParam == VK_ESCAPE) {
      close();
      return true;
    }
  }
  if (msg.message == WM_KEYDOWN && msg.hwnd == categoryEditor_ && msg.wParam == VK_ESCAPE) {
    close();
    return true;
  }
  return false;
}

void CellEditors::onCommand(int id, int code) {
  if (id == control::kNameEditor && code == EN_KILLFOCUS) commitName();
  if (id == control::kNameEditor && code == EN_UPDATE) checkTypedName();
  if (id == control::kCategoryEditor) {
    if (code == CBN_SELENDOK) commitCategory();
    if (code == CBN_SELENDCANCEL || code == CBN_KILLFOCUS) close();
  }
}

std::wstring CellEditors::nameText() const {
  const int length = GetWindowTextLengthW(nameEditor_);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(nameEditor_, text.data(), length + 1)));
  return text;
}

void CellEditors::checkTypedName() {
  if (restoring_) return;
  const std::wstring text = nameText();
  const std::string refusal = collection::nameRefusal(utf8FromWide(text), model_.charset());
  if (refusal.empty()) {
    acceptedName_ = text;
    acceptedSelection_ = static_cast<DWORD>(SendMessageW(nameEditor_, EM_GETSEL, 0, 0));
    return;
  }
  // Refused as it is typed (or pasted): the name is never longer than its
  // ten bytes, so Enter cannot throw a whole edit away.
  restoring_ = true;
  SetWindowTextW(nameEditor_, acceptedName_.c_str());
  SendMessageW(nameEditor_, EM_SETSEL, LOWORD(acceptedSelection_), HIWORD(acceptedSelection_));
  restoring_ = false;
  MessageBeep(MB_OK);
  events_.told(refusal);
}

void CellEditors::commitName() {
  if (committing_ || nameEditor_ == nullptr || !IsWindowVisible(nameEditor_)) return;
  committing_ = true;
  const std::string typed = utf8FromWide(nameText());
  ShowWindow(nameEditor_, SW_HIDE);
  SetFocus(list_);
  const std::string refusal = collection::nameRefusal(typed, model_.charset());
  if (!refusal.empty()) {
    events_.refused(refusal);
  } else {
    const std::string bytes = patchNameBytes(typed, model_.charset());
    PatchName name{};
    std::memcpy(name.data(), bytes.data(), name.size());
    if (name != model_.patch(editedPatch_).name) {
      if (const auto refusal = model_.rename(editedPatch_, name))
        events_.refused(*refusal);
      else
        events_.edited();
    }
  }
  committing_ = false;
}

void CellEditors::commitCategory() {
  const LRESULT chosen = SendMessageW(categoryEditor_, CB_GETCURSEL, 0, 0);
  ShowWindow(categoryEditor_, SW_HIDE);
  SetFocus(list_);
  if (chosen < 0 || static_cast<unsigned>(chosen) == model_.patch(editedPatch_).categories[editedSlot_]) return;
  if (const auto refusal = model_.setCategory(editedPatch_, editedSlot_, static_cast<std::uint8_t>(chosen)))
    events_.told(*refusal);
  else
    events_.edited();
}

}  // namespace sonafex
