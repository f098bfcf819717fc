#include "Form.h"

#include <algorithm>
#include <cwctype>
#include <exception>

#include "ErrorBox.h"
#include "TextBoxFont.h"
#include "WideText.h"

namespace sonafex {
namespace {

constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL, which Enter and Esc send
constexpr int kScrollLine = 8;

int systemColourIndex(facts::ColourRole role) {
  switch (role) {
    case facts::ColourRole::ButtonFace:
      return COLOR_BTNFACE;
    case facts::ColourRole::CaptionText:
      return COLOR_CAPTIONTEXT;
    case facts::ColourRole::WindowText:
    case facts::ColourRole::Black:
      break;
  }
  return COLOR_WINDOWTEXT;
}

HINSTANCE programInstance() {
  return GetModuleHandleW(nullptr);
}

// A monochrome bitmap from the resources, redrawn in the screen's colours
// with its black as zero and its white as one: a 1-bit bitmap blitted onto a
// colour one takes the target's text colour for 0 bits and its background
// colour for 1 bits.
BitmapHandle colourPicture(std::string_view fileName, COLORREF zero, COLORREF one) {
  std::wstring resource = widen(fileName.substr(0, fileName.find('.')));
  std::ranges::transform(resource, resource.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  const BitmapHandle mono(
      static_cast<HBITMAP>(LoadImageW(programInstance(), resource.c_str(), IMAGE_BITMAP, 0, 0, LR_MONOCHROME)));
  if (!mono) return nullptr;
  BITMAP size{};
  GetObjectW(mono.get(), sizeof size, &size);

  HDC screen = GetDC(nullptr);
  BitmapHandle colour(CreateCompatibleBitmap(screen, size.bmWidth, size.bmHeight));
  HDC from = CreateCompatibleDC(screen);
  HDC to = CreateCompatibleDC(screen);
  HGDIOBJ oldFrom = SelectObject(from, mono.get());
  HGDIOBJ oldTo = SelectObject(to, colour.get());
  SetTextColor(to, zero);
  SetBkColor(to, one);
  BitBlt(to, 0, 0, size.bmWidth, size.bmHeight, from, 0, 0, SRCCOPY);
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  ReleaseDC(nullptr, screen);
  return colour;
}

// The font's character height in pixels on this screen.
int fontPixels() {
  HDC screen = GetDC(nullptr);
  const int pixels = MulDiv(facts::kFontPoints, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return pixels;
}

}  // namespace

HFONT formFont() {
  static const FontHandle font(createFont(widen(facts::kFontFace), fontPixels()));
  return font.get();
}

HFONT textBoxFont() {
  static const FontHandle font(createTextBoxFont(fontPixels()));
  return font.get();
}

void Form::registerClasses(HINSTANCE instance) {
  for (const facts::WindowFacts* window : facts::allWindows()) {
    const std::wstring className = widen(window->className);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = GetSysColorBrush(systemColourIndex(window->background));
    windowClass.lpszClassName = className.c_str();
    RegisterClassExW(&windowClass);
  }
}

Form::Form(const facts::WindowFacts& facts) : facts_(facts) {
  // Sizes are outer sizes already; a window smaller than its controls scrolls.
  CreateWindowExW(0, widen(facts.className).c_str(), widen(facts.caption).c_str(),
                  WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL | WS_CLIPCHILDREN, facts.left, facts.top,
                  facts.outerWidth, facts.outerHeight, nullptr, nullptr, programInstance(), this);
  createControls();
  updateScrollRange();
}

Form::~Form() {
  if (window_ != nullptr) DestroyWindow(window_);
}

void Form::show() {
  if (!placed_) {
    placed_ = true;
    placeFirstTime();
  }
  ShowWindow(window_, SW_SHOW);
}

void Form::hide() {
  ShowWindow(window_, SW_HIDE);
}

void Form::close() {
  SendMessageW(window_, WM_CLOSE, 0, 0);
}

bool Form::isVisible() const {
  return IsWindowVisible(window_) != FALSE;
}

HWND Form::control(std::string_view name) const {
  const auto found = controls_.find(name);
  return found == controls_.end() ? nullptr : found->second;
}

void Form::setLabelText(HWND label, std::wstring_view text) {
  const std::wstring copy(text);
  SetWindowTextW(label, copy.c_str());
  SIZE extent{};
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, formFont());
  GetTextExtentPoint32W(dc, copy.c_str(), static_cast<int>(copy.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  RECT rect{};
  GetWindowRect(label, &rect);
  SetWindowPos(label, nullptr, 0, 0, extent.cx, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  updateScrollRange();
}

bool Form::handleDialogMessage(MSG& msg) {
  if (msg.hwnd != window_ && IsChild(window_, msg.hwnd) == FALSE) return false;
  // A multi-line edit control asks for every key, Tab too; here Tab leaves
  // the text boxes as it leaves the buttons, and Ctrl+Tab types a tab.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
    const bool backwards = GetKeyState(VK_SHIFT) < 0;
    if (HWND next = GetNextDlgTabItem(window_, GetFocus(), backwards ? TRUE : FALSE); next != nullptr) SetFocus(next);
    return true;
  }
  return IsDialogMessageW(window_, &msg) != FALSE;
}

void Form::onClose() {
  hide();
}

LRESULT CALLBACK Form::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    form->window_ = nullptr;
  }
  return form->handleMessage(message, wParam, lParam);
}

LRESULT Form::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      onCommand(HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_CLOSE:
      // Every handler runs inside this boundary: a failure is shown in the
      // error box, and the event loop goes on with the windows as they are.
      try {
        onClose();
      } catch (const std::exception& failure) {
        ErrorBox(failure.what());
      }
      return 0;
    case WM_ACTIVATE:
      onActivate(LOWORD(wParam));
      return 0;
    case WM_SETFOCUS:
      onActivate(WA_ACTIVE);
      return 0;
    case WM_DRAWITEM:
      onDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return onColourStatic(reinterpret_cast<HDC>(wParam));
    case WM_SIZE:
      updateScrollRange();
      return 0;
    case WM_HSCROLL:
      onScroll(SB_HORZ, LOWORD(wParam));
      return 0;
    case WM_VSCROLL:
      onScroll(SB_VERT, LOWORD(wParam));
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void Form::createControls() {
  // Creation order is the tab order: IsDialogMessage walks the controls from
  // the first one made. Controls without a tab stop come after, underneath
  // the others (the start button lies on the title picture).
  std::vector<const facts::ControlFacts*> order;
  for (const facts::ControlFacts& control : facts_.controls) order.push_back(&control);
  std::ranges::stable_sort(order, [](const facts::ControlFacts* a, const facts::ControlFacts* b) {
    const auto rank = [](const facts::ControlFacts* c) {
      return c->tabOrder == facts::kNoTabStop ? 1'000'000 : c->tabOrder;
    };
    return rank(a) < rank(b);
  });
  for (const facts::ControlFacts* control : order) {
    const int id = kFirstControlId + static_cast<int>(control - facts_.controls.data());
    controls_.emplace(control->name, createControl(*control, id));
  }
}

HWND Form::createControl(const facts::ControlFacts& control, int id) {
  const wchar_t* windowClass = L"BUTTON";
  DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  DWORD exStyle = 0;
  if (control.tabOrder != facts::kNoTabStop) style |= WS_TABSTOP;
  switch (control.kind) {
    case facts::ControlKind::Picture:
      windowClass = L"STATIC";
      style |= SS_OWNERDRAW;
      break;
    case facts::ControlKind::PictureButton:
      style |= BS_PUSHBUTTON | BS_BITMAP;
      break;
    case facts::ControlKind::PushButton:
      style |= BS_PUSHBUTTON;
      break;
    case facts::ControlKind::Label:
      windowClass = L"STATIC";
      style |= SS_LEFT | SS_NOPREFIX;
      break;
    case facts::ControlKind::Memo:
      windowClass = L"EDIT";
      exStyle = WS_EX_CLIENTEDGE;
      // No horizontal scrolling, so long lines wrap at the box's width.
      style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_NOHIDESEL | WS_VSCROLL;
      break;
  }
  const facts::Rect& g = control.geometry;
  // A picture's lettering is its window text: the button shows only the
  // picture, and screen readers and the tests find it by name.
  HWND handle =
      CreateWindowExW(exStyle, windowClass, widen(control.text).c_str(), style, g.left, g.top, g.width, g.height,
                      window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), programInstance(), nullptr);
  SendMessageW(handle, WM_SETFONT,
               reinterpret_cast<WPARAM>(control.kind == facts::ControlKind::Memo ? textBoxFont() : formFont()), FALSE);
  if (control.kind == facts::ControlKind::Memo) {
    // 0 lifts the limit to the largest the control takes, so a listing of
    // 100,000 lines fits.
    SendMessageW(handle, EM_SETLIMITTEXT, 0, 0);
  } else if (control.kind == facts::ControlKind::PictureButton) {
    // White drawn as the button's own face, so the black lettering stands on it.
    BitmapHandle& picture =
        bitmaps_.emplace_back(colourPicture(control.picture, RGB(0, 0, 0), GetSysColor(COLOR_BTNFACE)));
    SendMessageW(handle, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture.get()));
  } else if (control.kind == facts::ControlKind::Picture) {
    pictures_[handle] = bitmaps_.emplace_back(colourPicture(control.picture, RGB(0, 0, 0), RGB(255, 255, 255))).get();
  }
  return handle;
}

void Form::onCommand(WORD code, HWND control) {
  if (control == nullptr || code != BN_CLICKED || GetParent(control) != window_) return;
  try {
    onClick(control);
  } catch (const std::exception& failure) {
    ErrorBox(failure.what());
  }
}

// Focus starts on the first control in the tab order and comes back to the
// one that had it when the window is active again (after the error box).
void Form::onActivate(WORD state) {
  if (state == WA_INACTIVE) {
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(window_, focus)) focused_ = focus;
    return;
  }
  if (focused_ == nullptr) {
    const facts::ControlFacts* first = facts_.firstInTabOrder();
    if (first != nullptr) focused_ = control(first->name);
  }
  if (focused_ != nullptr) SetFocus(focused_);
}

