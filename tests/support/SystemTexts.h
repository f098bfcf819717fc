// The operating system's own words for the failures the tests provoke, as the
// program shows them (trailing full stop removed).
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace sonafex::testing {

#ifdef _WIN32

inline bool runningOnWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

/// Windows' words; Wine's message table words them differently, so under Wine
/// the second text is expected instead.
inline std::string systemText(const char* windows, const char* wine) {
  return runningOnWine() ? wine : windows;
}

inline const std::string kNoSuchFileText = systemText("The system cannot find the file specified", "File not found");
/// Windows opens no folder as a file: access is denied.
inline const std::string kFolderAsFileText = systemText("Access is denied", "Access denied");
inline const std::string kSharingViolationText =
    systemText("The process cannot access the file because it is being used by another process", "Sharing violation");

#else

inline const std::string kNoSuchFileText = "No such file or directory";
inline const std::string kFolderAsFileText = "Is a directory";

#endif

}  // namespace sonafex::testing
