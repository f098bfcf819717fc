// sonafex-collection.exe driven by window messages from this test program, as
// the window tests drive sonafex.exe: its list view read across the process
// boundary, its boxes set, its commands sent, its message boxes answered, and
// the libraries' bytes read back. Runs under Wine on a virtual display.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "CollectionCommands.h"
#include "TestFiles.h"

namespace {

using namespace sonafex::testing;
namespace command = sonafex::collection::command;
namespace control = sonafex::collection::control;
namespace fs = std::filesystem;

constexpr DWORD kPatience = 20000;  // ms

bool waitFor(const std::function<bool()>& condition, DWORD patience = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::wstring textOf(HWND window) {
  wchar_t text[4096] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, kPatience, &copied);
  return std::wstring(text, copied);
}

// sonafex-collection.exe with arguments in a folder; killed if a test leaves it running.
class Collection {
 public:
  Collection(const fs::path& folder, const std::vector<std::wstring>& args) {
    std::wstring name(32768, L'\0');
    name.resize(GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
    std::wstring commandLine = L"\"" + (fs::path(name).parent_path() / L"sonafex-collection.exe").wstring() + L"\"";
    for (const std::wstring& arg : args) commandLine += L" \"" + arg + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process_))
      throw std::runtime_error("cannot start sonafex-collection.exe");
    waitFor([this] { return (window_ = topWindow(control::kWindowClass, nullptr)) != nullptr; });
    if (window_ == nullptr) throw std::runtime_error("no collection window");
    list_ = GetDlgItem(window_, control::kPatches);
  }
  ~Collection() {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, kPatience);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;

  HWND window() const { return window_; }
  HWND item(int id) const { return GetDlgItem(window_, id); }

  long long exitCode() const {
    if (WaitForSingleObject(process_.hProcess, kPatience) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  /// A shown top-level window of the program with that class (and caption).
  HWND topWindow(const wchar_t* className, const wchar_t* caption) const {
    struct Search {
      DWORD process;
      const wchar_t* className;
      const wchar_t* caption;
      HWND found;
    } search{process_.dwProcessId, className, caption, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(parameter);
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          wchar_t kind[256] = {};
          GetClassNameW(window, kind, 256);
          if (process != s.process || wcscmp(kind, s.className) != 0 || !IsWindowVisible(window)) return TRUE;
          if (s.caption != nullptr && textOf(window) != s.caption) return TRUE;
          s.found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  HWND waitForBox(const wchar_t* caption) const {
    HWND box = nullptr;
    waitFor([&] { return (box = topWindow(L"#32770", caption)) != nullptr; });
    return box;
  }

  int rowCount() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }
  bool waitForRows(int count) const {
    return waitFor([&] { return rowCount() == count; });
  }

  /// A cell's text, read through memory in the program's process: the list
  /// view writes into the buffer its LVITEMW points at.
  std::wstring cell(int row, int column) const {
    struct Remote {
      LVITEMW item;
      wchar_t text[512];
    };
    void* remote = VirtualAllocEx(process_.hProcess, nullptr, sizeof(Remote), MEM_COMMIT, PAGE_READWRITE);
    Remote local{};
    local.item.iSubItem = column;
    local.item.cchTextMax = 512;
    local.item.pszText = reinterpret_cast<Remote*>(remote)->text;
    WriteProcessMemory(process_.hProcess, remote, &local, sizeof local, nullptr);
    SendMessageW(list_, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote));
    ReadProcessMemory(process_.hProcess, remote, &local, sizeof local, nullptr);
    VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
    return local.text;
  }
  std::vector<std::wstring> column(int column) const {
    std::vector<std::wstring> cells;
    for (int row = 0; row < rowCount(); ++row) cells.push_back(cell(row, column));
    return cells;
  }

  std::vector<int> selectedRows() const {
    std::vector<int> rows;
    for (int row = -1; (row = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, row, LVNI_SELECTED))) >= 0;)
      rows.push_back(row);
    return rows;
  }
  /// The names of the selected rows, the list's own word on what is picked.
  std::vector<std::wstring> selectedNames() const {
    std::vector<std::wstring> names;
    for (const int row : selectedRows()) names.push_back(cell(row, 2));
    return names;
  }

  /// A part of the status bar, read through memory in the program's process.
  std::wstring statusText(int part) const {
    HWND status = item(control::kStatus);
    const auto length = LOWORD(SendMessageW(status, SB_GETTEXTLENGTHW, part, 0));
    void* remote = VirtualAllocEx(process_.hProcess, nullptr, (length + 1) * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE);
    SendMessageW(status, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(remote));
    std::wstring text(length, L'\0');
    ReadProcessMemory(process_.hProcess, remote, text.data(), length * sizeof(wchar_t), nullptr);
    VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
    return text;
  }

