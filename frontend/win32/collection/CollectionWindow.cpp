#include "CollectionWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstring>

#include "CollectionCommands.h"
#include "CollectionTexts.h"
#include "Failures.h"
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
constexpr UINT_PTR kScanTimer = 1;
constexpr int kMargin = 6;
constexpr int kChartWidth = 320;
constexpr int kProgressWidth = 220;
constexpr int kCancelWidth = 80;

std::wstring wide(std::string_view utf8) {
  return wideFromUtf8(utf8);
}

// The system's message font, which Windows' own dialogs use.
HFONT createMessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

int fontHeight(HFONT font) {
  LOGFONTW logFont{};
  GetObjectW(font, sizeof logFont, &logFont);
  return logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight;
}

HFONT boldOf(HFONT font) {
  LOGFONTW logFont{};
  GetObjectW(font, sizeof logFont, &logFont);
  logFont.lfWeight = FW_BOLD;
  return CreateFontIndirectW(&logFont);
}

// "Libraries (*.lib *.LIB);;All files (*)" as the file dialogs take it:
// name, NUL, patterns joined by ";", NUL, ..., NUL.
std::wstring dialogFilter(std::string_view filters) {
  std::wstring out;
  while (!filters.empty()) {
    const std::size_t end = filters.find(";;");
    const std::string_view one = filters.substr(0, end);
    const std::size_t open = one.rfind('(');
    std::string patterns(one.substr(open + 1, one.size() - open - 2));
    std::replace(patterns.begin(), patterns.end(), ' ', ';');
    out += wide(one) + L'\0' + wide(patterns) + L'\0';
    filters = end == std::string_view::npos ? std::string_view() : filters.substr(end + 2);
  }
  return out + L'\0';
}

std::wstring plainTitle(std::string_view menuText) {
  std::wstring title = wide(menuText);
  std::erase(title, L'&');
  if (title.size() > 3 && title.ends_with(L"...")) title.resize(title.size() - 3);
  return title;
}

// A common file dialog with its filter, title and the room the picked names
// come back in; the structure points into the others, so it stays in place.
struct FileDialog {
  FileDialog(HWND owner, std::string_view filters, std::wstring caption, std::size_t room, DWORD flags)
      : filter(dialogFilter(filters)), title(std::move(caption)), names(room, L'\0') {
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = names.data();
    dialog.nMaxFile = static_cast<DWORD>(names.size());
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | flags;
  }
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;

  std::wstring filter;
  std::wstring title;
  std::vector<wchar_t> names;
  OPENFILENAMEW dialog{};
};

// A key as the shared texts spell it ("Ctrl+Shift+Z", "F2") for an accelerator.
bool acceleratorFor(std::string_view shortcut, WORD id, ACCEL& accel) {
  if (shortcut.empty()) return false;
  accel = ACCEL{FVIRTKEY, 0, id};
  while (true) {
    const std::size_t plus = shortcut.find('+');
    if (plus == std::string_view::npos) break;
    const std::string_view modifier = shortcut.substr(0, plus);
    if (modifier == "Ctrl") accel.fVirt |= FCONTROL;
    if (modifier == "Shift") accel.fVirt |= FSHIFT;
    if (modifier == "Alt") accel.fVirt |= FALT;
    shortcut.remove_prefix(plus + 1);
  }
  if (shortcut.size() == 1) {
    accel.key = static_cast<WORD>(shortcut[0]);
  } else if (shortcut[0] == 'F') {
    accel.key = static_cast<WORD>(VK_F1 + std::stoi(std::string(shortcut.substr(1))) - 1);
  } else {
    return false;
  }
  return true;
}

std::wstring menuText(const collection::MenuEntry& entry) {
  std::wstring text = wide(entry.text);
  if (!entry.shortcut.empty()) text += L'\t' + wide(entry.shortcut);
  return text;
}

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

