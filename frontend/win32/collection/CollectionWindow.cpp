/*
 * Builds the collection window and keeps its controls in step with one model of libraries and
 * patches. System messages reach the object through a pointer stored with the window, and
 * preTranslate takes keys for shortcuts and editors. Scans and library checks work in the
 * background while timers poll them, so their results enter the window's state on its own thread.
 * Filters, sorts, charset changes and finished scans pass through changeRows, which carries the
 * selection over and redraws what depends on the rows. The window must exist before its controls,
 * and the controls before anything that writes to the status bar.
 */
#include "CollectionWindow.h"

#include <commctrl.h>
#include <windowsx.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "CollectionCommands.h"
#include "CollectionTexts.h"
#include "Failures.h"
#include "PatchClipboard.h"
#include "RememberedChoices.h"
#include "SemanticNameList.h"
#include "TextBoxFont.h"
#include "UsageError.h"
#include "WideText.h"

namespace sonafex {

namespace {

namespace command = collection::command;
namespace control = collection::control;

// How often the scan's progress is looked at: often enough to look live,
// rarely enough to cost nothing.
constexpr UINT kScanPollMilliseconds = 50;
// The timers share WM_TIMER and are told apart by these numbers. Setting one that already runs
// restarts it under the same number instead of adding another.
constexpr UINT_PTR kScanTimer = 1;
constexpr UINT_PTR kCheckTimer = 2;
constexpr UINT_PTR kToldTimer = 3;
// As long as the Qt window shows its messages.
constexpr UINT kToldMilliseconds = 5000;
constexpr int kMargin = 6;
// The most the chart gets: layOut cuts it to a fifth of the client width, so at 1000 pixels it is
// 200 wide.
constexpr int kChartWidth = 280;
constexpr int kLibrariesWidth = 150;  // the least; it grows with its entries
constexpr int kProgressWidth = 220;
constexpr int kCancelWidth = 80;
constexpr int kCharsetWidth = 170;

std::wstring wide(std::string_view utf8) {
  return wideFromUtf8(utf8);
}

// The system's message font, which Windows' own dialogs use.
HFONT createMessageFont() {
  NONCLIENTMETRICSW metrics{};
  // The system reads the structure's size from this field, so it must be set before the call. The
  // font made from the result belongs to the caller, which has to delete it.
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

int fontHeight(HFONT font) {
  LOGFONTW logFont{};
  GetObjectW(font, sizeof logFont, &logFont);
  // A negative lfHeight gives the height of the characters and a positive one that of the whole
  // cell. Only the size matters here, so -12 and 12 both give 12.
  return logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight;
}

HFONT boldOf(HFONT font) {
  // Copies the font's description and changes only the weight, so the bold font has the same face
  // and height. It is a new object that the caller owns; the font passed in stays as it was.
  LOGFONTW logFont{};
  GetObjectW(font, sizeof logFont, &logFont);
  logFont.lfWeight = FW_BOLD;
  return CreateFontIndirectW(&logFont);
}

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  // The failure value has every bit set, the directory bit included, so without the first test a
  // missing path would pass for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string folderOf(const std::string& path) {
  // Either kind of slash ends the folder, and the slash is kept, so a file name can be appended
  // directly: "bank/a.x" gives "bank/". A bare file name gives an empty string, which leaves the
  // appended name relative to the current directory.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// A charset passed in wins over the remembered one. The order of the steps matters: the classes
// come before the windows made from them, the fonts before the controls that use them, and the
// controls before loadNames, which already writes to the status bar.
CollectionWindow::CollectionWindow(HINSTANCE instance, std::optional<Charset> charset, const std::string& namesPath)
    : instance_(instance),
      model_(charset ? *charset : collection::rememberedCharset(rememberedChoice(collection::kCharsetSetting))) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = control::kWindowClass;
  RegisterClassExW(&windowClass);
  CategoryChartView::registerClass(instance);
  ProblemsWindow::registerClass(instance);

  font_.reset(createMessageFont());
  nameFont_.reset(createTextBoxFont(fontHeight(font_.get())));
  boldNameFont_.reset(boldOf(nameFont_.get()));
  // The last argument comes back in WM_NCCREATE, where windowProcedure stores it and sets window_.
  // That happens before this call returns, so the result need not be kept. WS_EX_ACCEPTFILES is
  // what makes WM_DROPFILES arrive.
  CreateWindowExW(WS_EX_ACCEPTFILES, control::kWindowClass, widen(collection::kTitle).c_str(),
                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 1280, 800, nullptr, nullptr,
                  instance, this);
  createControls();
  createMenu();
  createAccelerators();
  if (!namesPath.empty()) {
    // A list named by the caller stays: this flag keeps openPaths from replacing it with one found
    // beside the first opened path. The default list below may be replaced, and its absence is not
    // reported.
    namesChosen_ = true;
    loadNames(namesPath, false);
  } else {
    loadNames(kSemanticNamesFile, true);
  }
  fillCategoryBox();
  updateTitle();
  updateStatus();
  showCharset();
  updateMenus();
  layOut();
  ShowWindow(window_, SW_SHOW);
  // Typing a name to look for is the first thing most visits do.
  lastFocus_ = filter_;
  SetFocus(filter_);
}

CollectionWindow::~CollectionWindow() {
  // The model's destructor waits for the worker; asking it to stop first
  // keeps that short.
  model_.cancelScan();
  if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
  if (arrangingAccelerators_ != nullptr) DestroyAcceleratorTable(arrangingAccelerators_);
  // window_ is already null if the user closed the window, since WM_NCDESTROY clears it, so it is
  // not destroyed twice. Members are destroyed after this body, so the fonts outlive the controls
  // that draw with them.
  if (window_ != nullptr) DestroyWindow(window_);
}

void CollectionWindow::createControls() {
  // Makes a child control with no size, which layOut gives it later. For a child window the menu
  // argument carries the control's number, the one that comes back in WM_COMMAND. The order of
  // creation is also the order in which Tab visits the controls.
  const auto make = [this](DWORD exStyle, const wchar_t* kind, std::string_view text, DWORD style, int id) {
    HWND made = CreateWindowExW(exStyle, kind, wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    return made;
  };
  // Each box has a label just before it, which names it to screen readers.
  filterLabel_ = make(0, L"STATIC", collection::kFilterLabel, SS_LEFT | SS_CENTERIMAGE, control::kFilterLabel);
  filter_ = make(WS_EX_CLIENTEDGE, L"EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, control::kFilter);
  categoryLabel_ = make(0, L"STATIC", collection::kCategoryLabelText, SS_LEFT | SS_CENTERIMAGE, control::kCategoryLabel);
  category_ = make(0, L"COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, control::kCategory);
  twinsOnly_ = make(0, L"BUTTON", collection::kTwinsOnlyCheck, WS_TABSTOP | BS_AUTOCHECKBOX, control::kTwinsOnly);
  libraries_ = std::make_unique<LibraryList>(window_, control::kLibrariesLabel, control::kLibraries, instance_,
                                             font_.get(), model_);
  listView_ = std::make_unique<PatchListView>(window_, control::kPatches, instance_, model_, nameFont_.get(),
                                              boldNameFont_.get());
  list_ = listView_->handle();
  // Comes after the list view because it needs the list's handle. The editors report back through
  // three callbacks: a change made, a refusal to show, and words for the status bar.
  editors_ = std::make_unique<CellEditors>(window_, instance_, nameFont_.get(), model_, list_,
                                           CellEditors::Events{[this] { edited(); },
                                                               [this](const std::string& refusal) {
                                                                 refuse(refusal);
                                                               },
                                                               [this](const std::string& words) { tell(words); }});
  problemsWindow_ = std::make_unique<ProblemsWindow>(window_, instance_, nameFont_.get());
  chart_ = std::make_unique<CategoryChartView>(window_, control::kChart, nameFont_.get());
  status_ = make(0, STATUSCLASSNAMEW, "", SBARS_SIZEGRIP, control::kStatus);
  progress_ = make(0, PROGRESS_CLASSW, collection::kProgressName, 0, control::kProgress);
  cancel_ = make(0, L"BUTTON", collection::kCancel, BS_PUSHBUTTON, control::kCancel);
  ShowWindow(progress_, SW_HIDE);
  ShowWindow(cancel_, SW_HIDE);
}

void CollectionWindow::layOut() {
  RECT client{};
  GetClientRect(window_, &client);
  // On WM_SIZE a status bar places itself along the bottom of its parent, so it has to come before
  // its height is measured.
  SendMessageW(status_, WM_SIZE, 0, 0);
  RECT statusRect{};
  GetWindowRect(status_, &statusRect);
  const int statusHeight = statusRect.bottom - statusRect.top;
  const int rowHeight = fontHeight(font_.get()) + 12;
  const int width = client.right;
  int x = kMargin;
  const auto place = [&](HWND control, int w, int h) {
    MoveWindow(control, x, kMargin, w, h, TRUE);
    x += w + kMargin;
  };
  place(filterLabel_, 40, rowHeight);
  // The filter takes the width the fixed controls leave, but never less than 80. With a client
  // width of 1264, x is 52 here, and the filter gets 1264 - 52 - 40 - 70 - 230 - 110 - 30 = 732.
  const int filterWidth = std::max(80, width - x - 40 - 70 - 230 - 110 - 5 * kMargin);
  place(filter_, filterWidth, rowHeight);
  place(categoryLabel_, 70, rowHeight);
  // For a drop-down box this height includes the opened list, so twelve rows set how far it drops;
  // the closed box keeps its own height.
  place(category_, 230, rowHeight * 12);
  place(twinsOnly_, 110, rowHeight);
  const int top = kMargin * 2 + rowHeight;
  const int bottom = client.bottom - statusHeight - kMargin;
  // The chart takes at most a fifth of the width, the Libraries list as
  // much as its entries want up to a third; the table has the rest.
  const int chartWidth = chartShown_ ? std::min(kChartWidth, width / 5) : 0;
  // std::clamp needs its lower bound to be no greater than its upper one, hence the inner max. At
  // a width of 300 a third is 100, below the least width of 150, so both bounds become 150.
  const int librariesWidth = std::clamp(libraries_->widestEntry() + GetSystemMetrics(SM_CXVSCROLL) + 12,
                                        kLibrariesWidth, std::max(kLibrariesWidth, width / 3));
  const int labelHeight = fontHeight(font_.get()) + 6;
  MoveWindow(libraries_->label(), kMargin, top, librariesWidth, labelHeight, TRUE);
  MoveWindow(libraries_->handle(), kMargin, top + labelHeight, librariesWidth, std::max(0, bottom - top - labelHeight),
             TRUE);
  const int listLeft = kMargin * 2 + librariesWidth;
  MoveWindow(list_, listLeft, top,
             std::max(0, width - listLeft - kMargin - (chartShown_ ? chartWidth + kMargin : 0)),
             std::max(0, bottom - top), TRUE);
  MoveWindow(chart_->handle(), width - kMargin - chartWidth, top, chartWidth, std::max(0, bottom - top), TRUE);
  ShowWindow(chart_->handle(), chartShown_ ? SW_SHOW : SW_HIDE);

  // The row count, the name list or the last message, the problems (the
  // progress bar over them while a scan runs), the charset.
  const int rest = width - kCharsetWidth;
  // These are the right edges of the parts, not their widths, and -1 runs to the end of the bar. A
  // width of 1264 gives rest = 1094 and the edges 474, 794 and 1094. The max keeps a narrow window
  // from giving a negative edge, which -1 would turn into "to the end".
  const int parts[] = {std::max(0, rest - kProgressWidth - kCancelWidth - 320),
                       std::max(0, rest - kProgressWidth - kCancelWidth), std::max(0, rest), -1};
  SendMessageW(status_, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(parts));
  RECT part{};
  SendMessageW(status_, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&part));
  // The rectangle is in the status bar's coordinates, but the progress bar and Cancel are children
  // of the main window, so its two corners are converted. HWND_TOP then keeps both above the bar
  // they cover.
  MapWindowPoints(status_, window_, reinterpret_cast<POINT*>(&part), 2);
  SetWindowPos(progress_, HWND_TOP, part.left + 2, part.top + 2, kProgressWidth - 4, part.bottom - part.top - 4, 0);
  SetWindowPos(cancel_, HWND_TOP, part.left + kProgressWidth, part.top, kCancelWidth - 20, part.bottom - part.top, 0);
}

// ---- messages

LRESULT CALLBACK CollectionWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE brings the object passed to CreateWindowExW. Storing it here lets later messages
  // find it, and setting window_ lets handlers that run during creation use it. Messages that come
  // earlier find no object and go to the default procedure.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<CollectionWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<CollectionWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // This is the last message that needs the object. Clearing both links means that no later
    // message can reach it and that the destructor sees the window is gone.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return self->handleMessage(message, wParam, lParam);
}

LRESULT CollectionWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      // A size message can come before createControls has reached the status bar, when there is
      // nothing to lay out yet. The constructor calls layOut itself once the controls exist.
      if (status_ != nullptr) layOut();
      return 0;
    case WM_COMMAND:
      onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_NOTIFY:
      return onNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_TIMER:
      if (wParam == kScanTimer) pollScan();
      if (wParam == kCheckTimer) pollCheck();
      if (wParam == kToldTimer) endTelling();
      return 0;
    case WM_ACTIVATE:
      // The focus goes back where it was when the window is left and
      // entered again, as in a dialog.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) lastFocus_ = focus;
      } else if (lastFocus_ != nullptr && IsWindow(lastFocus_) && IsWindowVisible(lastFocus_)) {
        SetFocus(lastFocus_);
        // The default handling would give the focus to the window itself and undo the line above.
        return 0;
      }
      break;
    case WM_INITMENUPOPUP:
      updateMenus();
      return 0;
    case WM_DROPFILES:
      onDropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    // wParam is the number of the clicked category. The box is searched by item data rather than
    // position, as its entries hold only the numbers in use. Zero belongs to the entry for all
    // categories and is left out.
    case CategoryChartView::kBarClicked: {
      const int at = static_cast<int>(SendMessageW(category_, CB_GETCOUNT, 0, 0));
      for (int item = 0; item < at; ++item)
        if (static_cast<WPARAM>(SendMessageW(category_, CB_GETITEMDATA, item, 0)) == wParam && wParam != 0) {
          SendMessageW(category_, CB_SETCURSEL, item, 0);
          // Setting the selection from code sends no notification, so the filter has to be applied
          // by hand.
          applyFilter();
        }
      return 0;
    }
    case WM_MOUSEMOVE:
      // A non-empty dragged_ is the sign that a drag is under way; mouse moves and releases are
      // otherwise ignored here.
      if (!dragged_.empty()) dragTo(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_LBUTTONUP:
      if (!dragged_.empty())
        dropAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, (wParam & MK_SHIFT) != 0,
               (wParam & MK_CONTROL) != 0);
      return 0;
    case WM_CAPTURECHANGED:
      // If another window takes the mouse, the button's release would never arrive here, so the
      // drag ends now. Capture passing to this same window does not count.
      if (!dragged_.empty() && reinterpret_cast<HWND>(lParam) != window_) endDrag();
      return 0;
    case WM_CLOSE:
      if (onClose()) DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

// Returns true when the message has been dealt with and must not be dispatched again. The order
// decides who gets a key: the problems window, then Escape for a drag, an open cell editor, the
// labels' letters, the list accelerators, the general ones, and last the dialog handling that
// moves the focus with Tab.
bool CollectionWindow::preTranslate(MSG& msg) {
  if (problemsWindow_->preTranslate(msg)) return true;
  if (!dragged_.empty() && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
    endDrag();
    return true;
  }
  if (editors_->preTranslate(msg)) return true;
  // An open editor keeps its keys; elsewhere the accelerators come first.
  // An accelerator of a greyed menu entry does nothing, so the entries are
  // brought up to date before a key is looked at.
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) updateMenus();
  // Alt let go after Alt+Up would open the menu bar, as if Alt had been
  // pressed alone, since the window never saw the Up it took.
  if (altTaken_ && (msg.message == WM_SYSKEYUP || msg.message == WM_KEYUP) && msg.wParam == VK_MENU) {
    altTaken_ = false;
    return true;
  }
  // The labels' underlined letters: a window that is no dialog gets no
  // mnemonics from IsDialogMessage, so Alt and the letter are read here.
  if (msg.message == WM_SYSKEYDOWN && !editors_->editing() && GetKeyState(VK_CONTROL) >= 0 &&
      GetKeyState(VK_SHIFT) >= 0 && (msg.hwnd == window_ || IsChild(window_, msg.hwnd))) {
    // GetKeyState is negative while a key is down. Asking for Ctrl to be up also leaves out AltGr,
    // which Windows reports as Ctrl with Alt, so characters typed that way do not move the focus.
    HWND target = nullptr;
    switch (msg.wParam) {
      case 'L': target = libraries_->handle(); break;
      case 'I': target = filter_; break;
      case 'C': target = category_; break;
      case 'T': target = twinsOnly_; break;
    }
    if (target != nullptr) {
      SetFocus(target);
      // Selects the whole text, so that typing replaces the old filter.
      if (target == filter_) SendMessageW(filter_, EM_SETSEL, 0, -1);
      return true;
    }
  }
  // These keys work only while the patch table or the Libraries list has the focus. In the filter
  // box the same keys keep their usual meaning in text.
  if (!editors_->editing() && (msg.hwnd == list_ || msg.hwnd == libraries_->handle()) &&
      TranslateAcceleratorW(window_, arrangingAccelerators_, &msg)) {
    // Set only when the accelerator was pressed with Alt, so that the release of Alt is swallowed
    // above. An accelerator without Alt clears it again.
    altTaken_ = msg.message == WM_SYSKEYDOWN;
    return true;
  }
  if (!editors_->editing() && TranslateAcceleratorW(window_, accelerators_, &msg)) return true;
  return IsDialogMessageW(window_, &msg) != FALSE;
}

LRESULT CollectionWindow::onNotify(NMHDR* header) {
  if (header->hwndFrom != list_) return 0;
  switch (header->code) {
    case LVN_COLUMNCLICK:
      sortByColumn(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
      return 0;
    case LVN_BEGINDRAG:
      startDrag();
      return 0;
    case NM_DBLCLK: {
      const auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
      // A double click on the empty area below the rows reports item -1.
      if (click->iItem < 0) return 0;
      const auto column = static_cast<Column>(click->iSubItem);
      // The sub-item index doubles as the Column value, and only the name and the eight categories
      // open an editor. Double clicks on other columns do nothing.
      if (column == Column::Name || (column >= Column::Category1 && column <= Column::Category8))
        editors_->start(click->iItem, column);
      return 0;
    }
  }
  return listView_->onNotify(header);
}

void CollectionWindow::onDropFiles(HDROP drop) {
  std::vector<std::string> paths;
  // This index asks for the number of dropped files instead of one file's name.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT at = 0; at < count; ++at) {
    // Without a buffer the call returns the length without the closing zero, so one more character
    // is reserved for it. The second call returns what it copied, again without the zero, and the
    // resize trims the string to that.
    std::wstring path(DragQueryFileW(drop, at, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, at, path.data(), static_cast<UINT>(path.size())));
    paths.push_back(utf8FromWide(path));
  }
  // Frees the drop's memory, so the paths must all have been copied by now.
  DragFinish(drop);
  openPaths(paths);
}

bool CollectionWindow::onClose() {
  // Closed first, so that the question about unsaved changes is asked with no cell still open.
  // Answering No falls through to the end and lets the window close without saving.
  editors_->close();
  if (model_.modified()) {
    // Yes, No and Cancel, with the question saying what Yes and No do.
    const std::wstring question = wide(collection::kCloseQuestion) + L"\n\n" + wide(collection::kCloseDetail);
    const int answer =
        MessageBoxW(window_, question.c_str(), widen(collection::kTitle).c_str(), MB_YESNOCANCEL | MB_ICONWARNING);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) {
      saveChanges();
      // A refused library keeps its edits, and the window stays with them.
      if (model_.modified()) return false;
    }
  }
  model_.cancelScan();
  return true;
}

