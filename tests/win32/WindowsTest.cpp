// sonafex.exe driven as a user would drive it: started in a scratch folder,
// its buttons clicked, its file dialogs filled in and its error boxes read and
// closed, all by window messages from this test program. Runs under Wine on a
// virtual display.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "TextBoxFont.h"
#include "WindowFacts.h"

namespace sonafex::facts {

void PrintTo(const Rect& rect, std::ostream* out) {
  *out << "(" << rect.left << ", " << rect.top << ") " << rect.width << " x " << rect.height;
}

}  // namespace sonafex::facts

namespace {

using namespace sonafex::testing;
namespace facts = sonafex::facts;

constexpr DWORD kPatience = 20000;  // ms; Wine starts a program in one or two seconds

std::wstring widen(std::string_view ascii) {
  return {ascii.begin(), ascii.end()};
}

std::filesystem::path programPath() {
  std::wstring name(32768, L'\0');
  name.resize(GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
  return std::filesystem::path(name).parent_path() / L"sonafex.exe";
}

std::wstring textOf(HWND window) {
  DWORD_PTR length = 0;
  SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kPatience, &length);
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                      kPatience, &copied);
  text.resize(copied);
  return text;
}

std::wstring classOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

facts::Rect outerRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// A control's place in its window's client area.
facts::Rect placeIn(HWND control, HWND window) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// The control with the keyboard focus in the program's GUI thread.
HWND focusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

bool waitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A click that returns when the button's handler has run.
void click(HWND button) {
  SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, kPatience, nullptr);
}

// A click whose handler waits for the user (a file dialog, an error box).
void clickLater(HWND button) {
  PostMessageW(button, BM_CLICK, 0, 0);
}

void pressTab(HWND focused) {
  PostMessageW(focused, WM_KEYDOWN, VK_TAB, 1);
  PostMessageW(focused, WM_KEYUP, VK_TAB, 0xC0000001);
}