CollectionWindow::CollectionWindow(HINSTANCE instance, Charset charset, const std::string& namesPath)
    : instance_(instance), model_(charset) {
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

  font_.reset(createMessageFont());
  nameFont_.reset(createTextBoxFont(fontHeight(font_.get())));
  boldNameFont_.reset(boldOf(nameFont_.get()));
  CreateWindowExW(WS_EX_ACCEPTFILES, control::kWindowClass, widen(collection::kTitle).c_str(),
                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 1000, 640, nullptr, nullptr,
                  instance, this);
  createControls();
  createMenu();
  createAccelerators();
  if (!namesPath.empty()) {
    namesChosen_ = true;
    loadNames(namesPath, false);
  } else {
    loadNames(kSemanticNamesFile, true);
  }
  fillCategoryBox();
  updateTitle();
  updateStatus();
  layOut();
  ShowWindow(window_, SW_SHOW);
}

CollectionWindow::~CollectionWindow() {
  // The model's destructor waits for the worker; asking it to stop first
  // keeps that short.
  model_.cancelScan();
  if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
  if (window_ != nullptr) DestroyWindow(window_);
}

void CollectionWindow::createControls() {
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
  list_ = make(WS_EX_CLIENTEDGE, WC_LISTVIEWW, collection::kPatchesName,
               WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, control::kPatches);
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(nameFont_.get()), FALSE);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  for (int column = 0; column < kColumnCount; ++column) {
    std::wstring title = wide(collection::columnTitle(static_cast<Column>(column)));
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
  chart_ = std::make_unique<CategoryChartView>(window_, control::kChart, nameFont_.get());
  status_ = make(0, STATUSCLASSNAMEW, "", SBARS_SIZEGRIP, control::kStatus);
  progress_ = make(0, PROGRESS_CLASSW, collection::kProgressName, 0, control::kProgress);
  cancel_ = make(0, L"BUTTON", collection::kCancel, BS_PUSHBUTTON, control::kCancel);
  ShowWindow(progress_, SW_HIDE);
  ShowWindow(cancel_, SW_HIDE);
}

void CollectionWindow::createMenu() {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, command::kOpenFolder, menuText(collection::kOpenFolder).c_str());
  AppendMenuW(file, MF_STRING, command::kAddLibraries, menuText(collection::kAddLibraries).c_str());
  AppendMenuW(file, MF_STRING, command::kNameList, menuText(collection::kNameList).c_str());
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING, command::kSave, menuText(collection::kSave).c_str());
  AppendMenuW(file, MF_STRING, command::kNewLibrary, menuText(collection::kNewLibrary).c_str());
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING, command::kQuit, menuText(collection::kQuit).c_str());
  HMENU edit = CreatePopupMenu();
  AppendMenuW(edit, MF_STRING, command::kUndo, menuText(collection::kUndo).c_str());
  AppendMenuW(edit, MF_STRING, command::kRedo, menuText(collection::kRedo).c_str());
  AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(edit, MF_STRING, command::kRename, menuText(collection::kRename).c_str());
  HMENU view = CreatePopupMenu();
  AppendMenuW(view, MF_STRING | MF_CHECKED, command::kShowChart, menuText(collection::kShowChart).c_str());
  AppendMenuW(view, MF_STRING, command::kShowProblems, menuText(collection::kShowProblems).c_str());
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), wide(collection::kFileMenu).c_str());
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), wide(collection::kEditMenu).c_str());
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), wide(collection::kViewMenu).c_str());
  SetMenu(window_, bar);
}

void CollectionWindow::createAccelerators() {
  const std::pair<const collection::MenuEntry*, int> entries[] = {
      {&collection::kOpenFolder, command::kOpenFolder}, {&collection::kAddLibraries, command::kAddLibraries},
      {&collection::kNameList, command::kNameList},     {&collection::kSave, command::kSave},
      {&collection::kNewLibrary, command::kNewLibrary}, {&collection::kQuit, command::kQuit},
      {&collection::kUndo, command::kUndo},             {&collection::kRedo, command::kRedo},
      {&collection::kRename, command::kRename},
  };
  std::vector<ACCEL> table;
  for (const auto& [entry, id] : entries) {
    ACCEL accel{};
    if (acceleratorFor(entry->shortcut, static_cast<WORD>(id), accel)) table.push_back(accel);
  }
  table.push_back(ACCEL{FVIRTKEY, VK_ESCAPE, static_cast<WORD>(command::kCancelScan)});
  accelerators_ = CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
}