// ---- opening

void CollectionWindow::openPaths(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  if (firstOpened_.empty()) {
    firstOpened_ = paths.front();
    if (!namesChosen_) {
      // The name list that came with the collection, if there is one.
      const std::string folder = isFolder(firstOpened_) ? firstOpened_ + "\\" : folderOf(firstOpened_);
      // The folder ends in a slash in both cases: an opened "D:\bank" has one added, while
      // "D:\bank\a.x" is cut back to "D:\bank\". The list is looked for only at the first opening
      // and only if none was named at the start.
      const std::string candidate = folder + kSemanticNamesFile;
      if (GetFileAttributesW(wide(candidate).c_str()) != INVALID_FILE_ATTRIBUTES) {
        loadNames(candidate, false);
        namesChanged();
      }
    }
    updateTitle();
  }
  if (model_.scanning()) {
    // Only one scan runs at a time. Paths that come during it wait here until pollScan has taken
    // in the running scan's result.
    pending_.insert(pending_.end(), paths.begin(), paths.end());
    return;
  }
  startScan(paths);
}

void CollectionWindow::startScan(const std::vector<std::string>& paths) {
  model_.startScan(paths);
  // Nothing has been counted yet, so the bar starts with an empty range; pollScan sets the real
  // one as files are found.
  SendMessageW(progress_, PBM_SETRANGE32, 0, 0);
  SendMessageW(progress_, PBM_SETPOS, 0, 0);
  ShowWindow(progress_, SW_SHOW);
  ShowWindow(cancel_, SW_SHOW);
  SetTimer(window_, kScanTimer, kScanPollMilliseconds, nullptr);
}