// The colour the screen shows at a point of a window's client area. A window
// just shown may not be painted yet: callers wait for the colour they expect.
COLORREF pixelAt(HWND window, int x, int y) {
  POINT point{x, y};
  ClientToScreen(window, &point);
  HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, point.x, point.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

std::vector<HWND> childrenInZOrder(HWND window) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

// sonafex.exe running in a folder of its own; killed if a test leaves it running.
class Program {
 public:
  explicit Program(const std::filesystem::path& folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + programPath().wstring() + L"\"";
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                       &process_) == FALSE)
      throw std::runtime_error("cannot start sonafex.exe");
  }
  ~Program() {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, kPatience);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  /// Waits for the program to end: its exit code, or -1 if it goes on running.
  long long exitCode() const {
    if (WaitForSingleObject(process_.hProcess, kPatience) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  /// Waits for a top-level window of the program with that class (and
  /// caption, unless null) that is shown, or merely exists.
  HWND window(const std::wstring& className, const wchar_t* caption = nullptr, bool shown = true) const {
    HWND found = nullptr;
    waitFor([&] {
      found = findWindow(className, caption, shown);
      return found != nullptr;
    });
    return found;
  }

  HWND findWindow(const std::wstring& className, const wchar_t* caption, bool shown) const {
    struct Search {
      const Program* program;
      const std::wstring* className;
      const wchar_t* caption;
      bool shown;
      HWND found;
    } search{this, &className, caption, shown, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(parameter);
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          if (process != s.program->process_.dwProcessId || classOf(window) != *s.className) return TRUE;
          if (s.shown && IsWindowVisible(window) == FALSE) return TRUE;
          if (s.caption != nullptr && textOf(window) != s.caption) return TRUE;
          s.found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  HWND window(const facts::WindowFacts& facts, bool shown = true) const {
    return window(widen(facts.className), nullptr, shown);
  }

 private:
  PROCESS_INFORMATION process_{};
};

// A control of a window by its facts' name: the controls are made in the tab
// order, then those without a tab stop, which is their order in the window's
// child list.
HWND controlOf(HWND window, const facts::WindowFacts& facts, std::string_view name) {
  std::vector<const facts::ControlFacts*> order;
  for (const facts::ControlFacts& control : facts.controls) order.push_back(&control);
  std::ranges::stable_sort(order, {}, [](const facts::ControlFacts* c) {
    return c->tabOrder == facts::kNoTabStop ? 1'000'000 : c->tabOrder;
  });
  const std::vector<HWND> children = childrenInZOrder(window);
  for (std::size_t i = 0; i < order.size() && i < children.size(); ++i)
    if (order[i]->name == name) return children[i];
  return nullptr;
}

struct FileDialogSeen {
  std::wstring filter;
  bool readOnlyBoxShown = true;
};

constexpr int kFileTypeBox = 0x470;   // cmb1
constexpr int kReadOnlyBox = 0x410;   // chx1
constexpr int kFileNameBox = 0x47c;   // cmb13, the explorer-style name field
constexpr int kFileNameEdit = 0x480;  // edt1, the older one

// Types name into the file dialog titled title and presses Open.
FileDialogSeen answerFileDialog(const Program& program, std::string_view title, const std::wstring& name) {
  FileDialogSeen seen;
  HWND dialog = program.window(L"#32770", widen(title).c_str());
  if (dialog == nullptr) {
    ADD_FAILURE() << "no file dialog";
    return seen;
  }
  seen.filter = textOf(GetDlgItem(dialog, kFileTypeBox));
  seen.readOnlyBoxShown = IsWindowVisible(GetDlgItem(dialog, kReadOnlyBox)) != FALSE;
  HWND field = GetDlgItem(dialog, kFileNameBox);
  if (field == nullptr) field = GetDlgItem(dialog, kFileNameEdit);
  SendMessageTimeoutW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()), SMTO_NORMAL, kPatience, nullptr);
  clickLater(GetDlgItem(dialog, IDOK));
  return seen;
}

void cancelFileDialog(const Program& program, std::string_view title) {
  HWND dialog = program.window(L"#32770", widen(title).c_str());
  ASSERT_NE(dialog, nullptr);
  clickLater(GetDlgItem(dialog, IDCANCEL));
}

// The stop icon is the red one: the warning icon is yellow, the information
// and question icons blue. Icon handles are the box's process's own, so the
// picture on the screen is what can be compared.
bool looksLikeStopIcon(HWND icon) {
  RECT rect{};
  GetClientRect(icon, &rect);
  int red = 0;
  for (int y = 0; y < rect.bottom; ++y)
    for (int x = 0; x < rect.right; ++x) {
      const COLORREF colour = pixelAt(icon, x, y);
      if (GetRValue(colour) > 160 && GetGValue(colour) < 90 && GetBValue(colour) < 90) ++red;
    }
  return red > rect.right * rect.bottom / 4;
}

struct ErrorBoxSeen {
  bool seen = false;
  std::wstring text;
  bool stopIcon = false;
  std::vector<std::wstring> buttons;
  bool othersDisabled = false;
};

// Reads the error box captioned with the program's title and presses OK.
ErrorBoxSeen answerErrorBox(const Program& program, HWND owner) {
  ErrorBoxSeen seen;
  HWND box = program.window(L"#32770", L"sonafex");
  if (box == nullptr) return seen;
  seen.seen = true;
  seen.othersDisabled = IsWindowEnabled(owner) == FALSE;
  HWND ok = nullptr;
  for (HWND child : childrenInZOrder(box)) {
    const std::wstring kind = classOf(child);
    if (_wcsicmp(kind.c_str(), L"Button") == 0) {
      seen.buttons.push_back(textOf(child));
      ok = child;
    } else if (_wcsicmp(kind.c_str(), L"Static") == 0) {
      if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        seen.stopIcon = waitFor([child] { return looksLikeStopIcon(child); });  // once it is painted
      } else if (const std::wstring text = textOf(child); !text.empty()) {
        seen.text = text;
      }
    }
  }
  clickLater(ok);
  return seen;
}

