/*
 * Edits a patch's name or one of its categories in place, over the cell of the list view. Starting
 * an edit remembers the patch and slot, places the matching editor and gives it the focus; keys,
 * clicks and focus changes then lead to a commit or a close. Two flags keep the editors' own
 * notifications from being taken for the user's: restoring_ while the code sets the text,
 * committing_ while the name editor is being hidden. Refusals and successful edits are reported
 * through the events.
 */
#include "CellEditors.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "CollectionCommands.h"
#include "CollectionTexts.h"
#include "TypedText.h"
#include "WideText.h"

namespace sonafex {

namespace control = collection::control;

namespace {
// A notification of the editor's own, posted when its line or list lost the focus.
constexpr int kFocusLeft = 0x7F00;
}  // namespace

CellEditors::CellEditors(HWND parent, HINSTANCE instance, HFONT font, CollectionModel& model, HWND list,
                         Events events)
    : parent_(parent), instance_(instance), font_(font), model_(model), list_(list), events_(std::move(events)) {}

void CellEditors::start(int row, Column column) {
  // An editor still open is hidden first, so at most one cell is edited at a time.
  close();
  const auto& rows = model_.rows();
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return;
  // The commit goes by this patch and not by the row, so it does not depend on the row's place in
  // the list.
  editedPatch_ = rows[static_cast<std::size_t>(row)];
  // A library inside a disk image or an archive is never written: say so
  // instead of offering an edit that could not be saved.
  if (const auto refusal = model_.editRefusal(editedPatch_)) {
    MessageBeep(MB_OK);
    events_.told(*refusal);
    return;
  }
  // Index -1 addresses all the items, which clears the old selection before the edited row is
  // selected.
  ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // Scrolling has to come before the cell is measured, or the editor would be placed where the
  // cell was.
  ListView_EnsureVisible(list_, row, FALSE);
  RECT cell{};
  ListView_GetSubItemRect(list_, row, static_cast<int>(column), LVIR_BOUNDS, &cell);
  // The rectangle is mapped as two points, since the editors are children of the parent and not of
  // the list.
  MapWindowPoints(list_, parent_, reinterpret_cast<POINT*>(&cell), 2);
  if (column == Column::Name) {
    // Made at the first edit and reused afterwards; only text, place and visibility change.
    if (nameEditor_ == nullptr) {
      nameEditor_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 0, parent_,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(control::kNameEditor)), instance_,
                                    nullptr);
      SendMessageW(nameEditor_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    // The blanks that pad a name to ten bytes are no part of what is typed.
    std::wstring name = wideFromUtf8(model_.cellText(editedPatch_, Column::Name));
    // For a name of blanks only the search returns npos, and npos + 1 wraps to 0, so the whole
    // text is erased.
    name.erase(name.find_last_not_of(L' ') + 1);
    acceptedName_ = name;
    // Setting the text sends EN_UPDATE, which would otherwise run the check for typed names.
    restoring_ = true;
    SetWindowTextW(nameEditor_, name.c_str());
    restoring_ = false;
    SetWindowPos(nameEditor_, HWND_TOP, cell.left, cell.top, std::max<LONG>(cell.right - cell.left, 100),
                 cell.bottom - cell.top + 4, SWP_SHOWWINDOW);
    SendMessageW(nameEditor_, EM_SETSEL, 0, -1);
    // Start and end of the selection come packed in the low and high word, to be put back after a
    // refused change.
    acceptedSelection_ = static_cast<DWORD>(SendMessageW(nameEditor_, EM_GETSEL, 0, 0));
    SetFocus(nameEditor_);
    return;
  }
  // The category columns count from Category1, which is slot 0; the column after it gives slot 1.
  editedSlot_ = static_cast<unsigned>(static_cast<int>(column) - static_cast<int>(Column::Category1));
  if (categoryEditor_ == nullptr) {
    categoryEditor_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 0, parent_,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(control::kCategoryEditor)),
                                      instance_, nullptr);
    SendMessageW(categoryEditor_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    categoryList_ = CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 0, 0, 0,
                                    parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control::kCategoryList)),
                                    instance_, nullptr);
    SendMessageW(categoryList_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  // Every number a slot can hold, as the Qt window offers them: numbers past
  // the name list show as "?N".
  categoryNames_.clear();
  SendMessageW(categoryList_, LB_RESETCONTENT, 0, 0);
  int widest = 0;
  HDC context = GetDC(categoryList_);
  // A fresh device context holds the system font, which would give the wrong widths.
  const HGDIOBJ oldFont = SelectObject(context, font_);
  for (unsigned number = 0; number < 256; ++number) {
    std::string shown = model_.nameTable().shown(number, model_.converter());
    if (shown.empty()) shown = "?" + std::to_string(number);
    categoryNames_.push_back(shown);
    const std::wstring entry = wideFromUtf8(collection::categoryEntry(number, model_.nameTable(), model_.converter()));
    SendMessageW(categoryList_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    SIZE size{};
    GetTextExtentPoint32W(context, entry.c_str(), static_cast<int>(entry.size()), &size);
    widest = std::max<int>(widest, size.cx);
  }
  SelectObject(context, oldFont);
  ReleaseDC(categoryList_, context);
  // As wide as the longest entry, ten entries high, below the cell or above
  // it where the window ends first.
  const int lineHeight = cell.bottom - cell.top + 4;
  const int listHeight = static_cast<int>(SendMessageW(categoryList_, LB_GETITEMHEIGHT, 0, 0)) * 10 + 4;
  const int width = std::max<int>(cell.right - cell.left, widest + GetSystemMetrics(SM_CXVSCROLL) + 12);
  RECT room{};
  GetClientRect(parent_, &room);
  int top = cell.top;
  // With a cell from 500 to 518, a line of 22, a list of 164 and a window 600 high, the editor
  // would end at 686. It moves up to 332, so that the list ends at the cell's lower edge, 518.
  if (top + lineHeight + listHeight > room.bottom) top = std::max<int>(0, cell.bottom - lineHeight - listHeight);
  const int left = std::max<int>(0, std::min<int>(cell.left, room.right - width));
  SetWindowPos(categoryEditor_, HWND_TOP, left, top, width, lineHeight, SWP_SHOWWINDOW);
  SetWindowPos(categoryList_, HWND_TOP, left, top + lineHeight, width, listHeight, SWP_SHOWWINDOW);
  showCategory(model_.patch(editedPatch_).categories[editedSlot_]);
  SetFocus(categoryEditor_);
}

// Brings list and line to the same number. The line is then selected whole, so that typing
// replaces it.
void CellEditors::showCategory(unsigned number) {
  if (number >= categoryNames_.size()) return;
  SendMessageW(categoryList_, LB_SETCURSEL, number, 0);
  // Leaves four entries visible above the current one where there are that many: 20 puts entry 16
  // at the top, 3 puts entry 0 there.
  SendMessageW(categoryList_, LB_SETTOPINDEX, number > 4 ? number - 4 : 0, 0);
  const std::wstring entry = wideFromUtf8(std::to_string(number) + " - " + categoryNames_[number]);
  restoring_ = true;
  SetWindowTextW(categoryEditor_, entry.c_str());
  restoring_ = false;
  SendMessageW(categoryEditor_, EM_SETSEL, 0, -1);
}

std::wstring CellEditors::categoryText() const {
  const int length = GetWindowTextLengthW(categoryEditor_);
  // One character more than the length, for the terminating null; the count actually copied then
  // sets the final size.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(categoryEditor_, text.data(), length + 1)));
  return text;
}

// Follows the typing in the list only. The line itself is not rewritten, so the caret stays where
// the user types.
void CellEditors::typedCategory() {
  if (restoring_) return;
  const auto typed = collection::typedCategory(utf8FromWide(categoryText()), categoryNames_);
  if (typed.number) {
    SendMessageW(categoryList_, LB_SETCURSEL, *typed.number, 0);
    SendMessageW(categoryList_, LB_SETTOPINDEX, *typed.number > 4 ? *typed.number - 4 : 0, 0);
  } else {
    // -1 takes the selection away, so no entry looks chosen while the text names none.
    SendMessageW(categoryList_, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }
  if (!typed.refusal.empty()) events_.told(typed.refusal);
}

bool CellEditors::editing() const {
  return (nameEditor_ != nullptr && IsWindowVisible(nameEditor_)) ||
         (categoryEditor_ != nullptr && IsWindowVisible(categoryEditor_));
}

// Hides whichever editor is open without saving. When none is visible it does nothing, so it may
// be called repeatedly.
void CellEditors::close() {
  if (nameEditor_ != nullptr && IsWindowVisible(nameEditor_)) {
    committing_ = true;  // a hidden editor gives up its focus; that is no commit
    ShowWindow(nameEditor_, SW_HIDE);
    committing_ = false;
  }
  if (categoryEditor_ != nullptr && IsWindowVisible(categoryEditor_)) {
    // Hiding the category editor can post a focus notice; by the time it arrives there is nothing
    // left to close.
    ShowWindow(categoryList_, SW_HIDE);
    ShowWindow(categoryEditor_, SW_HIDE);
  }
}

// Returns true for a key it has used up, which the caller must then not pass on. Only key presses
// aimed at a visible editor count.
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
  if (msg.message == WM_KEYDOWN && msg.hwnd == categoryEditor_ && IsWindowVisible(categoryEditor_)) {
    switch (msg.wParam) {
      case VK_RETURN:
        commitCategory();
        return true;
      case VK_ESCAPE:
        close();
        SetFocus(list_);
        return true;
      case VK_UP:
      case VK_DOWN:
      case VK_PRIOR:
      case VK_NEXT: {
        // The arrows walk the list from what is current, as in a drop-down list.
        const int step = msg.wParam == VK_UP ? -1 : msg.wParam == VK_DOWN ? 1 : msg.wParam == VK_PRIOR ? -10 : 10;
        const int current = static_cast<int>(SendMessageW(categoryList_, LB_GETCURSEL, 0, 0));
        // Steps stop at the ends: Page Up from 3 gives 0, Page Down from 250 gives 255. With
        // nothing selected, each of the four keys starts at 0.
        const int next = current < 0 ? 0 : std::clamp(current + step, 0, static_cast<int>(categoryNames_.size()) - 1);
        showCategory(static_cast<unsigned>(next));
        return true;
      }
    }
  }
  return false;
}

void CellEditors::onCommand(int id, int code) {
  // Leaving the name line saves it, unlike the category line, which is closed unsaved.
  if (id == control::kNameEditor && code == EN_KILLFOCUS) commitName();
  // EN_UPDATE comes before the line is redrawn, so a refused character can be taken back before it
  // shows.
  if (id == control::kNameEditor && code == EN_UPDATE) checkTypedName();
  if (id == control::kCategoryEditor && code == EN_CHANGE) typedCategory();
  // A click on an entry is a choice made, as in any drop-down list.
  if (id == control::kCategoryList && code == LBN_SELCHANGE) {
    // LB_SETCURSEL sends no LBN_SELCHANGE, so moving the selection from code never commits.
    const LRESULT chosen = SendMessageW(categoryList_, LB_GETCURSEL, 0, 0);
    if (chosen >= 0) commitCategory(static_cast<unsigned>(chosen));
  }
  // Focus gone elsewhere than the line or its list closes the editor, as
  // leaving a drop-down list does; where it went is known only afterwards.
  if ((id == control::kCategoryEditor && code == EN_KILLFOCUS) ||
      (id == control::kCategoryList && code == LBN_KILLFOCUS))
    PostMessageW(parent_, WM_COMMAND, MAKEWPARAM(control::kCategoryEditor, kFocusLeft), 0);
  if (id == control::kCategoryEditor && code == kFocusLeft && categoryEditor_ != nullptr) {
    // Handled after the focus has settled. Moving between line and list keeps the editor open, and
    // so does a new edit started in the meantime, as it holds the focus again.
    const HWND focus = GetFocus();
    if (focus != categoryEditor_ && focus != categoryList_) close();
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
    // The last good text and caret, to which a refused change falls back.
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
  // Hiding the line and moving the focus below send EN_KILLFOCUS, which leads back here; the flag
  // stops that second commit.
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
    // Copies the name's full fixed size, so the converted bytes must be at least that long.
    std::memcpy(name.data(), bytes.data(), name.size());
    // An unchanged name is neither written nor reported as an edit.
    if (name != model_.patch(editedPatch_).name) {
      if (const auto refusal = model_.rename(editedPatch_, name))
        events_.refused(*refusal);
      else
        events_.edited();
    }
  }
  committing_ = false;
}

// Enter on the typed line: a recognised number is committed, a refused text keeps the editor open,
// and an empty result closes it.
void CellEditors::commitCategory() {
  const auto typed = collection::typedCategory(utf8FromWide(categoryText()), categoryNames_);
  if (typed.number) {
    commitCategory(*typed.number);
  } else if (!typed.refusal.empty()) {
    // Never a category other than the one typed: the editor stays for another try.
    MessageBeep(MB_OK);
    events_.told(typed.refusal);
  } else {
    close();  // an emptied line changes nothing, as Escape does
    SetFocus(list_);
  }
}

// Shared by Enter and a click in the list. The patch and slot remembered at the start outlive the
// closing of the editor, so it can be hidden first.
void CellEditors::commitCategory(unsigned chosen) {
  close();
  SetFocus(list_);
  // Choosing the category the slot already has writes nothing.
  if (chosen == model_.patch(editedPatch_).categories[editedSlot_]) return;
  // The choice comes from 256 entries, 0 to 255, so it fits the byte.
  if (const auto refusal = model_.setCategory(editedPatch_, editedSlot_, static_cast<std::uint8_t>(chosen)))
    events_.told(*refusal);
  else
    events_.edited();
}

}  // namespace sonafex
