#include "PatchListView.h"

#include <algorithm>
#include <cwchar>

#include "CollectionTexts.h"
#include "WideText.h"

namespace sonafex {

PatchListView::PatchListView(HWND parent, int id, HINSTANCE instance, const CollectionModel& model, HFONT font,
                             HFONT boldFont)
    : model_(model), font_(font), boldFont_(boldFont) {
  list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, wideFromUtf8(collection::kPatchesName).c_str(),
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0, 0, 0,
                          0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  for (int column = 0; column < kColumnCount; ++column) {
    std::wstring title = wideFromUtf8(collection::columnTitle(static_cast<Column>(column)));
    LVCOLUMNW item{};
    item.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    item.fmt = column == static_cast<int>(Column::Patch) || column == static_cast<int>(Column::Twins) ? LVCFMT_RIGHT
                                                                                                     : LVCFMT_LEFT;
    item.cx = column == static_cast<int>(Column::Library) ? 200
              : column == static_cast<int>(Column::Patch) || column == static_cast<int>(Column::Twins) ? 55
              : column == static_cast<int>(Column::Name)                                            ? 110
                                                                                                    : 120;
    item.pszText = title.data();
    ListView_InsertColumn(list_, column, &item);
  }
}

void PatchListView::showRows() {
  ListView_SetItemCountEx(list_, static_cast<int>(model_.rows().size()), 0);
  InvalidateRect(list_, nullptr, FALSE);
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
      // Paths as Windows writes them.
      if (column == Column::Library) std::replace(text.begin(), text.end(), '/', '\\');
      cellBuffer_ = wideFromUtf8(text);
      if (info->item.cchTextMax > 0) {
        const std::size_t count = std::min<std::size_t>(cellBuffer_.size(), info->item.cchTextMax - 1);
        std::wmemcpy(info->item.pszText, cellBuffer_.data(), count);
        info->item.pszText[count] = L'\0';
      }
      return 0;
    }
    case NM_CUSTOMDRAW:
      return onCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
  }
  return 0;
}

// Changed cells are drawn bold until they are saved or undone.
LRESULT PatchListView::onCustomDraw(NMLVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const auto& rows = model_.rows();
      const std::size_t row = draw->nmcd.dwItemSpec;
      const bool changed = row < rows.size() && model_.isChanged(rows[row], static_cast<Column>(draw->iSubItem));
      SelectObject(draw->nmcd.hdc, changed ? boldFont_ : font_);
      return CDRF_NEWFONT;
    }
  }
  return CDRF_DODEFAULT;
}

}  // namespace sonafex