std::wstring memoText(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const std::wstring& line : lines) text += (text.empty() ? L"" : L"\r\n") + line;
  return text;
}

std::size_t lineCount(const std::wstring& text) {
  return text.empty() ? 0 : static_cast<std::size_t>(std::ranges::count(text, L'\n')) + 1;
}

// "d20sem.hru" with the names Name1 .. NameN.
std::string nameList(int count) {
  std::string bytes;
  for (int k = 1; k <= count; ++k) bytes += "Name" + std::to_string(k) + "\r\n";
  return bytes;
}

// 255 entries; entry i is named "Entry<i>" and has the number i.
std::string semanticFile() {
  std::string bytes;
  for (int i = 0; i < 255; ++i) bytes += semanticRecord("Entry" + std::to_string(i), i);
  return bytes;
}

// Checks that focus starts on the first control in the tab order and that
// Tab walks the rest in order.
void expectTabOrder(HWND window, const facts::WindowFacts& facts) {
  std::vector<const facts::ControlFacts*> stops;
  for (const facts::ControlFacts& control : facts.controls)
    if (control.tabOrder != facts::kNoTabStop) stops.push_back(&control);
  std::ranges::sort(stops, {}, &facts::ControlFacts::tabOrder);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    HWND expected = controlOf(window, facts, stops[i]->name);
    EXPECT_TRUE(waitFor([&] { return focusOf(window) == expected; })) << facts.instanceName << ": " << stops[i]->name;
    if (i + 1 < stops.size()) pressTab(expected);
  }
  // Round again to the first, so the window is as it started.
  if (stops.size() > 1) pressTab(controlOf(window, facts, stops.back()->name));
  HWND first = controlOf(window, facts, stops.front()->name);
  EXPECT_TRUE(waitFor([&] { return focusOf(window) == first; }));
}

}  // namespace

class Win32Windows : public ::testing::Test {
 protected:
  ScratchFolder folder_;
};