  /// The control with the keyboard focus in the program.
  HWND focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &info);
    return info.hwndFocus;
  }

  /// Gives a control of the program the keyboard focus, as a click would.
  bool focusOn(HWND control) const {
    SetForegroundWindow(window_);
    const DWORD mine = GetCurrentThreadId();
    const DWORD theirs = GetWindowThreadProcessId(window_, nullptr);
    AttachThreadInput(mine, theirs, TRUE);
    SetFocus(control);
    AttachThreadInput(mine, theirs, FALSE);
    return waitFor([&] { return focus() == control; }, 2000);
  }

  /// Presses a key with its modifiers as the keyboard does, into whatever has
  /// the focus in the foreground window (the program's, after focusOn()).
  static void press(WORD key, const std::vector<WORD>& modifiers = {}) {
    std::vector<INPUT> inputs;
    const auto add = [&](WORD vk, bool up) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = vk;
      input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      if (vk == VK_UP || vk == VK_DOWN || vk == VK_DELETE) input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
      inputs.push_back(input);
    };
    for (const WORD modifier : modifiers) add(modifier, false);
    add(key, false);
    add(key, true);
    for (const WORD modifier : modifiers) add(modifier, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  }

  /// The middle of a row of the list, or of an entry of the Libraries list,
  /// on the screen: read through memory in the program's process.
  POINT rowPoint(int row) const { return itemPoint(list_, LVM_GETITEMRECT, row, LVIR_LABEL); }
  POINT libraryPoint(int entry) const {
    // The system carries a list box's rectangle across processes itself.
    HWND libraries = item(control::kLibraries);
    RECT rect{};
    SendMessageW(libraries, LB_GETITEMRECT, entry, reinterpret_cast<LPARAM>(&rect));
    POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(libraries, &middle);
    return middle;
  }

  /// Drags with the left button from one point of the screen to another, as
  /// the mouse does, in steps the list view takes for a drag; keys held on
  /// the way (Shift, Ctrl) change what the drop does.
  void drag(POINT from, POINT to, const std::vector<WORD>& keys = {}) const {
    SetForegroundWindow(window_);
    std::vector<INPUT> inputs;
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const auto mouse = [&](POINT at, DWORD flags) {
      INPUT input{};
      input.type = INPUT_MOUSE;
      input.mi.dx = (at.x * 65536 + width / 2) / width;
      input.mi.dy = (at.y * 65536 + height / 2) / height;
      input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
      inputs.push_back(input);
    };
    const auto key = [&](WORD vk, bool up) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = vk;
      input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      inputs.push_back(input);
    };
    mouse(from, 0);
    mouse(from, MOUSEEVENTF_LEFTDOWN);
    for (int step = 1; step <= 8; ++step)
      mouse(POINT{from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8}, 0);
    for (const WORD vk : keys) key(vk, false);
    mouse(to, 0);
    mouse(to, MOUSEEVENTF_LEFTUP);
    for (const WORD vk : keys) key(vk, true);
    // One at a time: the list view's drag detection reads the moves as they come.
    for (INPUT& input : inputs) {
      SendInput(1, &input, sizeof input);
      Sleep(15);
    }
  }

  /// What the tooltip of a control would say with the pointer on a point of
  /// its client area. The control is told of the move as the mouse would,
  /// and the tooltip asked for its text: under Wine this program cannot
  /// move the pointer of another (SetCursorPos and SendInput leave it).
  std::wstring tooltipAt(HWND control, POINT at) const {
    SendMessageW(control, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    struct Remote {
      TTTOOLINFOW tool;
      wchar_t text[1024];
    };
    std::wstring found;
    std::vector<HWND> tips;
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
          wchar_t kind[64] = {};
          GetClassNameW(window, kind, 64);
          if (_wcsicmp(kind, TOOLTIPS_CLASSW) == 0) reinterpret_cast<std::vector<HWND>*>(parameter)->push_back(window);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&tips));
    for (HWND tip : tips) {
      DWORD process = 0;
      GetWindowThreadProcessId(tip, &process);
      if (process != process_.dwProcessId) continue;
      auto* remote = static_cast<Remote*>(VirtualAllocEx(process_.hProcess, nullptr, sizeof(Remote), MEM_COMMIT, PAGE_READWRITE));
      Remote local{};
      local.tool.cbSize = sizeof local.tool;
      local.tool.hwnd = control;
      local.tool.uId = reinterpret_cast<UINT_PTR>(control);
      local.tool.lpszText = remote->text;
      WriteProcessMemory(process_.hProcess, remote, &local, sizeof local, nullptr);
      SendMessageW(tip, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(remote));
      ReadProcessMemory(process_.hProcess, remote, &local, sizeof local, nullptr);
      VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
      local.text[1023] = L'\0';
      if (local.text[0] != L'\0') found = local.text;
    }
    return found;
  }

  /// Chooses an entry of the Libraries list as a click does.
  void chooseLibrary(int entry) const {
    HWND libraries = item(control::kLibraries);
    SendMessageW(libraries, LB_SETCURSEL, entry, 0);
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(control::kLibraries, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(libraries));
  }

  void selectRows(const std::vector<int>& rows) const {
    setState(-1, 0);
    for (int row : rows) setState(row, LVIS_SELECTED | LVIS_FOCUSED);
  }

  void send(int commandId) const { PostMessageW(window_, WM_COMMAND, commandId, 0); }

  /// Drops files on the window as the shell does, with the list in the
  /// program's own memory (an HDROP is a pointer to a DROPFILES block).
  /// DragFinish then hands GlobalFree a block no heap made; Wine ignores
  /// that, Windows should refuse it the same way (not tried on Windows).
  void drop(const std::vector<fs::path>& paths) const {
    std::wstring list;
    for (const fs::path& path : paths) list += path.wstring() + L'\0';
    list += L'\0';
    std::vector<char> block(sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* files = reinterpret_cast<DROPFILES*>(block.data());
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(block.data() + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    void* remote = VirtualAllocEx(process_.hProcess, nullptr, block.size(), MEM_COMMIT, PAGE_READWRITE);
    WriteProcessMemory(process_.hProcess, remote, block.data(), block.size(), nullptr);
    PostMessageW(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
  }

  /// Clicks a column's header, as the mouse does.
  void clickHeader(int column) const {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0));
    void* remote = VirtualAllocEx(process_.hProcess, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
    SendMessageW(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(remote));
    RECT rect{};
    ReadProcessMemory(process_.hProcess, remote, &rect, sizeof rect, nullptr);
    VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
    const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(header, WM_LBUTTONUP, 0, at);
  }

 private:
  POINT itemPoint(HWND control, UINT message, int at, LONG left) const {
    void* remote = VirtualAllocEx(process_.hProcess, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
    RECT rect{left, 0, 0, 0};
    WriteProcessMemory(process_.hProcess, remote, &rect, sizeof rect, nullptr);
    SendMessageW(control, message, at, reinterpret_cast<LPARAM>(remote));
    ReadProcessMemory(process_.hProcess, remote, &rect, sizeof rect, nullptr);
    VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
    POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(control, &middle);
    return middle;
  }

  void setState(int row, UINT state) const {
    void* remote = VirtualAllocEx(process_.hProcess, nullptr, sizeof(LVITEMW), MEM_COMMIT, PAGE_READWRITE);
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = state;
    WriteProcessMemory(process_.hProcess, remote, &item, sizeof item, nullptr);
    SendMessageW(list_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(remote));
    VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
  }

  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
  HWND list_ = nullptr;
};

// The text of a message box and a press of one of its buttons.
std::wstring answerBox(HWND box, int button) {
  std::wstring text;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t kind[64] = {};
    GetClassNameW(child, kind, 64);
    if (_wcsicmp(kind, L"Static") == 0 && !textOf(child).empty()) text = textOf(child);
  }
  PostMessageW(GetDlgItem(box, button), BM_CLICK, 0, 0);
  return text;
}

// Every entry of a list box (LB_GETTEXT is carried across processes).
std::vector<std::wstring> listBoxEntries(HWND box) {
  std::vector<std::wstring> entries;
  const auto count = SendMessageW(box, LB_GETCOUNT, 0, 0);
  for (LRESULT at = 0; at < count; ++at) {
    std::wstring text(static_cast<std::size_t>(SendMessageW(box, LB_GETTEXTLEN, at, 0)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(SendMessageW(box, LB_GETTEXT, at, reinterpret_cast<LPARAM>(text.data()))));
    entries.push_back(text);
  }
  return entries;
}

constexpr int kNameColumn = 2;
constexpr int kCategory1Column = 3;

// Renames a row's patch in the editor F2 opens, as typed and taken with Enter.
bool renameRow(const Collection& program, int row, const wchar_t* name) {
  program.selectRows({row});
  program.send(command::kRename);
  HWND editor = nullptr;
  if (!waitFor([&] { return (editor = program.item(control::kNameEditor)) != nullptr && IsWindowVisible(editor); }))
    return false;
  SendMessageW(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name));
  PostMessageW(editor, WM_KEYDOWN, VK_RETURN, 0);
  return waitFor([&] { return !IsWindowVisible(editor) && program.cell(row, kNameColumn).starts_with(name); });
}

// Two libraries: b.lib's "Twin A" has the sound of a.lib's "Bass One".
class CollectionWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder_ / "set");
    writeFile(folder_ / "set" / "d20sem.hru", "Bass\r\nPad\r\nLead\r\n");
    writeFile(folder_ / "set" / "a.lib", libraryRecord("Bass One", {1}, 'a') + libraryRecord("Pad Two", {2}, 'b') +
                                             libraryRecord("Lead Three", {3, 1}, 'c'));
    writeFile(folder_ / "set" / "b.lib", libraryRecord("Twin A", {2}, 'a') + libraryRecord("Other", {0}, 'd'));
  }
  ScratchFolder folder_;
};

TEST_F(CollectionWindowTest, OpensByArgumentAndShowsEveryPatch) {
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(5));
  EXPECT_EQ(textOf(program.window()), L"Sonafex Collection - set");
  EXPECT_EQ(program.column(0), (std::vector<std::wstring>{L"a.lib", L"a.lib", L"a.lib", L"b.lib", L"b.lib"}));
  EXPECT_EQ(program.column(kNameColumn),
            (std::vector<std::wstring>{L"Bass One  ", L"Pad Two   ", L"Lead Three", L"Twin A    ", L"Other     "}));
  EXPECT_EQ(program.cell(2, kCategory1Column), L"Lead");
  EXPECT_EQ(textOf(program.item(control::kPatches)), L"Patches");
  EXPECT_EQ(textOf(program.item(control::kChart)), L"Category chart");
  EXPECT_EQ(textOf(program.item(control::kTwinsOnly)), L"&Twins only");
}