void CollectionWindow::pollScan() {
  const ScanProgress progress = model_.scanProgress();
  if (!progress.finished) {
    // The range is at least 1, so that the bar has a valid range while nothing has been found.
    // While told_ holds a message, the bar still moves but the progress text is held back.
    SendMessageW(progress_, PBM_SETRANGE32, 0, static_cast<LPARAM>(std::max<std::uint64_t>(progress.found, 1)));
    SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(progress.done), 0);
    if (told_.empty())
      SendMessageW(status_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(wide(collection::progressText(progress)).c_str()));
    return;
  }
  KillTimer(window_, kScanTimer);
  // Counted before finishScan adds its own, so the problems window opens only when this scan
  // brought new failures, not for those already shown.
  const std::size_t failuresBefore = model_.failures().size();
  // finishScan puts what was read into the model and so changes the rows; inside changeRows the
  // selection is saved before that and restored after.
  changeRows([this] { model_.finishScan(); });
  fillCategoryBox();
  refreshLibraries();
  if (!pending_.empty()) {
    startScan(std::exchange(pending_, {}));
  } else {
    ShowWindow(progress_, SW_HIDE);
    ShowWindow(cancel_, SW_HIDE);
    updateStatus();
  }
  if (pending_.empty()) startCheck();
  if (model_.failures().size() > failuresBefore) showProblems();
  if (pending_.empty()) measureFilterIfAsked();
}