// Every window exists from the start, hidden but the start window, built as
// the facts say; a window made smaller than its controls scrolls.
TEST_F(Win32Windows, WindowsMatchTheFactsAndClosingTheStartWindowEndsTheProgram) {
  Program program(folder_.path());
  HWND main = program.window(facts::kStartWindow);
  ASSERT_NE(main, nullptr);
  for (const facts::WindowFacts* facts : facts::allWindows()) {
    SCOPED_TRACE(std::string(facts->instanceName));
    HWND window = program.window(*facts, false);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(IsWindowVisible(window) != FALSE, facts == &facts::kStartWindow);
    EXPECT_EQ(textOf(window), widen(facts->caption));
    const facts::Rect outer = outerRect(window);
    EXPECT_EQ(outer.width, facts->outerWidth);
    EXPECT_EQ(outer.height, facts->outerHeight);
    if (facts->placement == facts::Placement::Fixed) {
      EXPECT_EQ(outer.left, facts->left);
      EXPECT_EQ(outer.top, facts->top);
    }
    EXPECT_EQ(childrenInZOrder(window).size(), facts->controls.size());
    for (const facts::ControlFacts& control : facts->controls) {
      SCOPED_TRACE(std::string(control.name));
      HWND handle = controlOf(window, *facts, control.name);
      ASSERT_NE(handle, nullptr);
      EXPECT_EQ(placeIn(handle, window), control.geometry);
      const LONG_PTR style = GetWindowLongPtrW(handle, GWL_STYLE);
      EXPECT_EQ((style & WS_TABSTOP) != 0, control.tabOrder != facts::kNoTabStop);
      switch (control.kind) {
        case facts::ControlKind::PushButton:
          EXPECT_EQ(textOf(handle), widen(control.text));
          EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);  // no default button
          break;
        case facts::ControlKind::PictureButton:
          EXPECT_EQ(textOf(handle), widen(control.text));
          EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
          EXPECT_NE(style & BS_BITMAP, 0);
          break;
        case facts::ControlKind::Memo:
          EXPECT_EQ(_wcsicmp(classOf(handle).c_str(), L"Edit"), 0);
          EXPECT_NE(style & ES_MULTILINE, 0);
          EXPECT_NE(style & WS_VSCROLL, 0);
          EXPECT_EQ(style & (WS_HSCROLL | ES_AUTOHSCROLL | ES_READONLY), 0);  // editable, wraps
          break;
        case facts::ControlKind::Label:
        case facts::ControlKind::Picture:
          EXPECT_EQ(_wcsicmp(classOf(handle).c_str(), L"Static"), 0);
          break;
      }
    }
  }
  expectTabOrder(main, facts::kStartWindow);
  // Whether the start window needs scroll bars at its own size depends on the
  // frame's metrics (under Wine its client holds the title picture, on Windows
  // 10 it is a few pixels short), so the bars are checked at sizes that are
  // clearly too small and clearly large enough.
  const auto scrollBars = [main] { return GetWindowLongPtrW(main, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); };
  const auto resize = [main](int width, int height) {
    SetWindowPos(main, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  const facts::Rect button = facts::kStartWindow.control("BitBtn1")->geometry;
  HWND bitBtn1 = controlOf(main, facts::kStartWindow, "BitBtn1");
  resize(300, 200);
  EXPECT_TRUE(waitFor([&] { return scrollBars() == (WS_HSCROLL | WS_VSCROLL); }));
  SendMessageTimeoutW(main, WM_VSCROLL, SB_BOTTOM, 0, SMTO_NORMAL, kPatience, nullptr);
  SendMessageTimeoutW(main, WM_HSCROLL, SB_BOTTOM, 0, SMTO_NORMAL, kPatience, nullptr);
  const facts::Rect scrolled = placeIn(bitBtn1, main);
  EXPECT_LT(scrolled.left, button.left);
  EXPECT_LT(scrolled.top, button.top);
  resize(800, 600);
  EXPECT_TRUE(waitFor([&] { return scrollBars() == 0; }));
  EXPECT_EQ(placeIn(bitBtn1, main), button);

  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

// The library road with the full path typed into the dialog, which leaves
// Wine's working directory where it was: the exports land beside the library
// all the same.
TEST_F(Win32Windows, LibraryRoad) {
  writeFile(folder_ / "d20sem.hru", nameList(255));
  std::filesystem::create_directory(folder_ / "lib");
  const std::filesystem::path library = folder_.path() / "lib" / "demo.lib";
  const std::string oddName("Zero\0\x01\x1A\x7F\x80\xFF", 10);
  writeFile(library, libraryRecord("Fat Bass", {3, 0, 0, 0, 0, 0, 0, 12}) + libraryRecord(oddName, {255, 1}) +
                         std::string(44, 'x'));
  Program program(folder_.path());

  click(controlOf(program.window(facts::kStartWindow), facts::kStartWindow, "BitBtn1"));
  HWND chooser = program.window(facts::kChooser);
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(program.findWindow(L"TMain", nullptr, true), nullptr);
  const facts::Rect placed = outerRect(chooser);
  EXPECT_EQ(placed.left, std::max(0, (GetSystemMetrics(SM_CXSCREEN) - facts::kChooser.outerWidth) / 2));
  EXPECT_EQ(placed.top, std::max(0, (GetSystemMetrics(SM_CYSCREEN) - facts::kChooser.outerHeight) / 2));
  EXPECT_TRUE(waitFor([&] { return pixelAt(chooser, 4, 4) == GetSysColor(COLOR_CAPTIONTEXT); }));
  expectTabOrder(chooser, facts::kChooser);

  clickLater(controlOf(chooser, facts::kChooser, "LibBtn"));
  const FileDialogSeen dialog = answerFileDialog(program, facts::kLibraryDialog.title, library.wstring());
  EXPECT_EQ(dialog.filter, widen(facts::kLibraryDialog.filterName));
  EXPECT_FALSE(dialog.readOnlyBoxShown);

  HWND view = program.window(facts::kLibraryView);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(program.findWindow(L"TVybor", nullptr, true), nullptr);
  const facts::Rect viewPlace = outerRect(view);
  EXPECT_EQ(viewPlace.left, std::max(0, (GetSystemMetrics(SM_CXVIRTUALSCREEN) - facts::kLibraryView.outerWidth) / 2));
  EXPECT_EQ(viewPlace.top, std::max(0, (GetSystemMetrics(SM_CYVIRTUALSCREEN) - facts::kLibraryView.outerHeight) / 2));
  EXPECT_TRUE(waitFor([&] { return pixelAt(view, 2, 2) == GetSysColor(COLOR_BTNFACE); }));
  HWND label = controlOf(view, facts::kLibraryView, "Label1");
  EXPECT_TRUE(std::filesystem::equivalent(textOf(label), library));
  const facts::Rect labelPlace = placeIn(label, view);
  EXPECT_EQ(labelPlace.left, 8);
  EXPECT_EQ(labelPlace.top, 336);
  EXPECT_GT(labelPlace.width, 100);  // follows the path's width
  expectTabOrder(view, facts::kLibraryView);

  HWND memo1 = controlOf(view, facts::kLibraryView, "Memo1");
  HWND memo2 = controlOf(view, facts::kLibraryView, "Memo2");
  const std::wstring libraryLines = memoText({
      L"Fat Bass  :3,0,0,0,0,0,0,12.",
      L"Zero\u2400\u2401\u241A\u2421\u20AC\u00FF:255,1,0,0,0,0,0,0.",
  });
  const std::string libraryExport = "Fat Bass  :Name3,None,None,None,None,None,None,Name12.\r\n" + oddName +
                                    ":Name255,Name1,None,None,None,None,None,None.\r\n";
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE("Show library, press " + std::to_string(press));
    click(controlOf(view, facts::kLibraryView, "Button1"));
    EXPECT_EQ(textOf(memo1), libraryLines);
    EXPECT_EQ(readFile(folder_ / "lib" / "spisok.lbr"), libraryExport);
  }
  EXPECT_EQ(textOf(memo2), L"");

  click(controlOf(view, facts::kLibraryView, "Button2"));
  const std::wstring names = textOf(memo2);
  EXPECT_EQ(lineCount(names), 255u);
  EXPECT_EQ(names.substr(0, 20), L"1 - Name1\r\n2 - Name2");
  std::string exported;
  for (int k = 1; k <= 255; ++k) exported += std::to_string(k) + " - Name" + std::to_string(k) + "\r\n";
  EXPECT_EQ(readFile(folder_ / "lib" / "spisem.hru"), exported);
  EXPECT_EQ(textOf(memo1), libraryLines);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "spisok.lbr"));

  PostMessageW(view, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.exitCode(), 0);
}