// Open with in Explorer starts the program as the installer registers it,
// "sonafex-collection.exe" "%1": one quoted full path, of a floppy image or,
// typed by hand, of a library.
TEST_F(CollectionWindowTest, OpensADiskImageOrALibraryNamedByItsFullPath) {
  fs::copy(fs::path(SONAFEX_DEMO_COLLECTION) / "disks" / "floppy-7.msa", folder_ / "floppy 7.msa");
  {
    Collection program(folder_.path(), {(folder_ / "floppy 7.msa").wstring()});
    ASSERT_TRUE(program.waitForRows(5));
    EXPECT_EQ(textOf(program.window()), L"Sonafex Collection - floppy 7.msa");
    EXPECT_EQ(program.cell(0, kNameColumn).substr(0, 9), L"DISK BASS");
    EXPECT_EQ(program.cell(4, kNameColumn).substr(0, 3), L"ZAP");
  }
  Collection program(folder_.path(), {(folder_ / "set" / "b.lib").wstring()});
  ASSERT_TRUE(program.waitForRows(2));
  EXPECT_EQ(textOf(program.window()), L"Sonafex Collection - b.lib");
  EXPECT_EQ(program.column(kNameColumn), (std::vector<std::wstring>{L"Twin A    ", L"Other     "}));
}

TEST_F(CollectionWindowTest, OpensDroppedFilesAndFolders) {
  fs::create_directory(folder_ / "more");
  writeFile(folder_ / "more" / "c.lib", libraryRecord("Dropped", {1}));
  Collection program(folder_.path(), {});
  EXPECT_EQ(program.rowCount(), 0);
  program.drop({folder_ / "set" / "b.lib", folder_ / "more"});
  ASSERT_TRUE(program.waitForRows(3));
  EXPECT_EQ(program.column(kNameColumn), (std::vector<std::wstring>{L"Twin A    ", L"Other     ", L"Dropped   "}));
}

