#include "PatchListView.h"

#include <algorithm>
#include <cwchar>

#include "CollectionTexts.h"
#include "ElidedText.h"
#include "WideText.h"

namespace sonafex {

namespace {

// What a list view leaves of a column's width around a cell's text.
constexpr int kCellMargins = 12;

}  // namespace

PatchListView::PatchListView(HWND parent, int id, HINSTANCE instance, const CollectionModel& model, HFONT font,
                             HFONT boldFont)
    : model_(model), font_(font), boldFont_(boldFont), measuring_(CreateCompatibleDC(nullptr)) {
  list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, wideFromUtf8(collection::kPatchesName).c_str(),
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | LVS_REPORT | LVS_OWNERDATA |
                              LVS_SHOWSELALWAYS,
                          0, 0, 0,
                          0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  for (int column = 0; column < kColumnCount; ++column) {
    std::wstring title = wideFromUtf8(collection::columnTitle(static_cast<Column>(column)));
    LVCOLUMNW item{};
    item.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    item.fmt = column == static_cast<int>(Column::Patch) || column == static_cast<int>(Column::Twins) ? LVCFMT_RIGHT
                                                                                                     : LVCFMT_LEFT;
    item.cx = columnWidth(static_cast<Column>(column));
    item.pszText = title.data();
    ListView_InsertColumn(list_, column, &item);
  }
  // Subclassed the old way, not with SetWindowSubclass: that one looks its
  // data up as a window property at every message, which under Wine is a
  // round trip to the server, and a repaint sends the list hundreds.
  SetWindowLongPtrW(list_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  listProcedure_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PatchListView::keyProcedure)));
  // Windows hides focus marks until a key is pressed; a list whose current
  // row cannot be seen cannot be used from the keyboard.
  SendMessageW(parent, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

PatchListView::~PatchListView() {
  DeleteDC(measuring_);
}

int PatchListView::textWidth(const std::wstring& text, HFONT font) const {
  HDC context = GetDC(list_);
  const HGDIOBJ before = SelectObject(context, font);
  SIZE size{};
  GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(context, before);
  ReleaseDC(list_, context);
  return size.cx;
}

// Columns as wide as what they hold: a patch number, ten name bytes, a
// category's name of about nine letters or its title, whichever is wider.
// The Library column follows the libraries opened (fitLibraryColumn).
int PatchListView::columnWidth(Column column) const {
  const HFONT headerFont = reinterpret_cast<HFONT>(SendMessageW(list_, WM_GETFONT, 0, 0));
  const int title = textWidth(wideFromUtf8(collection::columnTitle(column)), headerFont ? headerFont : font_) + 16;
  switch (column) {
    case Column::Library: return 140;
    case Column::Patch:
    case Column::Twins: return std::max(title, textWidth(L"00000", font_) + 14);
    case Column::Name: return std::max(title, textWidth(L"Bright PadX", boldFont_) + 14);
    default: return std::max(title, textWidth(L"Bright Plu", font_) + 16);
  }
}

void PatchListView::fitLibraryColumn(int widestText, int most) {
  ListView_SetColumnWidth(list_, 0, std::clamp(widestText + 16, 100, std::max(100, most)));
}

void PatchListView::showRows(const Selection& kept) {
  ListView_SetItemCountEx(list_, static_cast<int>(model_.rows().size()), LVSICF_NOSCROLL);
  select(kept);
  InvalidateRect(list_, nullptr, FALSE);
}

PatchListView::Selection PatchListView::selection() const {
  Selection picked;
  const auto& rows = model_.rows();
  for (int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED); row >= 0 && static_cast<std::size_t>(row) < rows.size();
       row = ListView_GetNextItem(list_, row, LVNI_SELECTED))
    picked.patches.push_back(rows[static_cast<std::size_t>(row)]);
  const int focused = focusedRow();
  if (focused >= 0 && static_cast<std::size_t>(focused) < rows.size())
    picked.focus = rows[static_cast<std::size_t>(focused)];
  return picked;
}

void PatchListView::clearSelection() {
  // Only the rows that hold a mark: Wine takes "every item" (-1) one item at
  // a time, with two notifications each, a third of a second at 40,000 rows.
  std::vector<int> marked;
  for (int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(list_, row, LVNI_SELECTED))
    marked.push_back(row);
  const int focused = focusedRow();
  if (focused >= 0) marked.push_back(focused);
  for (const int row : marked) ListView_SetItemState(list_, row, 0, LVIS_SELECTED | LVIS_FOCUSED);
}