// The title picture: opaque, unscaled, from the control's top-left corner.
void Form::onDrawItem(const DRAWITEMSTRUCT& item) {
  const auto picture = pictures_.find(item.hwndItem);
  if (picture == pictures_.end()) return;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(systemColourIndex(facts_.background)));
  BITMAP size{};
  GetObjectW(picture->second, sizeof size, &size);
  HDC source = CreateCompatibleDC(item.hDC);
  HGDIOBJ old = SelectObject(source, picture->second);
  BitBlt(item.hDC, 0, 0, size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
}

LRESULT Form::onColourStatic(HDC dc) {
  const int background = systemColourIndex(facts_.background);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(background));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
}

void Form::onScroll(int bar, WORD request) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(window_, bar, &info);
  int position = info.nPos;
  switch (request) {
    case SB_LINEUP:
      position -= kScrollLine;
      break;
    case SB_LINEDOWN:
      position += kScrollLine;
      break;
    case SB_PAGEUP:
      position -= static_cast<int>(info.nPage);
      break;
    case SB_PAGEDOWN:
      position += static_cast<int>(info.nPage);
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      position = info.nTrackPos;
      break;
    case SB_TOP:
      position = info.nMin;
      break;
    case SB_BOTTOM:
      position = info.nMax;
      break;
    default:
      return;
  }
  info.fMask = SIF_POS;
  info.nPos = position;
  SetScrollInfo(window_, bar, &info, TRUE);
  scrollChildrenTo(bar, GetScrollPos(window_, bar));
}