TEST_F(CollectionWindowTest, FilterCategoryTwinsAndSortNarrowAndOrderTheRows) {
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(5));
  SendMessageW(program.item(control::kFilter), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"o"));
  EXPECT_TRUE(program.waitForRows(3));  // "Bass One", "Pad Two", "Other", in any letter case
  SendMessageW(program.item(control::kFilter), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  ASSERT_TRUE(program.waitForRows(5));

  // The box offers "All categories" and each number in use: 1 Bass, 2 Pad, 3 Lead.
  HWND category = program.item(control::kCategory);
  ASSERT_EQ(SendMessageW(category, CB_GETCOUNT, 0, 0), 4);
  SendMessageW(category, CB_SETCURSEL, 1, 0);
  SendMessageW(program.window(), WM_COMMAND, MAKEWPARAM(control::kCategory, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(category));
  EXPECT_EQ(program.column(kNameColumn), (std::vector<std::wstring>{L"Bass One  ", L"Lead Three"}));
  SendMessageW(category, CB_SETCURSEL, 0, 0);
  SendMessageW(program.window(), WM_COMMAND, MAKEWPARAM(control::kCategory, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(category));

  SendMessageW(program.item(control::kTwinsOnly), BM_CLICK, 0, 0);
  EXPECT_EQ(program.column(kNameColumn), (std::vector<std::wstring>{L"Bass One  ", L"Twin A    "}));
  SendMessageW(program.item(control::kTwinsOnly), BM_CLICK, 0, 0);
  ASSERT_TRUE(program.waitForRows(5));

  program.clickHeader(kNameColumn);
  EXPECT_EQ(program.column(kNameColumn), (std::vector<std::wstring>{L"Bass One  ", L"Lead Three", L"Other     ",
                                                                     L"Pad Two   ", L"Twin A    "}));
  program.clickHeader(kNameColumn);  // again: reversed
  EXPECT_EQ(program.cell(0, kNameColumn), L"Twin A    ");
}

TEST_F(CollectionWindowTest, ARenameInTheEditorIsSavedUndoneAndAskedAboutOnClose) {
  const std::string original = readFile(folder_ / "set" / "a.lib");
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(5));
  program.selectRows({1});
  program.send(command::kRename);
  HWND editor = program.item(control::kNameEditor);
  ASSERT_TRUE(waitFor([&] { return (editor = program.item(control::kNameEditor)) != nullptr && IsWindowVisible(editor); }));
  EXPECT_EQ(textOf(editor), L"Pad Two");  // without the blanks that pad it
  SendMessageW(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Warm Pad"));
  PostMessageW(editor, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(waitFor([&] { return program.cell(1, kNameColumn) == L"Warm Pad  "; }));
  EXPECT_EQ(textOf(program.window()), L"Sonafex Collection - set*");

  // Undo puts the name back; redo makes it again, and the save writes it.
  program.send(command::kUndo);
  EXPECT_TRUE(waitFor([&] { return program.cell(1, kNameColumn) == L"Pad Two   "; }));
  program.send(command::kRedo);
  EXPECT_TRUE(waitFor([&] { return program.cell(1, kNameColumn) == L"Warm Pad  "; }));
  program.send(command::kSave);
  EXPECT_TRUE(waitFor([&] { return textOf(program.window()) == L"Sonafex Collection - set"; }));
  std::string expected = original;
  expected.replace(256, 10, "Warm Pad  ");
  EXPECT_EQ(readFile(folder_ / "set" / "a.lib"), expected);
  EXPECT_EQ(readFile(folder_ / "set" / "a.lib.bak"), original);

  // An unsaved edit: closing asks, Cancel keeps the window, No discards it.
  program.selectRows({0});
  program.send(command::kRename);
  ASSERT_TRUE(waitFor([&] { return IsWindowVisible(editor); }));
  SendMessageW(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Lost"));
  PostMessageW(editor, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(waitFor([&] { return textOf(program.window()) == L"Sonafex Collection - set*"; }));
  PostMessageW(program.window(), WM_CLOSE, 0, 0);
  HWND question = program.waitForBox(L"Sonafex Collection");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(answerBox(question, IDCANCEL),
            L"Save the changes before closing?\n\nYour changes are lost if you don't save them.");
  ASSERT_TRUE(waitFor([&] { return program.topWindow(L"#32770", nullptr) == nullptr; }));
  EXPECT_TRUE(IsWindow(program.window()));
  PostMessageW(program.window(), WM_CLOSE, 0, 0);
  answerBox(program.waitForBox(L"Sonafex Collection"), IDNO);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(readFile(folder_ / "set" / "a.lib"), expected);
}

TEST_F(CollectionWindowTest, ASaveWithARefusalSaysInOneBoxWhatWasSavedAndWhatNot) {
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(5));
  ASSERT_TRUE(renameRow(program, 0, L"Saved"));
  ASSERT_TRUE(renameRow(program, 3, L"Kept"));
  const std::string before = readFile(folder_ / "set" / "b.lib");
  SetFileAttributesW((folder_ / "set" / "b.lib").c_str(), FILE_ATTRIBUTE_READONLY);
  program.send(command::kSave);
  HWND box = program.waitForBox(L"Sonafex Collection");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(answerBox(box, IDOK), L"Saved:\nset\\a.lib\n\nNot saved, the changes are kept:\nCannot save \"" +
                                      (folder_ / "set" / "b.lib").wstring() + L"\". The file is read-only.");
  // The old way put up one box per library: the next would show at once.
  ASSERT_TRUE(waitFor([&] { return !IsWindow(box); }));
  EXPECT_FALSE(waitFor([&] { return program.topWindow(L"#32770", L"Not saved") != nullptr; }, 500));
  EXPECT_EQ(readFile(folder_ / "set" / "b.lib"), before);
  EXPECT_EQ(readFile(folder_ / "set" / "a.lib").substr(0, 10), "Saved     ");
  EXPECT_EQ(textOf(program.window()), L"Sonafex Collection - set*");
  SetFileAttributesW((folder_ / "set" / "b.lib").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(CollectionWindowTest, ANewLibraryHoldsTheSelectedPatchesInListOrder) {
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(5));
  program.selectRows({3, 0});
  program.send(command::kNewLibrary);
  HWND dialog = program.waitForBox(L"New Library from Selection");
  ASSERT_NE(dialog, nullptr);
  HWND field = GetDlgItem(dialog, 0x47c);
  if (field == nullptr) field = GetDlgItem(dialog, 0x480);
  const std::wstring target = (folder_ / "picked.lib").wstring();
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(waitFor([&] { return fs::exists(folder_ / "picked.lib"); }));
  EXPECT_EQ(readFile(folder_ / "picked.lib"),
            libraryRecord("Bass One", {1}, 'a') + libraryRecord("Twin A", {2}, 'a'));
}

// New Library on Disk makes a blank disk for the selected patches; the
// library joins the list, its rows are edited and saved like any other, and
// a window opened afterwards reads them back from the disk. (The bytes on the
// disk are judged by the real tools in the Linux build's tests.)
TEST_F(CollectionWindowTest, NewLibraryOnDiskMakesADiskWhoseRowsAreEditedAndSaved) {
  const fs::path image = folder_ / "set" / "gig.st";
  {
    Collection program(folder_.path(), {L"set"});
    ASSERT_TRUE(program.waitForRows(5));
    program.selectRows({3, 0});
    program.send(command::kNewLibraryOnDisk);
    HWND dialog = program.waitForBox(L"New Library on Disk");
    ASSERT_NE(dialog, nullptr);
    HWND field = GetDlgItem(dialog, 0x47c);
    if (field == nullptr) field = GetDlgItem(dialog, 0x480);
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(image.wstring().c_str()));
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    HWND ask = program.waitForBox(L"Name on the Disk");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(textOf(GetDlgItem(ask, control::kDiskName)), L"NEW.LIB");
    // A name the Atari takes not: the box again, the name kept, the reason
    // above the prompt, and no disk made.
    SendMessageW(GetDlgItem(ask, control::kDiskName), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"gig set.lib"));
    PostMessageW(GetDlgItem(ask, IDOK), BM_CLICK, 0, 0);
    HWND again = nullptr;
    ASSERT_TRUE(waitFor([&] {
      again = program.topWindow(L"#32770", L"Name on the Disk");
      return again != nullptr && again != ask;
    }));
    EXPECT_EQ(textOf(GetDlgItem(again, control::kDiskName)), L"gig set.lib");
    EXPECT_TRUE(textOf(GetDlgItem(again, control::kDiskNamePrompt))
                    .starts_with(L"\"gig set.lib\" cannot be a name on an Atari disk: a disk name is 1 to 8 letters"));
    EXPECT_TRUE(textOf(GetDlgItem(again, control::kDiskNamePrompt))
                    .ends_with(L"\n\nName of the new library on the disk: eight letters or digits, a dot and three "
                               L"more, such as NEW.LIB; on a hard disk, its drive and folder first, such as "
                               L"C/SOUNDS/NEW.LIB. A floppy image that does not exist yet is made as a blank "
                               L"720 KB disk."));
    EXPECT_FALSE(fs::exists(image));
    SendMessageW(GetDlgItem(again, control::kDiskName), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"gig.lib"));
    PostMessageW(GetDlgItem(again, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(waitFor([&] { return fs::exists(image); }));
    EXPECT_EQ(fs::file_size(image), 737280u);
    // A disk that was never there has no backup of itself.
    EXPECT_FALSE(fs::exists(folder_ / "set" / "gig.st.bak"));
    ASSERT_TRUE(program.waitForRows(7));
    // Still said once the new library has been read into the list.
    const std::wstring told = program.statusText(1);
    EXPECT_TRUE(told.starts_with(L"New library written: ") && told.ends_with(L"gig.st\\GIG.LIB")) << told;
    EXPECT_EQ(listBoxEntries(program.item(control::kLibraries)),
              (std::vector<std::wstring>{L"All libraries", L"a.lib (3 patches)", L"b.lib (2 patches)",
                                         L"gig.st\\GIG.LIB (2 patches)"}));
    EXPECT_EQ(program.cell(5, kNameColumn), L"Bass One  ");
    EXPECT_EQ(program.cell(6, kNameColumn), L"Twin A    ");

    program.selectRows({6});
    program.send(command::kRename);
    HWND editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = program.item(control::kNameEditor)) != nullptr && IsWindowVisible(editor); }));
    SendMessageW(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Opener"));
    PostMessageW(editor, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(waitFor([&] { return textOf(program.window()) == L"Sonafex Collection - set*"; }));
    program.send(command::kSave);
    EXPECT_TRUE(waitFor([&] { return textOf(program.window()) == L"Sonafex Collection - set"; }));
    EXPECT_EQ(program.statusText(1), L"Saved gig.st.");
    EXPECT_TRUE(fs::exists(folder_ / "set" / "gig.st.bak"));
  }
  Collection again(folder_.path(), {L"set"});
  ASSERT_TRUE(again.waitForRows(7));
  EXPECT_EQ(again.cell(5, kNameColumn), L"Bass One  ");
  EXPECT_EQ(again.cell(6, kNameColumn), L"Opener    ");
}

// The list view keeps its selection by row number; the window keeps it on
// the patches, so a key acts on what the user picked whatever moved since.
TEST_F(CollectionWindowTest, TheSelectionStaysOnThePickedPatchesAcrossSortFilterAndLibrary) {
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(5));
  program.selectRows({1, 3});  // "Pad Two", "Twin A"
  program.clickHeader(kNameColumn);
  EXPECT_EQ(program.selectedRows(), (std::vector<int>{3, 4}));
  EXPECT_EQ(program.selectedNames(), (std::vector<std::wstring>{L"Pad Two   ", L"Twin A    "}));

  SendMessageW(program.item(control::kFilter), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"t"));
  ASSERT_TRUE(program.waitForRows(4));  // "Lead Three", "Other", "Pad Two", "Twin A"
  EXPECT_EQ(program.selectedNames(), (std::vector<std::wstring>{L"Pad Two   ", L"Twin A    "}));
  program.chooseLibrary(1);  // a.lib: its bank, in patch order
  EXPECT_EQ(program.column(kNameColumn), (std::vector<std::wstring>{L"Pad Two   ", L"Lead Three"}));
  EXPECT_EQ(program.selectedNames(), (std::vector<std::wstring>{L"Pad Two   "}));

  // A patch filtered out is no longer picked: nothing of it reaches a new library.
  SendMessageW(program.item(control::kFilter), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"lead"));
  ASSERT_TRUE(program.waitForRows(1));
  EXPECT_TRUE(program.selectedRows().empty());
  program.send(command::kNewLibrary);
  HWND box = program.waitForBox(L"Sonafex Collection");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(answerBox(box, IDOK), L"Select the patches for the new library first.");
}