// The check reads every library again, so it runs beside the window; what
// it finds joins the problems when it is done.
void CollectionWindow::startCheck() {
  // The thread works on its own copies of the paths, names and charset, so the model may change
  // meanwhile. Its findings come back through the future and are stored by pollCheck on the
  // window's thread.
  checking_ = std::async(std::launch::async, [paths = model_.checkedLibraries(), names = model_.nameTable(),
                                              charset = model_.charset()] {
    return CollectionModel::checkLibraries(paths, names, charset);
  });
  SetTimer(window_, kCheckTimer, kScanPollMilliseconds, nullptr);
}

void CollectionWindow::pollCheck() {
  // get() below leaves the future empty. A timer message already queued can still arrive after
  // KillTimer, and would otherwise wait on a future without a result.
  if (!checking_.valid()) {
    KillTimer(window_, kCheckTimer);
    return;
  }
  // A wait of zero only asks whether the result is there, so the window never stalls on it. The
  // earlier findings stay on show until the new ones replace them.
  if (checking_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  KillTimer(window_, kCheckTimer);
  findings_ = checking_.get();
  problemsWindow_->update(problems());
  updateProblemCount();
}

void CollectionWindow::cancelScan() {
  // Emptied too, or pollScan would start the waiting paths as soon as the cancelled scan ends. The
  // timer is left running, since pollScan still has to finish the scan and hide the progress bar.
  pending_.clear();
  model_.cancelScan();
}

void CollectionWindow::loadNames(const std::string& path, bool quietWhenMissing) {
  SemanticNameList names;
  bool read = false;
  std::string problem;
  try {
    LoadSemanticNamesFrom(names, path);
    read = true;
  } catch (const EInOutError& failure) {
    // A list that broke off part way still counts as read if it gave any names. A missing file,
    // code 2, is passed over in silence when the caller asked for that; other errors are always
    // told.
    read = names.count() > 0;
    if (!(quietWhenMissing && failure.code() == 2)) problem = errorBoxText(failure.what());
  } catch (const Failure& failure) {
    read = names.count() > 0;
    problem = errorBoxText(failure.what());
  }
  // Reached after a failure as well, so the old table is replaced even when the new list gave
  // nothing.
  model_.setNameTable(NameTable(std::move(names), read, path));
  updateStatus();
  if (!problem.empty()) refuse("Cannot read the name list \"" + path + "\". " + problem);
}

void CollectionWindow::namesChanged() {
  // Categories sort by their names, so a new list may reorder them.
  changeRows([this] {
    if (sort_) model_.sortBy(sort_->first, sort_->second);
  });
  fillCategoryBox();
}

// ---- the view

void CollectionWindow::fillCategoryBox() {
  // The box is emptied and filled anew, so the choice is remembered by category number: its
  // position may shift when categories come or go.
  const LRESULT selected = SendMessageW(category_, CB_GETCURSEL, 0, 0);
  const LRESULT chosen = selected >= 0 ? SendMessageW(category_, CB_GETITEMDATA, selected, 0) : 0;
  SendMessageW(category_, CB_RESETCONTENT, 0, 0);
  SendMessageW(category_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(collection::kAllCategories).c_str()));
  SendMessageW(category_, CB_SETITEMDATA, 0, 0);
  int found = 0;
  for (const unsigned number : collection::categoriesInUse(model_.categoryUsage())) {
    const std::wstring entry = wide(collection::categoryEntry(number, model_.nameTable(), model_.converter()));
    const auto at = SendMessageW(category_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    SendMessageW(category_, CB_SETITEMDATA, at, number);
    if (static_cast<LRESULT>(number) == chosen) found = static_cast<int>(at);
  }
  SendMessageW(category_, CB_SETCURSEL, found, 0);
  // The chosen category is no longer in use, for instance after its last patch was deleted, so the
  // box has fallen back to all categories. The filter must follow, or the table would go on
  // showing a choice the box no longer has.
  if (found == 0 && chosen != 0) applyFilter();
}

// The chart counts patches among the rows shown; the category box offers
// every number the collection holds.
void CollectionWindow::updateChart() {
  const std::vector<std::uint32_t>& rows = model_.rows();
  const auto usage = model_.categoryUsageOf(rows);
  chart_->setEntries(collection::chartEntriesOfRows(model_, rows, usage));
}

// Builds the whole filter afresh from the controls, so whichever of them changed, the others'
// settings are kept. The name text is passed on as UTF-8.
void CollectionWindow::applyFilter() {
  ViewFilter filter;
  const int length = GetWindowTextLengthW(filter_);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(filter_, text.data(), length + 1)));
  filter.nameText = utf8FromWide(text);
  const LRESULT selected = SendMessageW(category_, CB_GETCURSEL, 0, 0);
  // Entry 0 stands for all categories and a missing selection is -1; both leave the filter without
  // a category.
  const LRESULT number = selected > 0 ? SendMessageW(category_, CB_GETITEMDATA, selected, 0) : 0;
  if (number > 0) filter.categories.push_back(CategorySet().set(static_cast<std::size_t>(number)));
  filter.twinsOnly = SendMessageW(twinsOnly_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  filter.library = libraries_->chosen();
  changeRows([&] { model_.setFilter(std::move(filter)); });
}