// Moves the controls so that the client area shows the content from position.
void Form::scrollChildrenTo(int bar, int position) {
  int& scrolled = bar == SB_HORZ ? scrolledX_ : scrolledY_;
  const int delta = position - scrolled;
  if (delta == 0) return;
  scrolled = position;
  ScrollWindowEx(window_, bar == SB_HORZ ? -delta : 0, bar == SB_VERT ? -delta : 0, nullptr, nullptr, nullptr, nullptr,
                 SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
}

// The scroll range is the extent of the visible controls as laid out, so a
// window made smaller than that shows scroll bars, and they go once it is
// large enough again.
void Form::updateScrollRange() {
  if (window_ == nullptr) return;
  int right = 0;
  int bottom = 0;
  for (const auto& [name, control] : controls_) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&rect), 2);
    right = std::max(right, static_cast<int>(rect.right) + scrolledX_);
    bottom = std::max(bottom, static_cast<int>(rect.bottom) + scrolledY_);
  }
  // Decide from the client area as it would be without scroll bars: a bar
  // shown now must not by itself keep the other one shown.
  RECT client{};
  GetClientRect(window_, &client);
  const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
  const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
  const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
  const int fullWidth = client.right + ((style & WS_VSCROLL) != 0 ? barWidth : 0);
  const int fullHeight = client.bottom + ((style & WS_HSCROLL) != 0 ? barHeight : 0);
  bool needsHorizontal = right > fullWidth;
  const bool needsVertical = bottom > fullHeight || (needsHorizontal && bottom > fullHeight - barHeight);
  needsHorizontal = needsHorizontal || (needsVertical && right > fullWidth - barWidth);
  const auto setRange = [this](int bar, int extent, int page) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    info.nMax = std::max(0, extent - 1);
    info.nPage = static_cast<UINT>(std::max(0, page));
    SetScrollInfo(window_, bar, &info, TRUE);
    // A larger window may have pulled the position back.
    scrollChildrenTo(bar, GetScrollPos(window_, bar));
  };
  setRange(SB_HORZ, right, fullWidth - (needsVertical ? barWidth : 0));
  setRange(SB_VERT, bottom, fullHeight - (needsHorizontal ? barHeight : 0));
}

}  // namespace sonafex