TEST_F(CollectionWindowTest, TheLibrariesListShowsEachLibraryAndChoosingOneShowsItsBank) {
  fs::create_directory(folder_ / "set" / "live");
  writeFile(folder_ / "set" / "live" / "gig.lib", libraryRecord("Gig", {}));
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(6));
  HWND libraries = program.item(control::kLibraries);
  EXPECT_EQ(listBoxEntries(libraries),
            (std::vector<std::wstring>{L"All libraries", L"a.lib (3 patches)", L"b.lib (2 patches)",
                                       L"live\\gig.lib (1 patch)"}));
  EXPECT_EQ(textOf(libraries), L"Libraries");
  EXPECT_EQ(textOf(GetWindow(libraries, GW_HWNDPREV)), L"&Libraries:");

  // Sorted by name, then b.lib chosen: its patches alone, in patch order.
  program.clickHeader(kNameColumn);
  program.chooseLibrary(2);
  EXPECT_EQ(program.column(kNameColumn), (std::vector<std::wstring>{L"Twin A    ", L"Other     "}));
  EXPECT_EQ(program.cell(0, 1), L"1");
  // The filter and Twins only apply on top.
  SendMessageW(program.item(control::kTwinsOnly), BM_CLICK, 0, 0);
  EXPECT_EQ(program.column(kNameColumn), (std::vector<std::wstring>{L"Twin A    "}));
  SendMessageW(program.item(control::kTwinsOnly), BM_CLICK, 0, 0);
  program.chooseLibrary(0);
  EXPECT_TRUE(program.waitForRows(6));
}

// 300 libraries in one folder whose name alone is wider than the list: each
// entry and each Library cell loses the middle of the folder part, never the
// file name, and the pointer on an entry shows its whole path.
TEST_F(CollectionWindowTest, ThreeHundredLibrariesInALongFolderReadAsThreeHundredNames) {
  const std::wstring folder = L"bank00 of the studio's sounds as they were kept on the shelf in ninety-one";
  fs::create_directories(folder_ / "many" / folder);
  std::vector<std::wstring> files;
  for (int k = 0; k < 300; ++k) {
    wchar_t file[16] = {};
    swprintf(file, 16, L"lib%03d.lib", k);
    files.push_back(file);
    writeFile(folder_ / "many" / folder / file, libraryRecord("Patch", {1}));
  }
  Collection program(folder_.path(), {L"many"});
  ASSERT_TRUE(program.waitForRows(300));
  HWND libraries = program.item(control::kLibraries);
  const std::vector<std::wstring> entries = listBoxEntries(libraries);
  ASSERT_EQ(entries.size(), 301u);
  EXPECT_EQ(std::set<std::wstring>(entries.begin(), entries.end()).size(), 301u);
  for (int k = 0; k < 300; ++k) {
    const std::wstring& entry = entries[static_cast<std::size_t>(k) + 1];
    EXPECT_TRUE(entry.ends_with(L"\\" + files[static_cast<std::size_t>(k)] + L" (1 patch)")) << entry;
    EXPECT_NE(entry.find(L"\u2026"), std::wstring::npos) << entry;  // cut, not scrolled
  }
  EXPECT_EQ(GetWindowLongPtrW(libraries, GWL_STYLE) & WS_HSCROLL, 0);

  std::vector<std::wstring> cells = program.column(0);
  EXPECT_EQ(std::set<std::wstring>(cells.begin(), cells.end()).size(), 300u);
  std::sort(cells.begin(), cells.end(), [](const std::wstring& a, const std::wstring& b) {
    return a.substr(a.size() - 10) < b.substr(b.size() - 10);
  });
  for (int k = 0; k < 300; ++k) {
    const std::wstring& cell = cells[static_cast<std::size_t>(k)];
    EXPECT_TRUE(cell.ends_with(L"\\" + files[static_cast<std::size_t>(k)])) << cell;
    EXPECT_NE(cell.find(L"\u2026"), std::wstring::npos) << cell;
  }

  // The pointer on an entry: a tooltip with the library's whole path; on
  // "All libraries", none.
  RECT entry{};
  SendMessageW(libraries, LB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&entry));
  EXPECT_EQ(program.tooltipAt(libraries, POINT{entry.left + 4, (entry.top + entry.bottom) / 2}),
            L"many\\" + folder + L"\\" + files[4]);
  SendMessageW(libraries, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&entry));
  EXPECT_EQ(program.tooltipAt(libraries, POINT{entry.left + 4, (entry.top + entry.bottom) / 2}), L"");
}

TEST_F(CollectionWindowTest, TheKeyboardStartsInTheFilterAndUndoWaitsForAnEdit) {
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(5));
  EXPECT_TRUE(waitFor([&] { return program.focus() == program.item(control::kFilter); }));
  // Windows reads another program's menu by its handle; Wine keeps menus in
  // the program that made them and answers -1 here, so there it is skipped.
  HMENU menu = GetMenu(program.window());
  if (GetMenuState(menu, command::kUndo, MF_BYCOMMAND) == static_cast<UINT>(-1))
    GTEST_SKIP() << "menus cannot be read from another process here";
  const auto greyed = [&](int id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
  EXPECT_TRUE(greyed(command::kUndo));
  EXPECT_TRUE(greyed(command::kRedo));
  EXPECT_TRUE(greyed(command::kSave));
  ASSERT_TRUE(renameRow(program, 0, L"Edited"));
  EXPECT_FALSE(greyed(command::kUndo));
  EXPECT_FALSE(greyed(command::kSave));
  EXPECT_TRUE(greyed(command::kRedo));
}

TEST_F(CollectionWindowTest, TheNameEditorRefusesAnEleventhByteAsItIsTypedAndSaysWhy) {
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(5));
  program.selectRows({1});
  program.send(command::kRename);
  HWND editor = nullptr;
  ASSERT_TRUE(waitFor([&] { return (editor = program.item(control::kNameEditor)) != nullptr && IsWindowVisible(editor); }));
  PostMessageW(editor, EM_SETSEL, 7, 7);
  for (const wchar_t typed : std::wstring(L"ABCD")) PostMessageW(editor, WM_CHAR, typed, 0);
  const std::wstring why = L"the name is 11 characters long; a patch name holds at most 10";
  EXPECT_TRUE(waitFor([&] { return program.statusText(1) == why; }));
  EXPECT_EQ(textOf(editor), L"Pad TwoABC");
  PostMessageW(editor, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(waitFor([&] { return program.cell(1, kNameColumn) == L"Pad TwoABC"; }));
}

// F2 edits the current cell; Right moves it from the name to the first category.
// What is typed picks the category typed, keys pressed as a user does.
TEST_F(CollectionWindowTest, F2OnACategoryCellTakesTheCategoryTypedAndTheCategoryBoxFollowsTheEdit) {
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(5));
  HWND category = program.item(control::kCategory);
  ASSERT_EQ(SendMessageW(category, CB_GETCOUNT, 0, 0), 4);  // all, Bass, Pad, Lead
  const auto typeInto = [&](int row, const std::wstring& keys, WORD last) {
    program.selectRows({row});
    ASSERT_TRUE(program.focusOn(program.item(control::kPatches)));
    Collection::press(VK_F2);
    HWND editor = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (editor = program.item(control::kCategoryEditor)) != nullptr && IsWindowVisible(editor); }));
    ASSERT_TRUE(waitFor([&] { return program.focus() == editor; }));
    for (const wchar_t key : keys) Collection::press(static_cast<WORD>(VkKeyScanW(key) & 0xFF));
    Collection::press(last);
  };
  // "Lead Three": Lead, Bass. The editor opens on the slot's entry, all of it
  // selected; "2" replaces it and picks Pad, Escape keeps Lead.
  program.selectRows({2});
  ASSERT_TRUE(program.focusOn(program.item(control::kPatches)));
  Collection::press(VK_RIGHT);
  typeInto(2, L"2", VK_ESCAPE);
  ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(program.item(control::kCategoryEditor)); }));
  EXPECT_EQ(program.cell(2, kCategory1Column), L"Lead");
  // Two digits make one number: the second one is no key for the table.
  typeInto(2, L"61", VK_RETURN);
  EXPECT_TRUE(waitFor([&] { return program.cell(2, kCategory1Column) == L"?61"; }));
  EXPECT_EQ(program.selectedRows(), std::vector<int>{2});
  // The start of a name in any letter case.
  typeInto(2, L"pa", VK_RETURN);
  EXPECT_TRUE(waitFor([&] { return program.cell(2, kCategory1Column) == L"Pad"; }));
  // A number past the list is a message and no category.
  typeInto(2, L"300", VK_RETURN);
  EXPECT_TRUE(waitFor(
      [&] { return program.statusText(1) == L"There is no category 300: the numbers go from 0 to 255."; }));
  EXPECT_TRUE(IsWindowVisible(program.item(control::kCategoryEditor)));
  Collection::press(VK_ESCAPE);
  ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(program.item(control::kCategoryEditor)); }));
  EXPECT_EQ(program.cell(2, kCategory1Column), L"Pad");
  // Lead is held by no patch now; Pad by two.
  EXPECT_TRUE(waitFor([&] { return SendMessageW(category, CB_GETCOUNT, 0, 0) == 3; }));
}

