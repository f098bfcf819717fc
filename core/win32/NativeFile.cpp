#include "NativeFile.h"

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "SystemPath.h"

namespace sonafex {

namespace {

using win32::fullPath;
using win32::identify;
using win32::narrow;
using win32::systemPath;
using win32::systemText;
using win32::widen;

// Windows' numbers for a missing file, a missing path, too many open files
// and denied access are the table's 2 to 5 already.
OsError errorFor(DWORD number) {
  OsError error;
  error.code = static_cast<int>(number);
  error.named = number == ERROR_FILE_NOT_FOUND || number == ERROR_PATH_NOT_FOUND ||
                number == ERROR_TOO_MANY_OPEN_FILES || number == ERROR_ACCESS_DENIED;
  error.text = systemText(number);
  return error;
}

HANDLE asHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

NativeFile::NativeFile(NativeFile&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  if (this != &other) {
    if (isOpen()) ::CloseHandle(asHandle(handle_));
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

NativeFile::~NativeFile() {
  if (isOpen()) ::CloseHandle(asHandle(handle_));
}

bool NativeFile::open(const std::string& path, Access access, OsError& error) {
  DWORD rights = GENERIC_READ;
  DWORD sharing = 0;
  DWORD disposition = OPEN_EXISTING;
  switch (access) {
    case Access::ReadText:
      sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
      break;
    case Access::ReadRecords:
      break;
    case Access::ReadDisk:
      // A card's drive is held open by the system itself.
      sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
      break;
    case Access::CreateText:
      // The share check comes before the truncation, so a file another
      // program writes is refused with its bytes untouched.
      rights = GENERIC_WRITE;
      sharing = FILE_SHARE_READ;
      disposition = CREATE_ALWAYS;
      break;
  }
  const std::wstring name = systemPath(path);
  // An empty name is no file; the system calls it a missing path.
  if (name.empty()) {
    error = errorFor(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const HANDLE handle =
      ::CreateFileW(name.c_str(), rights, sharing, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = errorFor(::GetLastError());
    return false;
  }
  // A pipe or a device (NUL, CON) is no library and no name list.
  if (access != Access::CreateText && ::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    error = errorFor(ERROR_INVALID_PARAMETER);
    error.text = "It is not a regular file";
    error.notRegularFile = true;
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

std::int64_t NativeFile::read(char* buffer, std::size_t size, OsError& error) {
  std::size_t done = 0;
  while (done < size) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(asHandle(handle_), buffer + done, ask, &got, nullptr)) {
      const DWORD number = ::GetLastError();
      // A pipe whose writer is gone has ended, as a file does.
      if (number == ERROR_BROKEN_PIPE || number == ERROR_HANDLE_EOF) break;
      error = errorFor(number);
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t NativeFile::readAt(char* buffer, std::size_t size, std::uint64_t offset, OsError& error) {
  DWORD number = 0;
  const std::int64_t got = win32::readFullyAt(asHandle(handle_), buffer, size, offset, number);
  if (got < 0) error = errorFor(number);
  return got;
}

bool NativeFile::stamp(FileStamp& stamp) const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(asHandle(handle_), &info)) return false;
  stamp = win32::stampFrom(info);
  return true;
}

bool NativeFile::write(const char* data, std::size_t size, OsError& error) {
  while (size > 0) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(asHandle(handle_), data, ask, &put, nullptr)) {
      error = errorFor(::GetLastError());
      return false;
    }
    data += put;
    size -= put;
  }
  return true;
}

bool NativeFile::writeStandardOutput(const char* data, std::size_t size, OsError& error) {
  // Through the C library's descriptor, which the console's binary mode and
  // its errno words come with.
  const auto failed = [&] {
    error = OsError{};
    error.code = errno;
    error.text = std::strerror(errno);
    return false;
  };
  if (std::fflush(stdout) != 0) return failed();
  while (size > 0) {
    const int put = ::_write(1, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
    if (put < 0) return failed();
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool NativeFile::close(OsError& error) {
  if (!isOpen()) return true;
  const HANDLE handle = asHandle(std::exchange(handle_, kNoHandle));
  if (!::CloseHandle(handle)) {
    error = errorFor(::GetLastError());
    return false;
  }
  return true;
}

bool NativeFile::sameFile(const std::string& first, const std::string& second) {
  BY_HANDLE_FILE_INFORMATION one{};
  BY_HANDLE_FILE_INFORMATION other{};
  return identify(first, one) && identify(second, other) && win32::sameIdentity(one, other);
}

std::string NativeFile::sharingViolationText() {
  return systemText(ERROR_SHARING_VIOLATION);
}

std::string NativeFile::absolutePath(const std::string& path) {
  const std::wstring wide = widen(path);
  if (wide.empty()) return path;
  const std::wstring full = fullPath(wide);
  return full.empty() ? path : narrow(full);
}

}  // namespace sonafex