void CollectionWindow::chooseLibrary() {
  const std::optional<std::uint32_t> library = libraries_->chosen();
  // Choosing the same library again does nothing unless a column sort is on; then it brings back
  // the unsorted order.
  if (library == model_.filter().library && !sort_) return;
  // A library is shown as its bank first; a click on a column sorts it after.
  sort_.reset();
  // Starts from the filter in force, so the name, category and twins settings stay and only the
  // library changes.
  ViewFilter filter = model_.filter();
  filter.library = library;
  changeRows([&] {
    model_.clearSort();
    model_.setFilter(std::move(filter));
  });
}

void CollectionWindow::sortByColumn(int column) {
  const auto sorted = static_cast<Column>(column);
  // The first click on a column sorts upwards, a second one downwards, a third upwards again. A
  // click on another column always starts upwards.
  const bool descending = sort_ && sort_->first == sorted && !sort_->second;
  sort_ = std::make_pair(sorted, descending);
  changeRows([&] { model_.sortBy(sorted, descending); });
}

// Runs the change exactly once, which is why callers may move their filter into it. The selection
// has to be read before the change, while the table still matches the model's rows, and is handed
// to showRows afterwards.
void CollectionWindow::changeRows(const std::function<void()>& change) {
  editors_->close();
  const PatchListView::Selection kept = listView_->selection();
  change();
  listView_->showRows(kept);
  updateChart();
  updateStatus();
}