TEST_F(CollectionWindowTest, DamagedLibrariesAreListedInAProblemsWindowThatCanBeResized) {
  writeFile(folder_ / "set" / "short.lib", libraryRecord("Whole", {1}) + "part");
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(6));
  // The check runs beside the window; the status bar says when it found something.
  ASSERT_TRUE(waitFor([&] { return program.statusText(2) == L"1 problem"; }));
  program.send(command::kShowProblems);
  HWND problems = nullptr;
  ASSERT_TRUE(waitFor([&] { return (problems = program.topWindow(control::kProblemsClass, L"Problems")) != nullptr; }));
  EXPECT_TRUE(GetWindowLongW(problems, GWL_STYLE) & WS_THICKFRAME);
  const std::vector<std::wstring> lines = listBoxEntries(GetDlgItem(problems, control::kProblemList));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].find(L"short.lib: the 4 bytes after the last whole record are ignored") != std::wstring::npos)
      << lines[0];
}

// One arranging step: rows selected, then a key (or a command with no key).
struct Step {
  std::vector<int> rows;
  WORD key;
  std::vector<WORD> modifiers;
  int command = 0;  ///< sent instead of the key when set
};

struct ArrangeCase {
  const char* name;
  std::vector<Step> steps;
  std::string a;  ///< a.lib afterwards: records by their fixture names
  std::string b;
};

class ArrangingKeys : public CollectionWindowTest, public ::testing::WithParamInterface<ArrangeCase> {};

// a.lib: Bass One, Pad Two, Lead Three; b.lib: Twin A, Other (rows 0 to 4).
const std::string kBass = libraryRecord("Bass One", {1}, 'a');
const std::string kPad = libraryRecord("Pad Two", {2}, 'b');
const std::string kLead = libraryRecord("Lead Three", {3, 1}, 'c');
const std::string kTwin = libraryRecord("Twin A", {2}, 'a');
const std::string kOther = libraryRecord("Other", {0}, 'd');

TEST_P(ArrangingKeys, LeaveTheseBytesAfterCtrlSAndTheOriginalsInBak) {
  const ArrangeCase& arranging = GetParam();
  const std::string a = readFile(folder_ / "set" / "a.lib");
  const std::string b = readFile(folder_ / "set" / "b.lib");
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(5));
  for (const Step& step : arranging.steps) {
    program.selectRows(step.rows);
    // A key arrives when the program gets to it: each step waits for its
    // mark on the rows, the title or the clipboard.
    const auto state = [&] {
      std::wstring now = textOf(program.window()) + std::to_wstring(GetClipboardSequenceNumber());
      for (const std::wstring& name : program.column(kNameColumn)) now += L"|" + name;
      return now;
    };
    const std::wstring before = state();
    if (step.command != 0) {
      program.send(step.command);
    } else {
      ASSERT_TRUE(program.focusOn(program.item(control::kPatches)));
      Collection::press(step.key, step.modifiers);
    }
    ASSERT_TRUE(waitFor([&] { return state() != before; }));
  }
  ASSERT_TRUE(program.focusOn(program.item(control::kPatches)));
  Collection::press('S', {VK_CONTROL});
  ASSERT_TRUE(waitFor([&] { return textOf(program.window()) == L"Sonafex Collection - set"; }));
  EXPECT_EQ(readFile(folder_ / "set" / "a.lib"), arranging.a);
  EXPECT_EQ(readFile(folder_ / "set" / "b.lib"), arranging.b);
  for (const auto& [name, original, now] : {std::tuple{"a.lib", a, arranging.a}, std::tuple{"b.lib", b, arranging.b}}) {
    const fs::path backup = folder_ / "set" / (std::string(name) + ".bak");
    if (now == original)
      EXPECT_FALSE(fs::exists(backup)) << name;
    else
      EXPECT_EQ(readFile(backup), original) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EditMenu, ArrangingKeys,
    ::testing::Values(
        ArrangeCase{"Delete", {{{1}, VK_DELETE, {}}}, kBass + kLead, kTwin + kOther},
        ArrangeCase{"MoveUp", {{{2}, VK_UP, {VK_MENU}}}, kBass + kLead + kPad, kTwin + kOther},
        ArrangeCase{"MoveDown", {{{0}, VK_DOWN, {VK_MENU}}}, kPad + kBass + kLead, kTwin + kOther},
        ArrangeCase{"CopyThenPasteInFront",
                    {{{3}, 'C', {VK_CONTROL}}, {{1}, 'V', {VK_CONTROL}}},
                    kBass + kTwin + kPad + kLead,
                    kTwin + kOther},
        // After the cut the rows are Pad, Lead, Twin A, Other.
        ArrangeCase{"CutThenPasteIntoAnother",
                    {{{0}, 'X', {VK_CONTROL}}, {{3}, 'V', {VK_CONTROL}}},
                    kPad + kLead,
                    kTwin + kBass + kOther},
        ArrangeCase{"PasteAtEndTakesBothInPatchOrder",
                    {{{1, 0}, 'C', {VK_CONTROL}}, {{3}, 'V', {VK_CONTROL, VK_SHIFT}}},
                    kBass + kPad + kLead,
                    kTwin + kOther + kBass + kPad},
        ArrangeCase{"PasteOverReplaces",
                    {{{3}, 'C', {VK_CONTROL}}, {{1}, 0, {}, command::kPasteOver}},
                    kBass + kTwin + kLead,
                    kTwin + kOther}),
    [](const ::testing::TestParamInfo<ArrangeCase>& info) { return std::string(info.param.name); });

// Alt and a label's underlined letter reach its control; F2 selects the whole
// name; Alt+Up on a sorted table goes back to patch order, where the move is seen.
TEST_F(CollectionWindowTest, TheKeyboardReachesTheControlsAndMovesAreSeen) {
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(5));
  ASSERT_TRUE(program.focusOn(program.item(control::kPatches)));
  Collection::press('L', {VK_MENU});
  EXPECT_TRUE(waitFor([&] { return program.focus() == program.item(control::kLibraries); }));
  Collection::press('I', {VK_MENU});
  EXPECT_TRUE(waitFor([&] { return program.focus() == program.item(control::kFilter); }));

  ASSERT_TRUE(program.focusOn(program.item(control::kPatches)));
  program.selectRows({1});
  Collection::press(VK_F2);
  HWND editor = nullptr;
  ASSERT_TRUE(waitFor([&] { return (editor = program.item(control::kNameEditor)) != nullptr && IsWindowVisible(editor); }));
  ASSERT_TRUE(waitFor([&] { return program.focus() == editor; }));
  DWORD from = 1;
  DWORD to = 0;
  SendMessageW(editor, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 7u);  // "Pad Two", the blanks after it no part of it
  Collection::press(VK_ESCAPE);
  ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(editor); }));

  program.chooseLibrary(1);  // a.lib: Bass One, Pad Two, Lead Three
  ASSERT_TRUE(program.waitForRows(3));
  program.clickHeader(kNameColumn);
  ASSERT_EQ(program.column(kNameColumn), (std::vector<std::wstring>{L"Bass One  ", L"Lead Three", L"Pad Two   "}));
  program.selectRows({2});  // Pad Two
  ASSERT_TRUE(program.focusOn(program.item(control::kPatches)));
  Collection::press(VK_UP, {VK_MENU});
  EXPECT_TRUE(waitFor([&] {
    return program.column(kNameColumn) == std::vector<std::wstring>{L"Pad Two   ", L"Bass One  ", L"Lead Three"};
  }));
  EXPECT_EQ(program.selectedNames(), std::vector<std::wstring>{L"Pad Two   "});
}

