// What the Windows file layer's units share: UTF-8 paths turned into the form
// the wide file calls take, the system's own words for an error, and a file's
// identity. Internal to core/win32.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "NativeFile.h"

namespace sonafex::win32 {

// Paths are UTF-8 inside the program and UTF-16 at the system calls only.
inline std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

inline std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

// The system's own rule for an absolute path: against the current folder of
// the moment, ".." resolved, "/" turned to "\". Empty when it fails.
inline std::wstring fullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) return {};
    if (size < full.size()) {
      full.resize(size);
      return full;
    }
    full.resize(size);  // too small: size counts the terminating zero
  }
}

// A path longer than MAX_PATH reaches the file calls only in the "\\?\"
// form, which skips the system's own parsing and so must be absolute
// and already resolved.
inline std::wstring systemPath(const std::string& path) {
  const std::wstring wide = widen(path);
  if (wide.empty()) return wide;
  std::wstring full = fullPath(wide);
  if (full.size() < MAX_PATH || full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return wide;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// A path in the absolute form, "\\?\" in front when it is long, for the
// calls that mishandle a relative one (ReplaceFileW under Wine looks for a
// relative name in no folder at all).
inline std::wstring absoluteSystemPath(const std::string& path) {
  const std::wstring full = fullPath(widen(path));
  if (full.size() < MAX_PATH || full.rfind(L"\\\\?\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The system's words for an error number, as FormatMessageW gives them (the
// line end and full stop that end them included).
inline std::string systemText(DWORD number) {
  wchar_t* text = nullptr;
  const DWORD size =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, number, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (size == 0 || text == nullptr) return "Error " + std::to_string(number);
  std::string result = narrow(std::wstring(text, size));
  ::LocalFree(text);
  return result;
}

// Opens a file only to ask who it is: no data access, so it conflicts with no
// share mode and disturbs no one who holds the file.
inline bool identify(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  const std::wstring name = systemPath(path);
  if (name.empty()) return false;
  const HANDLE handle = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  return known;
}

/// Reads until size bytes came or the file ended, from offset on. -1 with
/// number set to the system's error when a read was refused.
inline std::int64_t readFullyAt(HANDLE handle, char* buffer, std::size_t size, std::uint64_t offset, DWORD& number) {
  std::size_t done = 0;
  while (done < size) {
    const DWORD ask = static_cast<DWORD>(size - done < (1u << 30) ? size - done : (1u << 30));
    OVERLAPPED at{};
    const std::uint64_t from = offset + done;
    at.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD got = 0;
    if (!::ReadFile(handle, buffer + done, ask, &got, &at)) {
      number = ::GetLastError();
      if (number == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<std::int64_t>(done);
}

inline FileStamp stampFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  FileStamp stamp;
  stamp.volume = info.dwVolumeSerialNumber;
  stamp.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  stamp.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp.modified = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                             info.ftLastWriteTime.dwLowDateTime);
  return stamp;
}

inline bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& one, const BY_HANDLE_FILE_INFORMATION& other) {
  return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
         one.nFileIndexLow == other.nFileIndexLow;
}

}  // namespace sonafex::win32
