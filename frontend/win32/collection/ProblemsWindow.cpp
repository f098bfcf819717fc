/*
 * Keeps one resizable top-level window, a list box above a Close button, that lives as long as its
 * object and is shown and hidden rather than remade. registerClass() has to run before the
 * constructor, because the window is created from that class. The window procedure reaches the
 * object through GWLP_USERDATA, filled in while the window is being created. Both show() and
 * update() replace the whole list through fill().
 */
#include "ProblemsWindow.h"

#include <algorithm>

#include "CollectionCommands.h"
#include "CollectionTexts.h"
#include "WideText.h"

namespace sonafex {

namespace control = collection::control;

void ProblemsWindow::registerClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A class brush given as a system colour is its index plus one, so that index 0 is not taken for
  // no brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = control::kProblemsClass;
  RegisterClassExW(&windowClass);
}

ProblemsWindow::ProblemsWindow(HWND owner, HINSTANCE instance, HFONT font) {
  // Never taller than the screen, however many lines there are.
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = std::min<int>(720, work.right - work.left);
  const int height = std::min<int>(340, work.bottom - work.top);
  window_ = CreateWindowExW(0, control::kProblemsClass, widen(collection::kProblemsTitle).c_str(),
                            WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, width, height, owner, nullptr, instance,
                            this);
  list_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", widen(collection::kProblemsTitle).c_str(),
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0, 0,
                          0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control::kProblemList)), instance,
                          nullptr);
  close_ = CreateWindowExW(0, L"BUTTON", L"Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0,
                           window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), instance, nullptr);
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(close_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // The children were created with no size, so they get their first places here.
  layOut();
}

ProblemsWindow::~ProblemsWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

void ProblemsWindow::show(const std::vector<std::string>& lines) {
  fill(lines);
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  SetFocus(list_);
}

void ProblemsWindow::update(const std::vector<std::string>& lines) {
  if (IsWindowVisible(window_)) fill(lines);
}

void ProblemsWindow::fill(const std::vector<std::string>& lines) {
  // Drawing is held back while the list is emptied and refilled; InvalidateRect() at the end
  // paints the result once.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list_, LB_RESETCONTENT, 0, 0);
  HDC context = GetDC(list_);
  // The context does not come with the list's font selected, and widths measured in another font
  // would not match the drawn text.
  const HGDIOBJ before = SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(list_, WM_GETFONT, 0, 0)));
  int widest = 0;
  const auto add = [&](const std::string& line) {
    const std::wstring text = wideFromUtf8(line);
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SIZE size{};
    GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &size);
    widest = std::max<int>(widest, size.cx);
  };
  for (const std::string& line : lines) add(line);
  if (lines.empty()) add(std::string(collection::kNoProblems));
  SelectObject(context, before);
  ReleaseDC(list_, context);
  // A list box does not work out its scrolling width from its strings. A widest line of 500 pixels
  // gives 508, and shorter lines later bring it down again.
  SendMessageW(list_, LB_SETHORIZONTALEXTENT, widest + 8, 0);
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
}

// True means the message is used up and the caller must not dispatch it. IsDialogMessageW()
// provides Tab between the children and turns Escape into an IDCANCEL command.
bool ProblemsWindow::preTranslate(MSG& msg) {
  if (window_ == nullptr || (msg.hwnd != window_ && !IsChild(window_, msg.hwnd))) return false;
  return IsDialogMessageW(window_, &msg) != FALSE;
}

void ProblemsWindow::layOut() {
  RECT client{};
  GetClientRect(window_, &client);
  constexpr int kMargin = 6;
  constexpr int kButtonWidth = 88;
  constexpr int kButtonHeight = 26;
  // In a client area of 700 by 300 the list gets 688 by 256: two margins off the width, three
  // margins and the button off the height. The lower bound of 0 matters once the window is dragged
  // smaller than these.
  MoveWindow(list_, kMargin, kMargin, std::max<int>(0, client.right - 2 * kMargin),
             std::max<int>(0, client.bottom - 3 * kMargin - kButtonHeight), TRUE);
  MoveWindow(close_, client.right - kMargin - kButtonWidth, client.bottom - kMargin - kButtonHeight, kButtonWidth,
             kButtonHeight, TRUE);
}

LRESULT CALLBACK ProblemsWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The constructor's this arrives with WM_NCCREATE. Messages sent earlier, such as
  // WM_GETMINMAXINFO, find no object and take the default handling below.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<ProblemsWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<ProblemsWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_SIZE:
      // A size message may come before the children exist. close_ is created last, so once it is
      // set the list is there too.
      if (self->close_ != nullptr) self->layOut();
      return 0;
    case WM_COMMAND:
      // The Close button carries the id IDCANCEL, so a click and Escape both end here.
      if (LOWORD(wParam) == IDCANCEL) ShowWindow(window, SW_HIDE);
      return 0;
    case WM_CLOSE:
      // Kept for the next look, with its size.
      ShowWindow(window, SW_HIDE);
      return 0;
    // Windows destroys an owned window along with its owner, possibly before this object goes.
    // With window_ null the destructor does not destroy it a second time.
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      self->window_ = nullptr;
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace sonafex