// The count of rows follows a delete and a paste at once; a refusal is a
// whole sentence in a box titled with the window's name.
TEST_F(CollectionWindowTest, CountsFollowTheEditsAndPasteOverPastTheEndSaysWhatToDo) {
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(5));
  program.chooseLibrary(1);  // a.lib: Bass One, Pad Two, Lead Three
  ASSERT_TRUE(program.waitForRows(3));
  EXPECT_EQ(program.statusText(0), L"3 of 5 patches");
  program.selectRows({1});
  program.send(command::kDelete);
  ASSERT_TRUE(program.waitForRows(2));
  EXPECT_TRUE(waitFor([&] { return program.statusText(0) == L"2 of 4 patches"; }));
  EXPECT_EQ(program.statusText(1), L"Deleted 1 patch.");
  // The command is posted: the clipboard says when it was carried out.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  program.selectRows({0, 1});
  program.send(command::kCopy);
  ASSERT_TRUE(waitFor([] { return IsClipboardFormatAvailable(RegisterClipboardFormatW(L"Sonafex patch records")); }));
  program.selectRows({1});
  program.send(command::kPaste);
  ASSERT_TRUE(program.waitForRows(4));
  EXPECT_TRUE(waitFor([&] { return program.statusText(0) == L"4 of 6 patches"; }));
  program.selectRows({3});
  program.send(command::kPasteOver);
  HWND box = program.waitForBox(L"Sonafex Collection");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(answerBox(box, IDOK),
            L"Paste Over needs patches 4 to 5; a.lib holds 4. Paste at End adds them after patch 4.");
  EXPECT_EQ(program.rowCount(), 4);
}

// Drags by the mouse: within a library a move, onto the Libraries list a copy to its end.
TEST_F(CollectionWindowTest, RowsDraggedLandInFrontOfARowOrAtTheEndOfALibrary) {
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(5));
  program.selectRows({2});  // "Lead Three" onto "Bass One"
  program.drag(program.rowPoint(2), program.rowPoint(0));
  ASSERT_TRUE(waitFor([&] { return program.cell(0, kNameColumn) == L"Lead Three"; }));
  EXPECT_EQ(program.column(kNameColumn),
            (std::vector<std::wstring>{L"Lead Three", L"Bass One  ", L"Pad Two   ", L"Twin A    ", L"Other     "}));
  EXPECT_EQ(program.selectedNames(), (std::vector<std::wstring>{L"Lead Three"}));

  program.selectRows({3});  // "Twin A" onto the entry of a.lib
  program.drag(program.rowPoint(3), program.libraryPoint(1));
  ASSERT_TRUE(program.waitForRows(6));
  EXPECT_EQ(program.cell(3, kNameColumn), L"Twin A    ");
  EXPECT_EQ(program.cell(3, 1), L"4");
  EXPECT_EQ(program.selectedRows(), (std::vector<int>{3}));

  program.send(command::kSave);
  ASSERT_TRUE(waitFor([&] { return textOf(program.window()) == L"Sonafex Collection - set"; }));
  EXPECT_EQ(readFile(folder_ / "set" / "a.lib"), kLead + kBass + kPad + kTwin);
  EXPECT_EQ(readFile(folder_ / "set" / "b.lib"), kTwin + kOther);
  EXPECT_FALSE(fs::exists(folder_ / "set" / "b.lib.bak"));
}

// Copied in one program, pasted in another: the records go by the clipboard.
TEST_F(CollectionWindowTest, PatchesCopiedInOneProgramArePastedInAnother) {
  fs::create_directory(folder_ / "other");
  writeFile(folder_ / "other" / "c.lib", libraryRecord("Third", {}));
  Collection giver(folder_.path(), {L"set"});
  ASSERT_TRUE(giver.waitForRows(5));
  // What an earlier test left there would look like the copy arrived.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  giver.selectRows({4, 1});
  giver.send(command::kCopy);
  ASSERT_TRUE(waitFor([] { return IsClipboardFormatAvailable(RegisterClipboardFormatW(L"Sonafex patch records")); }));
  // The same rows as text, for a spreadsheet: tab-separated, in patch order.
  ASSERT_TRUE(OpenClipboard(nullptr));
  const auto* text = static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text), L"a.lib\t2\tPad Two   \tPad\tNone\tNone\tNone\tNone\tNone\tNone\tNone\r\n"
                                L"b.lib\t2\tOther     \tNone\tNone\tNone\tNone\tNone\tNone\tNone\tNone\r\n");
  GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
  CloseClipboard();

  Collection taker(folder_.path(), {L"other"});
  ASSERT_TRUE(taker.waitForRows(1));
  taker.chooseLibrary(1);
  taker.selectRows({});
  taker.send(command::kPaste);  // no current row, one library chosen: at its end
  ASSERT_TRUE(taker.waitForRows(3));
  taker.send(command::kSave);
  ASSERT_TRUE(waitFor([&] { return textOf(taker.window()) == L"Sonafex Collection - other"; }));
  EXPECT_EQ(readFile(folder_ / "other" / "c.lib"), libraryRecord("Third", {}) + kPad + kOther);
}

// Arrangements and renames share one history: undone to the start, nothing is left to save.
TEST_F(CollectionWindowTest, UndoTakesBackAMixedSequenceStepByStep) {
  Collection program(folder_.path(), {L"set"});
  ASSERT_TRUE(program.waitForRows(5));
  const auto names = [&] { return program.column(kNameColumn); };
  const auto start = names();
  ASSERT_TRUE(renameRow(program, 0, L"Renamed"));
  const auto renamed = names();
  program.selectRows({2});
  program.send(command::kMoveUp);
  ASSERT_TRUE(waitFor([&] { return program.cell(1, kNameColumn) == L"Lead Three"; }));
  const auto moved = names();
  program.selectRows({3, 4});
  program.send(command::kDelete);
  ASSERT_TRUE(program.waitForRows(3));

  program.send(command::kUndo);
  ASSERT_TRUE(program.waitForRows(5));
  EXPECT_EQ(names(), moved);
  EXPECT_EQ(program.selectedNames(), (std::vector<std::wstring>{L"Twin A    ", L"Other     "}));
  program.send(command::kUndo);
  EXPECT_TRUE(waitFor([&] { return names() == renamed; }));
  program.send(command::kUndo);
  EXPECT_TRUE(waitFor([&] { return names() == start; }));
  EXPECT_EQ(textOf(program.window()), L"Sonafex Collection - set");
  program.send(command::kRedo);
  EXPECT_TRUE(waitFor([&] { return names() == renamed; }));
}

