// sonafex-collection.exe [--names FILE] [--charset atari-st|windows-1252] [PATH...]:
// the collection window on the Win32 API, over the shared collection model.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "Charset.h"
#include "CollectionTexts.h"
#include "CollectionWindow.h"
#include "WideText.h"

namespace {

constexpr wchar_t kUsage[] =
    L"Usage: sonafex-collection.exe [--names FILE] [--charset atari-st|windows-1252] [PATH...]";

struct Arguments {
  std::string names;
  std::optional<sonafex::Charset> charset;  ///< as last chosen in the window, unless given
  std::vector<std::string> paths;
};

// Stops at the first word it cannot accept and returns false, which makes wWinMain show the usage.
// A repeated option replaces the earlier value, while paths add up in the order given.
bool readArguments(Arguments& arguments) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return false;
  bool good = true;
  for (int at = 1; at < count && good; ++at) {
    const std::wstring word = words[at];
    // An option standing last has no value, fails this test and is refused by the "--" branch
    // below.
    if ((word == L"--names" || word == L"--charset") && at + 1 < count) {
      const std::string value = sonafex::utf8FromWide(words[++at]);
      if (word == L"--names") {
        arguments.names = value;
      } else if (const auto charset = sonafex::charsetNamed(value)) {
        arguments.charset = *charset;
      } else {
        good = false;
      }
    } else if (word.starts_with(L"--")) {
      good = false;
    } else {
      arguments.paths.push_back(sonafex::utf8FromWide(word));
    }
  }
  // The words share one block, so a single call frees them; the arguments hold copies.
  LocalFree(words);
  return good;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  Arguments arguments;
  if (!readArguments(arguments)) {
    MessageBoxW(nullptr, kUsage, sonafex::widen(sonafex::collection::kTitle).c_str(), MB_OK | MB_ICONERROR);
    return 2;
  }
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS |
                                                     ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // The folder picker is a COM object.
  const bool comReady = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  int status = 0;
  {
    // The inner block destroys the window before CoUninitialize() runs.
    sonafex::CollectionWindow window(instance, arguments.charset, arguments.names);
    window.openPaths(arguments.paths);
    MSG msg{};
    // Ends on WM_QUIT, which gives 0, and also on an error, which gives -1 and would otherwise
    // loop on.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      // A message already handled there must not be dispatched a second time.
      if (window.preTranslate(msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    status = static_cast<int>(msg.wParam);
  }
  // Only a successful CoInitializeEx() is balanced; without COM the program still runs.
  if (comReady) CoUninitialize();
  return status;
}