// The semantic road through the dialog's folders: the folder is opened first,
// then the file is picked by its name alone.
TEST_F(Win32Windows, SemanticRoad) {
  writeFile(folder_ / "d20sem.hru", nameList(3));
  std::filesystem::create_directory(folder_ / "sem");
  writeFile(folder_ / "sem" / "demo.sem", semanticFile());
  Program program(folder_.path());

  click(controlOf(program.window(facts::kStartWindow), facts::kStartWindow, "BitBtn1"));
  HWND chooser = program.window(facts::kChooser);
  ASSERT_NE(chooser, nullptr);
  clickLater(controlOf(chooser, facts::kChooser, "SemBut"));
  const FileDialogSeen dialog = answerFileDialog(program, facts::kSemanticDialog.title, (folder_ / "sem").wstring());
  EXPECT_EQ(dialog.filter, widen(facts::kSemanticDialog.filterName));
  EXPECT_FALSE(dialog.readOnlyBoxShown);
  answerFileDialog(program, facts::kSemanticDialog.title, L"demo.sem");

  HWND view = program.window(facts::kSemanticView);
  ASSERT_NE(view, nullptr);
  const facts::Rect place = outerRect(view);
  EXPECT_EQ(place.left, facts::kSemanticView.left);
  EXPECT_EQ(place.top, facts::kSemanticView.top);
  EXPECT_TRUE(std::filesystem::equivalent(textOf(controlOf(view, facts::kSemanticView, "Label2")),
                                          folder_ / "sem" / "demo.sem"));
  expectTabOrder(view, facts::kSemanticView);

  click(controlOf(view, facts::kSemanticView, "Button1"));
  const std::wstring lines = textOf(controlOf(view, facts::kSemanticView, "Memo1"));
  EXPECT_EQ(lineCount(lines), 255u);
  EXPECT_EQ(lines.substr(0, 44), L"0 - Entry0          \r\n1 - Entry1          \r\n");
  std::string exported;
  for (int i = 0; i < 255; ++i) {
    std::string name = "Entry" + std::to_string(i);
    name.resize(16, ' ');
    exported += (i == 0 ? std::string("None") : std::to_string(i)) + " - " + name + "\r\n";
  }
  EXPECT_EQ(readFile(folder_ / "sem" / "semspi.hru"), exported);

  PostMessageW(view, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(Win32Windows, MissingNameListShowsTheErrorBoxOverTheChooser) {
  Program program(folder_.path());
  clickLater(controlOf(program.window(facts::kStartWindow), facts::kStartWindow, "BitBtn1"));
  HWND chooser = program.window(facts::kChooser);
  ASSERT_NE(chooser, nullptr);
  const ErrorBoxSeen box = answerErrorBox(program, chooser);
  ASSERT_TRUE(box.seen);
  EXPECT_EQ(box.text, L"File not found.");
  EXPECT_TRUE(box.stopIcon);
  EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_TRUE(box.othersDisabled);
  EXPECT_TRUE(waitFor([&] { return IsWindowEnabled(chooser) != FALSE; }));
  EXPECT_NE(IsWindowVisible(chooser), FALSE);
  PostMessageW(chooser, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.exitCode(), 0);
}

struct FailedAction {
  const char* name;
  const char* chooserButton;
  const facts::DialogFacts* dialog;
  const facts::WindowFacts* view;
  const char* fileName;
  std::string contents;
  const char* memo;
  std::size_t lines;
};

void PrintTo(const FailedAction& action, std::ostream* out) {
  *out << action.name;
}

class FailedActionInAView : public Win32Windows, public ::testing::WithParamInterface<FailedAction> {};

// The view's button on a file that is not there: the error box names it, and
// once the file is there the same button lists it.
TEST_P(FailedActionInAView, LeavesTheViewUsable) {
  const FailedAction& action = GetParam();
  writeFile(folder_ / "d20sem.hru", nameList(255));
  const std::filesystem::path file = folder_.path() / action.fileName;
  Program program(folder_.path());
  click(controlOf(program.window(facts::kStartWindow), facts::kStartWindow, "BitBtn1"));
  HWND chooser = program.window(facts::kChooser);
  ASSERT_NE(chooser, nullptr);
  clickLater(controlOf(chooser, facts::kChooser, action.chooserButton));
  answerFileDialog(program, action.dialog->title, file.wstring());
  HWND view = program.window(*action.view);
  ASSERT_NE(view, nullptr);
  HWND button = controlOf(view, *action.view, "Button1");

  clickLater(button);
  const ErrorBoxSeen box = answerErrorBox(program, view);
  ASSERT_TRUE(box.seen);
  EXPECT_EQ(box.text.rfind(L"Cannot open file \"" + file.wstring() + L"\". ", 0), 0u) << box.text;
  EXPECT_TRUE(waitFor([&] { return IsWindowEnabled(view) != FALSE; }));

  writeFile(file, action.contents);
  click(button);
  EXPECT_EQ(lineCount(textOf(controlOf(view, *action.view, action.memo))), action.lines);
  PostMessageW(view, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    BothViews, FailedActionInAView,
    ::testing::Values(FailedAction{"library", "LibBtn", &facts::kLibraryDialog, &facts::kLibraryView, "later.lib",
                                   libraryRecord("One", {1}), "Memo1", 1},
                      FailedAction{"semantic", "SemBut", &facts::kSemanticDialog, &facts::kSemanticView, "later.sem",
                                   semanticFile(), "Memo1", 255}),
    [](const auto& info) { return std::string(info.param.name); });

struct Ending {
  const char* name;
  const char* chooserButton;  ///< nullptr: the chooser's close box
  const facts::DialogFacts* dialog;
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class ProgramEnds : public Win32Windows, public ::testing::WithParamInterface<Ending> {};

TEST_P(ProgramEnds, WithNoWindowLeft) {
  const Ending& ending = GetParam();
  writeFile(folder_ / "d20sem.hru", nameList(3));
  Program program(folder_.path());
  click(controlOf(program.window(facts::kStartWindow), facts::kStartWindow, "BitBtn1"));
  HWND chooser = program.window(facts::kChooser);
  ASSERT_NE(chooser, nullptr);
  if (ending.chooserButton == nullptr) {
    PostMessageW(chooser, WM_CLOSE, 0, 0);
  } else {
    clickLater(controlOf(chooser, facts::kChooser, ending.chooserButton));
    cancelFileDialog(program, ending.dialog->title);
  }
  EXPECT_EQ(program.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Chooser, ProgramEnds,
                         ::testing::Values(Ending{"close_box", nullptr, nullptr},
                                           Ending{"library_dialog_cancelled", "LibBtn", &facts::kLibraryDialog},
                                           Ending{"semantic_dialog_cancelled", "SemBut", &facts::kSemanticDialog}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the resource script links in: the same bitmaps as the Qt side, the
// program icon and the version record.
TEST(SonafexExe, CarriesItsPicturesIconAndVersionRecord) {
  const std::wstring exe = programPath().wstring();
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  const struct {
    const wchar_t* name;
    int width;
    int height;
  } pictures[] = {{L"TITLE", 640, 400}, {L"TITLECARD", 84, 119}, {L"LIBRARIAN", 138, 19}, {L"SEMANTIC", 72, 24}};
  for (const auto& picture : pictures) {
    HRSRC resource = FindResourceW(module, picture.name, MAKEINTRESOURCEW(2));  // RT_BITMAP
    ASSERT_NE(resource, nullptr) << picture.name;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, resource)));
    EXPECT_EQ(header->biWidth, picture.width) << picture.name;
    EXPECT_EQ(header->biHeight, picture.height) << picture.name;
    EXPECT_EQ(header->biBitCount, 1) << picture.name;
  }
  EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr);  // RT_GROUP_ICON
  FreeLibrary(module);

  DWORD ignored = 0;
  std::vector<char> block(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
  ASSERT_FALSE(block.empty());
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 1));
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(1, 1));
  wchar_t* description = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904E4\\FileDescription",
                             reinterpret_cast<void**>(&description), &size));
  EXPECT_STREQ(description, L"Library and semantic viewer for the Atari editor's libraries");
}