void CollectionWindow::layOut() {
  RECT client{};
  GetClientRect(window_, &client);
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
  const int filterWidth = std::max(80, width - x - 40 - 70 - 230 - 110 - 5 * kMargin);
  place(filter_, filterWidth, rowHeight);
  place(categoryLabel_, 70, rowHeight);
  place(category_, 230, rowHeight * 12);
  place(twinsOnly_, 110, rowHeight);
  const int top = kMargin * 2 + rowHeight;
  const int bottom = client.bottom - statusHeight - kMargin;
  const int chartWidth = chartShown_ ? kChartWidth : 0;
  MoveWindow(list_, kMargin, top, std::max(0, width - 2 * kMargin - (chartShown_ ? chartWidth + kMargin : 0)),
             std::max(0, bottom - top), TRUE);
  MoveWindow(chart_->handle(), width - kMargin - chartWidth, top, chartWidth, std::max(0, bottom - top), TRUE);
  ShowWindow(chart_->handle(), chartShown_ ? SW_SHOW : SW_HIDE);

  const int parts[] = {std::max(0, width - kProgressWidth - kCancelWidth - 320), std::max(0, width - kProgressWidth - kCancelWidth), -1};
  SendMessageW(status_, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
  RECT part{};
  SendMessageW(status_, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&part));
  MapWindowPoints(status_, window_, reinterpret_cast<POINT*>(&part), 2);
  SetWindowPos(progress_, HWND_TOP, part.left + 2, part.top + 2, kProgressWidth - 4, part.bottom - part.top - 4, 0);
  SetWindowPos(cancel_, HWND_TOP, part.left + kProgressWidth, part.top, kCancelWidth - 20, part.bottom - part.top, 0);
}

// ---- messages

LRESULT CALLBACK CollectionWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<CollectionWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<CollectionWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return self->handleMessage(message, wParam, lParam);
}

LRESULT CollectionWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (status_ != nullptr) layOut();
      return 0;
    case WM_COMMAND:
      onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_NOTIFY:
      return onNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_TIMER:
      if (wParam == kScanTimer) pollScan();
      return 0;
    case WM_DROPFILES:
      onDropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    case CategoryChartView::kBarClicked: {
      const int at = static_cast<int>(SendMessageW(category_, CB_GETCOUNT, 0, 0));
      for (int item = 0; item < at; ++item)
        if (static_cast<WPARAM>(SendMessageW(category_, CB_GETITEMDATA, item, 0)) == wParam && wParam != 0) {
          SendMessageW(category_, CB_SETCURSEL, item, 0);
          applyFilter();
        }
      return 0;
    }
    case WM_CLOSE:
      if (onClose()) DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

bool CollectionWindow::preTranslate(MSG& msg) {
  if (msg.message == WM_KEYDOWN && msg.hwnd == nameEditor_ && IsWindowVisible(nameEditor_)) {
    if (msg.wParam == VK_RETURN) {
      commitNameEdit();
      return true;
    }
    if (msg.wParam == VK_ESCAPE) {
      closeEditors();
      return true;
    }
  }
  if (msg.message == WM_KEYDOWN && msg.hwnd == categoryEditor_ && msg.wParam == VK_ESCAPE) {
    closeEditors();
    return true;
  }
  // An open editor keeps its keys; elsewhere the accelerators come first.
  const bool editing = (nameEditor_ != nullptr && IsWindowVisible(nameEditor_)) ||
                       (categoryEditor_ != nullptr && IsWindowVisible(categoryEditor_));
  if (!editing && TranslateAcceleratorW(window_, accelerators_, &msg)) return true;
  return IsDialogMessageW(window_, &msg) != FALSE;
}