void CollectionWindow::edited() {
  fillCategoryBox();
  updateChart();
  updateRowCount();  // a paste or a delete changes the rows as much as a filter does
  refreshLibraries();
  InvalidateRect(list_, nullptr, FALSE);
  updateTitle();
  updateMenus();
}

void CollectionWindow::refreshLibraries() {
  libraries_->refresh();
  // New libraries may want more room: the list and the Library column follow.
  if (libraries_->widestEntry() == fittedLibraries_) return;
  fittedLibraries_ = libraries_->widestEntry();
  RECT client{};
  GetClientRect(window_, &client);
  listView_->fitLibraryColumn(libraries_->widestPath(), client.right / 5);
  layOut();
}

void CollectionWindow::tell(const std::string& words) {
  // A new library that joins the list is read at once, and the scan's words
  // would otherwise take the part before the message was ever seen.
  told_ = words;
  SendMessageW(status_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(wide(words).c_str()));
  // A second message restarts the timer and gets its full five seconds. Until it fires, the
  // non-empty told_ keeps progress and name-list texts out of this part.
  SetTimer(window_, kToldTimer, kToldMilliseconds, nullptr);
}

void CollectionWindow::endTelling() {
  KillTimer(window_, kToldTimer);
  // Cleared before updateStatus, which leaves the middle part alone while a message is held.
  // During a scan the next poll writes the progress there instead.
  told_.clear();
  updateStatus();
}