// A registry key of the test's own for what the window remembers, named to
// the programs it starts, and deleted afterwards.
class ScratchSettings {
 public:
  ScratchSettings() {
    SetEnvironmentVariableW(L"SONAFEX_COLLECTION_SETTINGS", key_.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
  }
  ~ScratchSettings() {
    RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
    SetEnvironmentVariableW(L"SONAFEX_COLLECTION_SETTINGS", nullptr);
  }
  ScratchSettings(const ScratchSettings&) = delete;
  ScratchSettings& operator=(const ScratchSettings&) = delete;

  std::wstring value(const wchar_t* name) const {
    wchar_t text[256] = {};
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
      return L"(none)";
    return text;
  }

 private:
  std::wstring key_ = L"Software\\Sonafex\\Window tests " + std::to_wstring(GetCurrentProcessId());
};

// 0x84 is the Atari's "ä" and Windows-1252's "„", 0x82 the Atari's "é" and
// Windows' "‚": names the Atari stored read right by default, View >
// Character Set shows the same bytes the other way, a rename keeps the bytes
// it was typed as, and the choice outlives the window unless the command line
// chose for its run.
TEST_F(CollectionWindowTest, NamesShowInTheChosenCharsetAndTheChoiceIsRemembered) {
  ScratchSettings settings;
  fs::create_directory(folder_ / "atari");
  writeFile(folder_ / "atari" / "k.lib", libraryRecord("Kl\x84nge", {}) + libraryRecord("Bell", {}, 'b'));
  {
    Collection program(folder_.path(), {L"atari"});
    ASSERT_TRUE(program.waitForRows(2));
    EXPECT_EQ(program.cell(0, kNameColumn), L"Kl\u00e4nge    ");
    EXPECT_EQ(program.statusText(3), L"Character set: Atari ST");
    ASSERT_TRUE(renameRow(program, 1, L"Caf\u00e9"));
    program.send(command::kCharsetWindows);
    EXPECT_TRUE(waitFor([&] { return program.cell(0, kNameColumn) == L"Kl\u201enge    "; }));
    EXPECT_EQ(program.cell(1, kNameColumn), L"Caf\u201a      ");
    EXPECT_EQ(program.statusText(3), L"Character set: Windows");
    program.send(command::kSave);
    EXPECT_TRUE(waitFor([&] { return textOf(program.window()) == L"Sonafex Collection - atari"; }));
    EXPECT_EQ(readFile(folder_ / "atari" / "k.lib"),
              libraryRecord("Kl\x84nge", {}) + libraryRecord("Caf\x82", {}, 'b'));
    PostMessageW(program.window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.exitCode(), 0);
  }
  EXPECT_EQ(settings.value(L"Charset"), L"windows-1252");
  {
    Collection program(folder_.path(), {L"atari"});
    ASSERT_TRUE(program.waitForRows(2));
    EXPECT_EQ(program.cell(0, kNameColumn), L"Kl\u201enge    ");
    EXPECT_EQ(program.statusText(3), L"Character set: Windows");
  }
  Collection program(folder_.path(), {L"--charset", L"atari-st", L"atari"});
  ASSERT_TRUE(program.waitForRows(2));
  EXPECT_EQ(program.cell(0, kNameColumn), L"Kl\u00e4nge    ");
  EXPECT_EQ(settings.value(L"Charset"), L"windows-1252");
}

// The libraries on the demo floppy are checked inside it, as sonafex-list
// check reads them, and the gig set's copy of a lead under its own name is a
// twin: the one problem is a library cut short, put beside the demo.
TEST_F(CollectionWindowTest, TheDemoCollectionOpensWithNoProblemOfItsOwn) {
  fs::copy(fs::path(SONAFEX_DEMO_COLLECTION), folder_ / "collection", fs::copy_options::recursive);
  writeFile(folder_ / "collection" / "cut.lib", libraryRecord("Cut Short", {}, 'x') + std::string(44, 'x'));
  Collection program(folder_.path(), {L"collection"});
  ASSERT_TRUE(program.waitForRows(40));
  ASSERT_TRUE(waitFor([&] { return program.statusText(2) == L"1 problem"; }));
  program.send(command::kShowProblems);
  HWND problems = nullptr;
  ASSERT_TRUE(waitFor([&] { return (problems = program.topWindow(control::kProblemsClass, L"Problems")) != nullptr; }));
  const std::vector<std::wstring> lines = listBoxEntries(GetDlgItem(problems, control::kProblemList));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(L"cut.lib"), std::wstring::npos) << lines[0];
}

// A new user's first bank on a copy of the demo collection, with the keyboard
// alone: two pads copied into the gig set in front of its third patch, one of
// them moved up, one of the gig set's own patches deleted, saved. The bytes
// are those the Qt window leaves after the same steps.
TEST_F(CollectionWindowTest, TheKeyboardAloneArrangesTheDemoGigSet) {
  fs::copy(fs::path(SONAFEX_DEMO_COLLECTION), folder_ / "collection", fs::copy_options::recursive);
  const fs::path gigSet = folder_ / "collection" / "live" / "gig-set.lib";
  const fs::path pads = folder_ / "collection" / "studio" / "pads.lib";
  const std::string gigBefore = readFile(gigSet);
  const std::string padsBefore = readFile(pads);
  const auto record = [](const std::string& bytes, int number) { return bytes.substr((number - 1) * 256, 256); };
  Collection program(folder_.path(), {L"collection"});
  ASSERT_TRUE(program.waitForRows(39));  // with the five patches of the demo floppy
  ASSERT_EQ(listBoxEntries(program.item(control::kLibraries)).at(4), L"live\\gig-set.lib (6 patches)");
  ASSERT_TRUE(program.focusOn(program.item(control::kFilter)));
  const auto press = [](WORD key, std::vector<WORD> modifiers = {}, int times = 1) {
    for (int k = 0; k < times; ++k) Collection::press(key, modifiers);
  };
  press(VK_TAB, {}, 3);   // past the category box and Twins only to the Libraries list
  press(VK_DOWN, {}, 7);  // studio\pads.lib
  press(VK_TAB);          // the patches: the first row current, none selected
  press(VK_SPACE, {VK_CONTROL});  // Glass Pad
  press(VK_DOWN, {VK_CONTROL}, 2);
  press(VK_SPACE, {VK_CONTROL});  // and Slow Strgs
  press('C', {VK_CONTROL});
  press(VK_TAB, {VK_SHIFT});
  press(VK_UP, {}, 3);    // live\gig-set.lib
  press(VK_TAB);
  press(VK_DOWN, {}, 2);  // its third patch
  press('V', {VK_CONTROL});
  press(VK_DOWN);         // the second pad by itself
  press(VK_UP, {VK_MENU});
  press(VK_DOWN, {}, 4);  // Drum Kit
  press(VK_DELETE);
  press('S', {VK_CONTROL});
  ASSERT_TRUE(waitFor([&] { return fs::exists(gigSet.string() + ".bak"); }));
  EXPECT_TRUE(waitFor([&] { return textOf(program.window()) == L"Sonafex Collection - collection"; }));
  EXPECT_EQ(program.column(kNameColumn),
            (std::vector<std::wstring>{L"Gig Bass  ", L"Gig Pad   ", L"Slow Strgs", L"Glass Pad ", L"Solo Lead ",
                                       L"Bell Tree ", L"Encore    "}));
  EXPECT_EQ(readFile(gigSet), record(gigBefore, 1) + record(gigBefore, 2) + record(padsBefore, 3) +
                                  record(padsBefore, 1) + record(gigBefore, 3) + record(gigBefore, 4) +
                                  record(gigBefore, 6));
  EXPECT_EQ(readFile(gigSet.string() + ".bak"), gigBefore);
  EXPECT_EQ(readFile(pads), padsBefore);
  EXPECT_FALSE(fs::exists(pads.string() + ".bak"));
}

}  // namespace