void PatchListView::select(const Selection& wanted) {
  clearSelection();
  if (wanted.patches.empty() && !wanted.focus) return;
  const auto& rows = model_.rows();
  std::vector<int> rowOf(model_.patchCount(), -1);
  for (std::size_t row = 0; row < rows.size(); ++row) rowOf[rows[row]] = static_cast<int>(row);
  const auto shownAt = [&](std::uint32_t patch) { return patch < rowOf.size() ? rowOf[patch] : -1; };
  int first = -1;
  for (const std::uint32_t patch : wanted.patches) {
    const int row = shownAt(patch);
    if (row < 0) continue;
    ListView_SetItemState(list_, row, LVIS_SELECTED, LVIS_SELECTED);
    if (first < 0 || row < first) first = row;
  }
  int focus = wanted.focus ? shownAt(*wanted.focus) : -1;
  if (focus < 0) focus = first;
  if (focus < 0) return;
  ListView_SetItemState(list_, focus, LVIS_FOCUSED, LVIS_FOCUSED);
  ListView_SetSelectionMark(list_, focus);
  ListView_EnsureVisible(list_, focus, FALSE);
}

int PatchListView::rowAt(POINT point) const {
  LVHITTESTINFO hit{};
  hit.pt = point;
  const int row = ListView_HitTest(list_, &hit);
  return row >= 0 && (hit.flags & LVHT_ONITEM) != 0 ? row : -1;
}

void PatchListView::setDropMark(int row) {
  if (row == dropMark_) return;
  if (dropMark_ >= 0) ListView_RedrawItems(list_, dropMark_, dropMark_);
  dropMark_ = row;
  if (dropMark_ >= 0) ListView_RedrawItems(list_, dropMark_, dropMark_);
  UpdateWindow(list_);
}

int PatchListView::focusedRow() const {
  return ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
}

LRESULT CALLBACK PatchListView::keyProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<PatchListView*>(GetWindowLongPtrW(list, GWLP_USERDATA));
  // Left and Right walk the cells of the current row, as in a table: the
  // list view would scroll sideways, which the scroll bar still does.
  if (message == WM_KEYDOWN && (wParam == VK_LEFT || wParam == VK_RIGHT) && GetKeyState(VK_CONTROL) >= 0 &&
      GetKeyState(VK_SHIFT) >= 0) {
    self->moveCurrentColumn(wParam == VK_LEFT ? -1 : 1);
    return 0;
  }
  return CallWindowProcW(self->listProcedure_, list, message, wParam, lParam);
}

void PatchListView::moveCurrentColumn(int step) {
  const int column = std::clamp(static_cast<int>(current_) + step, 0, kColumnCount - 1);
  current_ = static_cast<Column>(column);
  const int row = focusedRow();
  if (row < 0) return;
  RECT cell{};
  RECT client{};
  ListView_GetSubItemRect(list_, row, column, LVIR_BOUNDS, &cell);
  GetClientRect(list_, &client);
  if (column == 0) {
    // The first column's rectangle is the whole row's.
    cell.right = cell.left + ListView_GetColumnWidth(list_, 0);
  }
  if (cell.left < client.left)
    ListView_Scroll(list_, cell.left - client.left, 0);
  else if (cell.right > client.right)
    ListView_Scroll(list_, std::min(cell.right - client.right, cell.left - client.left), 0);
  ListView_RedrawItems(list_, row, row);
}