void CollectionWindow::updateMenus() {
  HMENU menu = GetMenu(window_);
  // MF_BYCOMMAND finds an entry by its number in the submenus too, so the menu bar's handle is
  // enough.
  const auto enable = [menu](int id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
  enable(command::kUndo, model_.canUndo());
  enable(command::kRedo, model_.canRedo());
  enable(command::kSave, model_.modified());
  const bool picked = !model_.scanning() && ListView_GetSelectedCount(list_) > 0;
  for (const int id : {command::kCut, command::kCopy, command::kDelete, command::kMoveUp, command::kMoveDown})
    enable(id, picked);
  // Either patches on the clipboard or those held in copied_ will do. Each kind of paste also
  // needs a place of its own, so one may be greyed while another is not. Cutting, moving and
  // pasting all wait until a scan is over.
  const bool pasteable = !model_.scanning() && (clipboardHoldsPatches() || !copied_.empty());
  enable(command::kPaste, pasteable && pastePlace(PasteKind::InFront));
  enable(command::kPasteAtEnd, pasteable && pastePlace(PasteKind::AtEnd));
  enable(command::kPasteOver, pasteable && pastePlace(PasteKind::Over));
}

void CollectionWindow::chooseCharset(Charset charset) {
  // Remembered even if it is already in use, because the current charset may have been passed to
  // the constructor and differ from the stored one.
  rememberChoice(collection::kCharsetSetting, charsetName(charset));
  if (charset != model_.charset()) {
    // The bytes stay, pending renames' too: only what they read as changes,
    // and with it a sort by name, the filter's matches and the category names.
    changeRows([&] { model_.setCharset(charset); });
    fillCategoryBox();
    InvalidateRect(list_, nullptr, FALSE);
    // The check quotes names in what it finds.
    if (!model_.scanning() && model_.libraryCount() > 0) startCheck();
  }
  showCharset();
}

void CollectionWindow::showCharset() {
  const std::wstring text = wide(collection::charsetText(model_.charset()));
  SendMessageW(status_, SB_SETTEXTW, 3, reinterpret_cast<LPARAM>(text.c_str()));
  const auto first = std::find(collection::kCharsets.begin(), collection::kCharsets.end(), model_.charset());
  const int at = static_cast<int>(first - collection::kCharsets.begin());
  // The entry's number is the first one plus the position in kCharsets: position 1 gives 121 + 1 =
  // 122, kCharsetWindows. The call marks that entry and clears the others in the range, so the
  // commands must stay consecutive and in the array's order.
  CheckMenuRadioItem(GetMenu(window_), command::kCharsetAtariSt, command::kCharsetWindows, command::kCharsetAtariSt + at,
                     MF_BYCOMMAND);
}

void CollectionWindow::updateRowCount() {
  const std::wstring rows = wide(collection::rowCountText(model_.rows().size(), model_.patchCount()));
  SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(rows.c_str()));
}