namespace {

// The character height of the windows' font on this screen, as sonafex.exe
// computes it.
int fontPixels() {
  HDC screen = GetDC(nullptr);
  const int pixels = MulDiv(facts::kFontPoints, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return pixels;
}

std::wstring hexList(const std::wstring& characters) {
  std::wstring text;
  for (const wchar_t character : characters) {
    wchar_t code[8];
    swprintf(code, 8, L"U+%04X ", static_cast<unsigned>(character));
    text += code;
  }
  return text;
}

struct SelectedFont {
  explicit SelectedFont(HFONT font) : font(font), dc(CreateCompatibleDC(nullptr)), old(SelectObject(dc, font)) {}
  ~SelectedFont() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;
  std::wstring face() const {
    wchar_t name[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, name);
    return name;
  }
  HFONT font;
  HDC dc;
  HGDIOBJ old;
};

}  // namespace

// An edit control draws a character its face lacks as the face's empty box:
// Wine falls back to no other face; Windows' font linking is set up in the
// registry for TrueType faces, not for the raster "MS Sans Serif", so it is
// not counted on. The text boxes' face has them all. Under Wine it is
// FreeSans from the host's fonts (fonts-freefont-ttf, which the setup script
// installs).
TEST(TextBoxFont, HasAGlyphForEveryCharacterABytePicks) {
  const SelectedFont font(sonafex::createTextBoxFont(fontPixels()));
  ASSERT_NE(font.font, nullptr);
  const std::wstring missing = sonafex::missingByteCharacters(font.dc);
  EXPECT_TRUE(missing.empty()) << "the text boxes' face " << testing::PrintToString(font.face()) << " lacks "
                               << testing::PrintToString(hexList(missing));
}

// Why the text boxes need a face of their own: the windows' face lacks the
// control pictures (Windows: a raster font of the code page; Wine: the host
// face it maps the name to, Noto Sans here).
TEST(TextBoxFont, TheWindowsFaceLacksTheControlPictures) {
  const SelectedFont font(sonafex::createFont(widen(facts::kFontFace), fontPixels()));
  EXPECT_NE(sonafex::missingByteCharacters(font.dc).find(L'\u2400'), std::wstring::npos)
      << testing::PrintToString(font.face());
}

// The text box of the running program lays its characters out with the
// advances of that font: a box drawn from another face (its empty boxes, or a
// face without the pictures) has other widths.
TEST_F(Win32Windows, TextBoxDrawsControlBytesWithTheTextBoxFont) {
  writeFile(folder_ / "d20sem.hru", nameList(3));
  const std::string name("\x00\x01\x07\x09\x0A\x0D\x1B\x1F\x7F\xAD", 10);
  writeFile(folder_ / "odd.lib", libraryRecord(name, {1}));
  Program program(folder_.path());
  click(controlOf(program.window(facts::kStartWindow), facts::kStartWindow, "BitBtn1"));
  HWND chooser = program.window(facts::kChooser);
  ASSERT_NE(chooser, nullptr);
  clickLater(controlOf(chooser, facts::kChooser, "LibBtn"));
  answerFileDialog(program, facts::kLibraryDialog.title, (folder_.path() / "odd.lib").wstring());
  HWND view = program.window(facts::kLibraryView);
  ASSERT_NE(view, nullptr);
  HWND memo = controlOf(view, facts::kLibraryView, "Memo1");
  click(controlOf(view, facts::kLibraryView, "Button1"));
  const std::wstring line = textOf(memo);
  ASSERT_EQ(line.substr(0, 10), L"\u2400\u2401\u2407\u2409\u240A\u240D\u241B\u241F\u2421\u2010");

  const SelectedFont font(sonafex::createTextBoxFont(fontPixels()));
  const auto xOf = [&](int index) {
    DWORD_PTR position = 0;
    SendMessageTimeoutW(memo, EM_POSFROMCHAR, index, 0, SMTO_ABORTIFHUNG, kPatience, &position);
    return static_cast<int>(static_cast<short>(LOWORD(position)));
  };
  // Where each of the ten characters ends, from the first one's start.
  std::vector<int> shown;
  std::vector<int> laidOut;
  for (int count = 1; count <= 10; ++count) {
    shown.push_back(xOf(count) - xOf(0));
    SIZE extent{};
    GetTextExtentPoint32W(font.dc, line.c_str(), count, &extent);
    laidOut.push_back(extent.cx);
  }
  EXPECT_EQ(shown, laidOut) << "the text box does not draw with the face " << testing::PrintToString(font.face());
  PostMessageW(view, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.exitCode(), 0);
}