void CollectionWindow::onCommand(int id, int code, HWND control) {
  try {
    switch (id) {
      case command::kOpenFolder: openFolder(); return;
      case command::kAddLibraries: addLibraries(); return;
      case command::kNameList: chooseNameList(); return;
      case command::kSave: saveChanges(); return;
      case command::kNewLibrary: newLibraryFromSelection(); return;
      case command::kQuit: PostMessageW(window_, WM_CLOSE, 0, 0); return;
      case command::kUndo: undoEdit(); return;
      case command::kRedo: redoEdit(); return;
      case command::kRename: {
        int row = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
        if (row < 0 && !model_.rows().empty()) row = 0;
        if (row >= 0) startEdit(row, Column::Name);
        return;
      }
      case command::kShowChart:
        chartShown_ = !chartShown_;
        CheckMenuItem(GetMenu(window_), command::kShowChart, chartShown_ ? MF_CHECKED : MF_UNCHECKED);
        layOut();
        return;
      case command::kShowProblems: showProblems(); return;
      case command::kCancelScan:
      case control::kCancel:
        cancelScan();
        return;
      case control::kFilter:
        if (code == EN_CHANGE) applyFilter();
        return;
      case control::kCategory:
        if (code == CBN_SELCHANGE) applyFilter();
        return;
      case control::kTwinsOnly:
        if (code == BN_CLICKED) applyFilter();
        return;
      case control::kNameEditor:
        if (code == EN_KILLFOCUS) commitNameEdit();
        return;
      case control::kCategoryEditor:
        if (code == CBN_SELENDOK) commitCategoryEdit();
        if (code == CBN_SELENDCANCEL || code == CBN_KILLFOCUS) closeEditors();
        return;
    }
  } catch (const std::exception& failure) {
    refuse(collection::kTitle, failure.what());
  }
  (void)control;
}

LRESULT CollectionWindow::onNotify(NMHDR* header) {
  if (header->hwndFrom != list_) return 0;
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
      cellBuffer_ = wide(text);
      if (info->item.cchTextMax > 0) {
        const std::size_t count = std::min<std::size_t>(cellBuffer_.size(), info->item.cchTextMax - 1);
        std::wmemcpy(info->item.pszText, cellBuffer_.data(), count);
        info->item.pszText[count] = L'\0';
      }
      return 0;
    }
    case LVN_COLUMNCLICK:
      sortByColumn(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
      return 0;
    case NM_DBLCLK: {
      const auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
      if (click->iItem < 0) return 0;
      const auto column = static_cast<Column>(click->iSubItem);
      if (column == Column::Name || (column >= Column::Category1 && column <= Column::Category8))
        startEdit(click->iItem, column);
      return 0;
    }
    case NM_CUSTOMDRAW:
      return onCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
  }
  return 0;
}

// Changed cells are drawn bold until they are saved or undone.
LRESULT CollectionWindow::onCustomDraw(NMLVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const auto& rows = model_.rows();
      const std::size_t row = draw->nmcd.dwItemSpec;
      const bool changed = row < rows.size() && model_.isChanged(rows[row], static_cast<Column>(draw->iSubItem));
      SelectObject(draw->nmcd.hdc, changed ? boldNameFont_.get() : nameFont_.get());
      return CDRF_NEWFONT;
    }
  }
  return CDRF_DODEFAULT;
}

void CollectionWindow::onDropFiles(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT at = 0; at < count; ++at) {
    std::wstring path(DragQueryFileW(drop, at, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, at, path.data(), static_cast<UINT>(path.size())));
    paths.push_back(utf8FromWide(path));
  }
  DragFinish(drop);
  openPaths(paths);
}

bool CollectionWindow::onClose() {
  closeEditors();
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
      const std::string candidate = folder + kSemanticNamesFile;
      if (GetFileAttributesW(wide(candidate).c_str()) != INVALID_FILE_ATTRIBUTES) {
        loadNames(candidate, false);
        namesChanged();
      }
    }
    updateTitle();
  }
  if (model_.scanning()) {
    pending_.insert(pending_.end(), paths.begin(), paths.end());
    return;
  }
  startScan(paths);
}

void CollectionWindow::startScan(const std::vector<std::string>& paths) {
  model_.startScan(paths);
  SendMessageW(progress_, PBM_SETRANGE32, 0, 0);
  SendMessageW(progress_, PBM_SETPOS, 0, 0);
  ShowWindow(progress_, SW_SHOW);
  ShowWindow(cancel_, SW_SHOW);
  SetTimer(window_, kScanTimer, kScanPollMilliseconds, nullptr);
}

