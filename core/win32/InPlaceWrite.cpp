// The file calls of the in-place write and its journal on the wide Win32 API.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "InPlaceFile.h"
#include "SafeSave.h"
#include "SystemPath.h"

namespace sonafex::inplace {

namespace {

using win32::systemPath;

HANDLE asHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// The system's words end in a full stop and a line end already.
[[noreturn]] void refuse(DWORD number) {
  std::string words = win32::systemText(number);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
    words.pop_back();
  throw Refusal{words, number == ERROR_FILE_EXISTS || number == ERROR_ALREADY_EXISTS};
}

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

}  // namespace

OpenFile OpenFile::create(const std::string& path) {
  // Others may read it and delete it (a recovery by another process), never write it.
  const HANDLE handle =
      ::CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) refuse(::GetLastError());
  return OpenFile(reinterpret_cast<std::intptr_t>(handle), true);
}

OpenFile OpenFile::openForReading(const std::string& path) {
  const HANDLE handle = ::CreateFileW(systemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) refuse(::GetLastError());
  return OpenFile(reinterpret_cast<std::intptr_t>(handle), true);
}

OpenFile OpenFile::borrow(LockedFile& file) {
  if (file.use_ != LockedFile::Use::ChangeInPlace) throw Refusal{"It was opened only to be read"};
  return OpenFile(file.handle_, false);
}

OpenFile::OpenFile(OpenFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)), owned_(other.owned_) {}

OpenFile::~OpenFile() {
  if (owned_ && handle_ != -1) ::CloseHandle(asHandle(handle_));
}

std::uint64_t OpenFile::size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(asHandle(handle_), &size)) refuse(::GetLastError());
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t OpenFile::readAt(char* buffer, std::size_t size, std::uint64_t offset) {
  DWORD number = 0;
  const std::int64_t got = win32::readFullyAt(asHandle(handle_), buffer, size, offset, number);
  if (got < 0) refuse(number);
  return static_cast<std::size_t>(got);
}

void OpenFile::writeAt(const char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    OVERLAPPED place = at(offset);
    DWORD put = 0;
    if (!::WriteFile(asHandle(handle_), data, ask, &put, &place)) refuse(::GetLastError());
    if (put == 0) refuse(ERROR_WRITE_FAULT);
    data += put;
    offset += put;
    size -= put;
  }
}

void OpenFile::flush() {
  if (!::FlushFileBuffers(asHandle(handle_))) refuse(::GetLastError());
}

void OpenFile::resize(std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFileInformationByHandle(asHandle(handle_), FileEndOfFileInfo, &end, sizeof end)) refuse(::GetLastError());
}

void OpenFile::close() {
  if (!owned_ || handle_ == -1) return;
  if (!::CloseHandle(asHandle(std::exchange(handle_, -1)))) refuse(::GetLastError());
}

void OpenFile::restamp(LockedFile& file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(asHandle(file.handle_), &info)) file.stamp_ = win32::stampFrom(info);
}

Presence presenceOf(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Presence::Absent;
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ? Presence::Other : Presence::File;
}

void removeFile(const std::string& path) {
  if (!::DeleteFileW(systemPath(path).c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) refuse(::GetLastError());
}

void flushFolderOf(const std::string&) {
  // Windows has no call to flush a folder. NTFS logs a file's creation and
  // deletion in its own journal, which FlushFileBuffers on the file commits:
  // the journal's name is on the disk once the journal is flushed. Its
  // deletion may be lost to a power cut; a journal that comes back then puts
  // back the old bytes, and the image is the old one, whole.
}

void requireWritable(const std::string& image) {
  const std::wstring name = systemPath(image);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) refuse(::GetLastError());
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) throw Refusal{"the image is marked read-only"};
  // Shared with everyone: it only asks, and must not stop a writer under way.
  const HANDLE handle =
      ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Held by another edit, whose end the lock waits for.
    if (const DWORD number = ::GetLastError(); number != ERROR_SHARING_VIOLATION) refuse(number);
    return;
  }
  ::CloseHandle(handle);
  // A folder's read-only mark does not stop Windows writing in it; a folder
  // that cannot be written refuses the journal's removal, said then.
}

}  // namespace sonafex::inplace