LRESULT PatchListView::onNotify(NMHDR* header) {
  switch (header->code) {
    case LVN_GETDISPINFOW: {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
      if ((info->item.mask & LVIF_TEXT) == 0) return 0;
      const auto& rows = model_.rows();
      if (info->item.iItem < 0 || static_cast<std::size_t>(info->item.iItem) >= rows.size()) return 0;
      const auto column = static_cast<Column>(info->item.iSubItem);
      std::string text = model_.cellText(rows[static_cast<std::size_t>(info->item.iItem)], column);
      if (column == Column::Library) {
        // Paths as Windows writes them, cut to the column's width so that
        // the file name stays whole, in the font the cell is drawn with.
        std::replace(text.begin(), text.end(), '/', '\\');
        const std::uint32_t patch = rows[static_cast<std::size_t>(info->item.iItem)];
        const HGDIOBJ before = SelectObject(measuring_, model_.isChanged(patch, column) ? boldFont_ : font_);
        cellBuffer_ = elidedLibrary(measuring_, text, {}, ListView_GetColumnWidth(list_, 0) - kCellMargins);
        SelectObject(measuring_, before);
      } else {
        cellBuffer_ = wideFromUtf8(text);
      }
      if (info->item.cchTextMax > 0) {
        const std::size_t count = std::min<std::size_t>(cellBuffer_.size(), info->item.cchTextMax - 1);
        std::wmemcpy(info->item.pszText, cellBuffer_.data(), count);
        info->item.pszText[count] = L'\0';
      }
      return 0;
    }
    case NM_CLICK:
    case NM_DBLCLK: {
      const auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
      if (click->iItem >= 0 && click->iSubItem >= 0 && click->iSubItem < kColumnCount) {
        current_ = static_cast<Column>(click->iSubItem);
        ListView_RedrawItems(list_, click->iItem, click->iItem);
      }
      return 0;
    }
    case NM_SETFOCUS:
      // Arriving by Tab shows where the keys will act.
      if (focusedRow() < 0 && !model_.rows().empty()) ListView_SetItemState(list_, 0, LVIS_FOCUSED, LVIS_FOCUSED);
      return 0;
    case NM_CUSTOMDRAW:
      return onCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
  }
  return 0;
}

bool PatchListView::rowDrawnOtherwise(int row) const {
  const auto& rows = model_.rows();
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return false;
  const std::uint32_t patch = rows[static_cast<std::size_t>(row)];
  if (model_.library(model_.patch(patch).library).readOnly()) return true;
  for (int column = 0; column < kColumnCount; ++column)
    if (model_.isChanged(patch, static_cast<Column>(column))) return true;
  return false;
}

// Changed cells are drawn bold until they are saved or undone; rows that
// cannot be edited are drawn grey.
LRESULT PatchListView::onCustomDraw(NMLVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      // Each cell's own word only for rows that draw a cell otherwise, and
      // the word after painting only where a mark goes: hundreds of
      // notifications a paint cost more than the text they draw.
      const int row = static_cast<int>(draw->nmcd.dwItemSpec);
      const bool marked = row == dropMark_ || (row == focusedRow() && GetFocus() == list_);
      const LRESULT after = marked ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
      if (rowDrawnOtherwise(row)) return CDRF_NOTIFYSUBITEMDRAW | after;
      SelectObject(draw->nmcd.hdc, font_);
      return CDRF_NEWFONT | after;
    }
    case CDDS_ITEMPOSTPAINT: {
      const int row = static_cast<int>(draw->nmcd.dwItemSpec);
      if (row == dropMark_) {
        // Where a drop lands: in front of this row's patch.
        RECT line{};
        ListView_GetItemRect(list_, row, &line, LVIR_BOUNDS);
        line.bottom = line.top + 2;
        FillRect(draw->nmcd.hdc, &line, GetSysColorBrush(COLOR_WINDOWTEXT));
      }
      // The current cell of the focused row, framed while the list has the focus.
      if (GetFocus() != list_ || row != focusedRow()) return CDRF_DODEFAULT;
      RECT cell{};
      ListView_GetSubItemRect(list_, row, static_cast<int>(current_), LVIR_BOUNDS, &cell);
      if (current_ == Column::Library) cell.right = cell.left + ListView_GetColumnWidth(list_, 0);
      InflateRect(&cell, -1, -1);
      DrawFocusRect(draw->nmcd.hdc, &cell);
      return CDRF_DODEFAULT;
    }
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const auto& rows = model_.rows();
      const std::size_t row = draw->nmcd.dwItemSpec;
      const bool changed = row < rows.size() && model_.isChanged(rows[row], static_cast<Column>(draw->iSubItem));
      SelectObject(draw->nmcd.hdc, changed ? boldFont_ : font_);
      // A row inside a disk image or an archive is read-only, and looks it.
      const bool readOnly = row < rows.size() && model_.library(model_.patch(rows[row]).library).readOnly();
      if (readOnly) draw->clrText = GetSysColor(COLOR_GRAYTEXT);
      return CDRF_NEWFONT;
    }
  }
  return CDRF_DODEFAULT;
}

}  // namespace sonafex
