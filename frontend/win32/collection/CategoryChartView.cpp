/*
 * Draws the category chart and turns clicks on its bars into messages to the parent. New entries
 * or a new size only invalidate the window; painting and hit testing each compute the layout
 * afresh from the entries, the font and the client area, so a click is tested against the same
 * geometry that is drawn. The window finds its object through a pointer stored while it is being
 * created.
 */
#include "CategoryChartView.h"

#include <algorithm>

#include "CollectionCommands.h"
#include "CollectionTexts.h"
#include "ElidedText.h"
#include "WideText.h"

namespace sonafex {

void CategoryChartView::registerClass(HINSTANCE instance) {
  WNDCLASSEXW chartClass{};
  chartClass.cbSize = sizeof chartClass;
  chartClass.lpfnWndProc = windowProcedure;
  chartClass.hInstance = instance;
  chartClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  chartClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  chartClass.lpszClassName = collection::control::kChartClass;
  RegisterClassExW(&chartClass);
}

CategoryChartView::CategoryChartView(HWND parent, int id, HFONT font) : font_(font) {
  // The window starts with no size, so the parent has to place it. The last argument carries this
  // object to WM_NCCREATE, which sets window_ before the call returns.
  CreateWindowExW(WS_EX_CLIENTEDGE, collection::control::kChartClass, widen(collection::kChartName).c_str(),
                  WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                  reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), this);
}

void CategoryChartView::setEntries(std::vector<collection::ChartEntry> entries) {
  entries_ = std::move(entries);
  InvalidateRect(window_, nullptr, TRUE);
}

// Measures the widest label and the widest count in the chart's own font, because the shared
// layout knows nothing of GDI and needs both widths to place the bars.
collection::ChartLayout CategoryChartView::layout() const {
  RECT client{};
  GetClientRect(window_, &client);
  HDC dc = GetDC(window_);
  HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const auto widthOf = [dc](const std::wstring& text) {
    SIZE size{};
    // Text that cannot be measured counts as 0 wide and leaves the maximum as it is.
    return GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size) ? int{size.cx} : 0;
  };
  int widestLabel = 0;
  int widestCount = 0;
  for (const collection::ChartEntry& entry : entries_) {
    widestLabel = std::max(widestLabel, widthOf(wideFromUtf8(entry.label)));
    widestCount = std::max(widestCount, widthOf(std::to_wstring(entry.count)));
  }
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
  return collection::layoutChart(entries_, client.right, client.bottom, metrics.tmHeight, widestLabel, widestCount);
}

void CategoryChartView::paint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window_, &paint);
  const collection::ChartLayout chart = layout();
  HGDIOBJ oldFont = SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  HPEN grid = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DLIGHT));
  HGDIOBJ oldPen = SelectObject(dc, grid);
  for (const collection::ChartTick& tick : chart.ticks) {
    MoveToEx(dc, tick.x, chart.plot.top, nullptr);
    LineTo(dc, tick.x, chart.plot.top + chart.plot.height);
    const std::wstring label = wideFromUtf8(tick.label);
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    TextOutW(dc, tick.x, chart.tickLabelTop, label.c_str(), static_cast<int>(label.size()));
  }
  // DrawTextW below expects left and top alignment; the centring used for the tick labels would
  // shift its text.
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  // A pen still selected into a device context cannot be deleted, so the old one goes back first.
  SelectObject(dc, oldPen);
  DeleteObject(grid);
  // GDI wants right and bottom edges instead of sizes: left 10 and width 50 become right 60.
  const auto asRect = [](const collection::ChartRect& r) { return RECT{r.left, r.top, r.left + r.width, r.top + r.height}; };
  for (const collection::ChartBar& bar : chart.bars) {
    RECT area = asRect(bar.bar);
    // The system owns this brush, so it is not deleted.
    FillRect(dc, &area, GetSysColorBrush(COLOR_HIGHLIGHT));
    // Cut in the middle, as a library's name is: two categories cut at
    // their ends ("Warm P…") would read the same.
    std::wstring label = elidedLibrary(dc, bar.entry.label, {}, bar.label.width);
    RECT labelArea = asRect(bar.label);
    // Without DT_NOPREFIX an ampersand in a category name would vanish and underline the next
    // letter.
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &labelArea,
              DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    std::wstring count = std::to_wstring(bar.entry.count);
    RECT countArea = asRect(bar.count);
    DrawTextW(dc, count.c_str(), static_cast<int>(count.size()), &countArea, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(dc, oldFont);
  EndPaint(window_, &paint);
}

void CategoryChartView::onClick(int x, int y) {
  const collection::ChartLayout chart = layout();
  if (const auto bar = collection::barAt(chart, x, y))
    SendMessageW(GetParent(window_), kBarClicked, chart.bars[*bar].entry.number, 0);
}

LRESULT CALLBACK CategoryChartView::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The first point at which the object is known. Messages that come before it find no stored
  // pointer and get the default handling.
  if (message == WM_NCCREATE) {
    auto* view = static_cast<CategoryChartView*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    view->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
  }
  auto* view = reinterpret_cast<CategoryChartView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view != nullptr) {
    switch (message) {
      case WM_PAINT:
        view->paint();
        return 0;
      case WM_SIZE:
        InvalidateRect(window, nullptr, TRUE);
        return 0;
      case WM_LBUTTONDOWN:
        // Both halves are signed 16-bit coordinates; the cast keeps a negative one from turning
        // into a large positive one.
        view->onClick(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
      case WM_NCDESTROY:
        // Later messages must not reach the object through a window that is gone. The object
        // itself is not deleted here.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace sonafex