void CollectionWindow::updateStatus() {
  updateRowCount();
  // During a scan the middle part belongs to pollScan, and the progress bar covers the problem
  // count, so only the row count is written.
  if (!model_.scanning()) {
    if (told_.empty()) {
      const std::wstring names = wide(collection::nameListText(model_.nameTable()));
      SendMessageW(status_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(names.c_str()));
    }
    updateProblemCount();
  }
}

// What the check found is told, not thrown in the user's face: View >
// Problems shows it.
void CollectionWindow::updateProblemCount() {
  // Counts the same two sources that problems() lists, so two scan failures and three findings
  // show as five. A new source has to be added in both places.
  const std::wstring problems = wide(collection::problemCountText(model_.failures().size() + findings_.size()));
  SendMessageW(status_, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(problems.c_str()));
}

void CollectionWindow::updateTitle() {
  SetWindowTextW(window_, wide(collection::windowTitle(firstOpened_, model_.modified())).c_str());
}

std::vector<std::string> CollectionWindow::problems() const {
  std::vector<std::string> lines;
  // Scan failures come first, then the check's findings, each in the order it was recorded.
  for (const ScanFailure& failure : model_.failures()) lines.push_back(failure.message);
  lines.insert(lines.end(), findings_.begin(), findings_.end());
  return lines;
}

void CollectionWindow::showProblems() {
  problemsWindow_->show(problems());
}

std::string CollectionWindow::openedFolder() const {
  if (firstOpened_.empty()) return {};
  // An opened folder is returned as it was given, while a file's folder keeps its closing slash.
  // Before anything has been opened the result is empty.
  return isFolder(firstOpened_) ? firstOpened_ : folderOf(firstOpened_);
}

}  // namespace sonafex