void CollectionWindow::pollScan() {
  const ScanProgress progress = model_.scanProgress();
  if (!progress.finished) {
    SendMessageW(progress_, PBM_SETRANGE32, 0, static_cast<LPARAM>(std::max<std::uint64_t>(progress.found, 1)));
    SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(progress.done), 0);
    SendMessageW(status_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(wide(collection::progressText(progress)).c_str()));
    return;
  }
  KillTimer(window_, kScanTimer);
  const std::size_t failuresBefore = model_.failures().size();
  model_.finishScan();
  fillCategoryBox();
  updateChart();
  showRows();
  if (!pending_.empty()) {
    startScan(std::exchange(pending_, {}));
  } else {
    ShowWindow(progress_, SW_HIDE);
    ShowWindow(cancel_, SW_HIDE);
    updateStatus();
  }
  if (model_.failures().size() > failuresBefore) showProblems();
}

void CollectionWindow::cancelScan() {
  pending_.clear();
  model_.cancelScan();
}

void CollectionWindow::openFolder() {
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) return;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  dialog->SetTitle(plainTitle(collection::kOpenFolder.text).c_str());
  std::string picked;
  IShellItem* item = nullptr;
  if (SUCCEEDED(dialog->Show(window_)) && SUCCEEDED(dialog->GetResult(&item))) {
    wchar_t* path = nullptr;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      picked = utf8FromWide(path);
      CoTaskMemFree(path);
    }
    item->Release();
  }
  dialog->Release();
  if (!picked.empty()) openPaths({picked});
}

void CollectionWindow::addLibraries() {
  FileDialog picker(window_, collection::kLibraryFilter, plainTitle(collection::kAddLibraries.text), 65536,
                    OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
  if (!GetOpenFileNameW(&picker.dialog)) return;
  // One file: its full path. Several: the folder, then each name.
  const std::vector<wchar_t>& names = picker.names;
  const std::wstring first(names.data());
  std::vector<std::string> paths;
  for (const wchar_t* name = names.data() + first.size() + 1; *name != L'\0'; name += std::wcslen(name) + 1)
    paths.push_back(utf8FromWide(first + L"\\" + name));
  if (paths.empty()) paths.push_back(utf8FromWide(first));
  openPaths(paths);
}

void CollectionWindow::chooseNameList() {
  FileDialog picker(window_, collection::kNameListFilter, plainTitle(collection::kNameList.text), 32768,
                    OFN_FILEMUSTEXIST);
  if (!GetOpenFileNameW(&picker.dialog)) return;
  namesChosen_ = true;
  loadNames(utf8FromWide(picker.names.data()), false);
  namesChanged();
}

void CollectionWindow::loadNames(const std::string& path, bool quietWhenMissing) {
  SemanticNameList names;
  bool read = false;
  std::string problem;
  try {
    LoadSemanticNamesFrom(names, path);
    read = true;
  } catch (const EInOutError& failure) {
    read = names.count() > 0;
    if (!(quietWhenMissing && failure.code() == 2)) problem = errorBoxText(failure.what());
  } catch (const Failure& failure) {
    read = names.count() > 0;
    problem = errorBoxText(failure.what());
  }
  model_.setNameTable(NameTable(std::move(names), read, path));
  updateStatus();
  if (!problem.empty()) refuse(collection::kTitle, "Cannot read the name list \"" + path + "\". " + problem);
}

void CollectionWindow::namesChanged() {
  // Categories sort by their names, so a new list may reorder them.
  if (sort_) model_.sortBy(sort_->first, sort_->second);
  fillCategoryBox();
  updateChart();
  showRows();
}

// ---- the view

void CollectionWindow::fillCategoryBox() {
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
  if (found == 0 && chosen != 0) applyFilter();
}

void CollectionWindow::updateChart() {
  chart_->setEntries(collection::chartEntries(model_.categoryUsage(), model_.nameTable(), model_.converter()));
}

void CollectionWindow::applyFilter() {
  ViewFilter filter;
  const int length = GetWindowTextLengthW(filter_);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(filter_, text.data(), length + 1)));
  filter.nameText = utf8FromWide(text);
  const LRESULT selected = SendMessageW(category_, CB_GETCURSEL, 0, 0);
  const LRESULT number = selected > 0 ? SendMessageW(category_, CB_GETITEMDATA, selected, 0) : 0;
  if (number > 0) filter.categories.push_back(CategorySet().set(static_cast<std::size_t>(number)));
  filter.twinsOnly = SendMessageW(twinsOnly_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  model_.setFilter(std::move(filter));
  showRows();
}

void CollectionWindow::sortByColumn(int column) {
  const auto sorted = static_cast<Column>(column);
  const bool descending = sort_ && sort_->first == sorted && !sort_->second;
  sort_ = std::make_pair(sorted, descending);
  model_.sortBy(sorted, descending);
  showRows();
}

void CollectionWindow::showRows() {
  closeEditors();
  ListView_SetItemCountEx(list_, static_cast<int>(model_.rows().size()), 0);
  InvalidateRect(list_, nullptr, FALSE);
  updateStatus();
}

void CollectionWindow::updateStatus() {
  const std::wstring rows = wide(collection::rowCountText(model_.rows().size(), model_.patchCount()));
  SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(rows.c_str()));
  if (!model_.scanning()) {
    const std::wstring names = wide(collection::nameListText(model_.nameTable()));
    SendMessageW(status_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(names.c_str()));
  }
}

void CollectionWindow::updateTitle() {
  SetWindowTextW(window_, wide(collection::windowTitle(firstOpened_, model_.modified())).c_str());
}

void CollectionWindow::showProblems() {
  std::string text;
  for (const ScanFailure& failure : model_.failures()) text += failure.message + "\n";
  if (text.empty()) text = collection::kNoProblems;
  MessageBoxW(window_, wide(text).c_str(), widen(collection::kProblemsTitle).c_str(), MB_OK | MB_ICONWARNING);
}

// ---- edits

// An editor over the cell: Windows' list view starts no edit of a subitem,
// nor one on F2, by itself.
void CollectionWindow::startEdit(int row, Column column) {
  closeEditors();
  const auto& rows = model_.rows();
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return;
  editedPatch_ = rows[static_cast<std::size_t>(row)];
  ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list_, row, FALSE);
  RECT cell{};
  ListView_GetSubItemRect(list_, row, static_cast<int>(column), LVIR_BOUNDS, &cell);
  MapWindowPoints(list_, window_, reinterpret_cast<POINT*>(&cell), 2);
  if (column == Column::Name) {
    if (nameEditor_ == nullptr) {
      nameEditor_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 0, window_,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(control::kNameEditor)), instance_,
                                    nullptr);
      SendMessageW(nameEditor_, WM_SETFONT, reinterpret_cast<WPARAM>(nameFont_.get()), FALSE);
    }
    SetWindowTextW(nameEditor_, wide(model_.cellText(editedPatch_, Column::Name)).c_str());
    SetWindowPos(nameEditor_, HWND_TOP, cell.left, cell.top, std::max<LONG>(cell.right - cell.left, 100),
                 cell.bottom - cell.top + 4, SWP_SHOWWINDOW);
    SendMessageW(nameEditor_, EM_SETSEL, 0, -1);
    SetFocus(nameEditor_);
    return;
  }
  editedSlot_ = static_cast<unsigned>(static_cast<int>(column) - static_cast<int>(Column::Category1));
  if (categoryEditor_ == nullptr) {
    categoryEditor_ = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 0, 0, 0,
                                      window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control::kCategoryEditor)),
                                      instance_, nullptr);
    SendMessageW(categoryEditor_, WM_SETFONT, reinterpret_cast<WPARAM>(nameFont_.get()), FALSE);
  }
  SendMessageW(categoryEditor_, CB_RESETCONTENT, 0, 0);
  const unsigned current = model_.patch(editedPatch_).categories[editedSlot_];
  const unsigned last = std::max<unsigned>(static_cast<unsigned>(model_.nameTable().names().count()), current);
  for (unsigned number = 0; number <= std::min(last, 255u); ++number) {
    const std::wstring entry = wide(collection::categoryEntry(number, model_.nameTable(), model_.converter()));
    SendMessageW(categoryEditor_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  SendMessageW(categoryEditor_, CB_SETCURSEL, current, 0);
  SetWindowPos(categoryEditor_, HWND_TOP, cell.left, cell.top, std::max<LONG>(cell.right - cell.left, 160), 300,
               SWP_SHOWWINDOW);
  SetFocus(categoryEditor_);
  SendMessageW(categoryEditor_, CB_SHOWDROPDOWN, TRUE, 0);
}

void CollectionWindow::commitNameEdit() {
  if (committing_ || nameEditor_ == nullptr || !IsWindowVisible(nameEditor_)) return;
  committing_ = true;
  const int length = GetWindowTextLengthW(nameEditor_);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(nameEditor_, text.data(), length + 1)));
  ShowWindow(nameEditor_, SW_HIDE);
  SetFocus(list_);
  const std::string typed = utf8FromWide(text);
  if (typed != model_.cellText(editedPatch_, Column::Name)) {
    const std::string refusal = collection::nameRefusal(typed, model_.charset());
    if (!refusal.empty()) {
      refuse(collection::kTitle, refusal);
    } else {
      const std::string bytes = patchNameBytes(typed, model_.charset());
      PatchName name{};
      std::memcpy(name.data(), bytes.data(), name.size());
      model_.rename(editedPatch_, name);
      InvalidateRect(list_, nullptr, FALSE);
      updateTitle();
    }
  }
  committing_ = false;
}

void CollectionWindow::commitCategoryEdit() {
  const LRESULT chosen = SendMessageW(categoryEditor_, CB_GETCURSEL, 0, 0);
  ShowWindow(categoryEditor_, SW_HIDE);
  SetFocus(list_);
  if (chosen < 0 || static_cast<unsigned>(chosen) == model_.patch(editedPatch_).categories[editedSlot_]) return;
  model_.setCategory(editedPatch_, editedSlot_, static_cast<std::uint8_t>(chosen));
  InvalidateRect(list_, nullptr, FALSE);
  updateTitle();
}

void CollectionWindow::closeEditors() {
  if (nameEditor_ != nullptr && IsWindowVisible(nameEditor_)) {
    committing_ = true;  // a hidden editor gives up its focus; that is no commit
    ShowWindow(nameEditor_, SW_HIDE);
    committing_ = false;
  }
  if (categoryEditor_ != nullptr && IsWindowVisible(categoryEditor_)) ShowWindow(categoryEditor_, SW_HIDE);
}

void CollectionWindow::undoEdit() {
  if (model_.canUndo()) showPatch(model_.undo());
}

void CollectionWindow::redoEdit() {
  if (model_.canRedo()) showPatch(model_.redo());
}

void CollectionWindow::showPatch(std::size_t patch) {
  closeEditors();
  const auto& rows = model_.rows();
  const auto found = std::find(rows.begin(), rows.end(), static_cast<std::uint32_t>(patch));
  if (found != rows.end()) {
    const int row = static_cast<int>(found - rows.begin());
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list_, row, FALSE);
  }
  InvalidateRect(list_, nullptr, FALSE);
  updateTitle();
}

void CollectionWindow::saveChanges() {
  closeEditors();
  const SaveOutcome outcome = model_.save();
  for (const ScanFailure& refused : outcome.refused) refuse(collection::kSaveRefusedTitle, refused.message);
  InvalidateRect(list_, nullptr, FALSE);
  updateTitle();
}

void CollectionWindow::newLibraryFromSelection() {
  std::vector<std::uint32_t> patches;
  for (int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(list_, row, LVNI_SELECTED))
    patches.push_back(model_.rows()[static_cast<std::size_t>(row)]);
  if (patches.empty()) {
    refuse(collection::kNewLibraryTitle, std::string(collection::kNothingSelected));
    return;
  }
  FileDialog picker(window_, collection::kLibraryFilter, widen(collection::kNewLibraryTitle), 32768,
                    OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
  picker.dialog.lpstrDefExt = L"lib";
  if (!GetSaveFileNameW(&picker.dialog)) return;
  try {
    // The dialog has asked before an existing file is replaced.
    model_.writeLibrary(utf8FromWide(picker.names.data()), patches, true);
  } catch (const Failure& refusal) {
    refuse(collection::kNewLibraryTitle, refusal.what());
  }
}

void CollectionWindow::refuse(std::string_view title, const std::string& message) {
  MessageBoxW(window_, wide(message).c_str(), wide(title).c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace sonafex
