#include "NativeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "FileCalls.h"

namespace sonafex {

namespace {

// A bare ENOENT says nothing about which part of the path is missing; the
// table tells a missing file (2) from a missing folder on the way (3).
bool parentFolderExists(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  struct stat info {};
  // A removed working directory still answers stat, with no links left.
  return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_nlink > 0;
}

OsError errorFor(int number, const std::string& path, bool creating) {
  OsError error;
  error.text = std::strerror(number);
  switch (number) {
    case ENOENT:
      error.code = (creating || !parentFolderExists(path)) ? 3 : 2;
      break;
    case ENOTDIR:
      error.code = 3;
      break;
    case EMFILE:
    case ENFILE:
      error.code = 4;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      error.code = 5;
      break;
    default:
      // EIO is 5 here, the table's number for denied access: an unnamed
      // failure keeps its own number and is never read as a named one.
      error.code = number;
      return error;
  }
  error.named = true;
  return error;
}

// Other programs may read an export file while an action writes it, but not
// write it: an advisory lock, held until the close, keeps a second writer that
// asks for it (another run, the windows) out. The lock goes with the
// descriptor, so a failed run leaves none behind.
bool lockForWriting(int fd, OsError& error) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  // EWOULDBLOCK: the other writer's file stays as it is. Any other refusal
  // says the file cannot be locked at all (a pipe on some systems, a file
  // system without locks); it is written unguarded, as before locks.
  if (locked != 0 && errno == EWOULDBLOCK) {
    error = errorFor(errno, {}, true);
    return false;
  }
  struct stat info {};
  // A pipe or a device has nothing to truncate.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    int cut;
    do {
      cut = ::ftruncate(fd, 0);
    } while (cut != 0 && errno == EINTR);
    if (cut != 0) {
      error = errorFor(errno, {}, true);
      return false;
    }
  }
  return true;
}

}  // namespace

NativeFile::NativeFile(NativeFile&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  if (this != &other) {
    if (isOpen()) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

NativeFile::~NativeFile() {
  if (isOpen()) ::close(static_cast<int>(handle_));
}

bool NativeFile::open(const std::string& path, Access access, OsError& error) {
  // POSIX has no share modes; the sharing rules of the Windows layer are not faked here.
  const bool creating = access == Access::CreateText;
  // Opening a named pipe waits for the other end, which may never come.
  // Without waiting, a pipe nobody writes to reads as an empty file, and one
  // nobody reads from cannot be created (ENXIO).
  // An export file is truncated only once it is locked (below), so a second
  // writer is turned away before it changes a byte.
  const int flags = (creating ? (O_WRONLY | O_CREAT) : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errorFor(errno, path, creating);
    return false;
  }
  if (creating && !lockForWriting(fd, error)) {
    ::close(fd);
    return false;
  }
  if (!creating) {
    // A folder opens for reading here but never reads; Windows refuses to open it.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(fd);
      error = errorFor(EISDIR, path, creating);
      return false;
    }
    // A pipe reads as an empty file when nobody writes to it, and a device
    // such as /dev/zero never ends: neither is a library or a name list.
    if (!S_ISREG(info.st_mode) && !(access == Access::ReadDisk && S_ISBLK(info.st_mode))) {
      ::close(fd);
      error = errorFor(EINVAL, path, creating);
      error.text = "It is not a regular file";
      error.notRegularFile = true;
      return false;
    }
  }
  // Writes wait for their pipe as usual. A file opened for reading is a
  // regular file by now, which O_NONBLOCK leaves alone: two calls fewer for
  // each of the thousands of libraries a catalogue opens.
  if (creating) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle_ = fd;
  return true;
}

std::int64_t NativeFile::read(char* buffer, std::size_t size, OsError& error) {
  int number = 0;
  const std::int64_t got = posix::readFully(static_cast<int>(handle_), buffer, size, nullptr, number);
  if (got < 0) error = errorFor(number, {}, false);
  return got;
}

std::int64_t NativeFile::readAt(char* buffer, std::size_t size, std::uint64_t offset, OsError& error) {
  int number = 0;
  const std::int64_t got = posix::readFully(static_cast<int>(handle_), buffer, size, &offset, number);
  if (got < 0) error = errorFor(number, {}, false);
  return got;
}

namespace {

bool writeAll(int fd, const char* data, std::size_t size, OsError& error) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      error = errorFor(errno, {}, false);
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

bool NativeFile::write(const char* data, std::size_t size, OsError& error) {
  return writeAll(static_cast<int>(handle_), data, size, error);
}

bool NativeFile::writeStandardOutput(const char* data, std::size_t size, OsError& error) {
  if (std::fflush(stdout) != 0) {
    error = errorFor(errno, {}, false);
    return false;
  }
  return writeAll(STDOUT_FILENO, data, size, error);
}

bool NativeFile::close(OsError& error) {
  if (!isOpen()) return true;
  const int fd = static_cast<int>(std::exchange(handle_, kNoHandle));
  // The descriptor is gone after close() whatever it returns, EINTR included.
  if (::close(fd) != 0 && errno != EINTR) {
    error = errorFor(errno, {}, false);
    return false;
  }
  return true;
}

bool NativeFile::stamp(FileStamp& stamp) const {
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0) return false;
  stamp = posix::stampFrom(info);
  // A block device's size is what it holds, which stat() does not say.
  if (S_ISBLK(info.st_mode)) {
    const off_t end = ::lseek(static_cast<int>(handle_), 0, SEEK_END);
    if (end < 0) return false;
    stamp.size = static_cast<std::uint64_t>(end);
  }
  return true;
}

namespace {

bool foldsTogether(const std::string& one, const std::string& other) {
  const auto beyondAscii = [](const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  };
  if (beyondAscii(one) || beyondAscii(other)) return true;
  return std::equal(one.begin(), one.end(), other.begin(), other.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

bool folderHolds(DIR* entries, const std::string& name) {
  ::rewinddir(entries);
  while (const dirent* entry = ::readdir(entries))
    if (name == entry->d_name) return true;
  return false;
}

// Where the file system folds letter case (FAT, exFAT, a FUSE mount of
// either), two spellings of one name reach one file, and some of them (FUSE
// mounts) give each spelling an inode number of its own. The folder's own
// list tells: it holds each of two files under its exact name, but a file
// under one name only.
bool oneEntryUnderTwoNames(const std::string& first, const std::string& second) {
  char one[PATH_MAX];
  char other[PATH_MAX];
  if (::realpath(first.c_str(), one) == nullptr || ::realpath(second.c_str(), other) == nullptr) return false;
  const std::string a = one;
  const std::string b = other;
  if (a == b) return true;
  // Spellings of one name differ in letter case only: as many folders deep,
  // each part as long (or past ASCII, where a folded letter may take another
  // number of bytes) and equal but for case.
  if (std::count(a.begin(), a.end(), '/') != std::count(b.begin(), b.end(), '/') || !foldsTogether(a, b))
    return false;
  const std::string::size_type slashA = a.find_last_of('/');
  const std::string::size_type slashB = b.find_last_of('/');
  const std::string folderA = slashA == 0 ? "/" : a.substr(0, slashA);
  const std::string folderB = slashB == 0 ? "/" : b.substr(0, slashB);
  const std::string nameA = a.substr(slashA + 1);
  const std::string nameB = b.substr(slashB + 1);
  if (folderA != folderB && !NativeFile::sameFile(folderA, folderB)) return false;
  if (nameA == nameB) return true;
  DIR* entries = ::opendir(folderA.c_str());
  if (entries == nullptr) return false;
  const bool twoFiles = folderHolds(entries, nameA) && folderHolds(entries, nameB);
  ::closedir(entries);
  return !twoFiles;
}

}  // namespace

bool NativeFile::sameFile(const std::string& first, const std::string& second) {
  struct stat one {};
  struct stat other {};
  if (::stat(first.c_str(), &one) != 0 || ::stat(second.c_str(), &other) != 0 || one.st_dev != other.st_dev)
    return false;
  return one.st_ino == other.st_ino || oneEntryUnderTwoNames(first, second);
}

std::string NativeFile::sharingViolationText() {
  return "The process cannot access the file because it is being used by another process.";
}

std::string NativeFile::absolutePath(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path current = std::filesystem::current_path(failed);
  const std::filesystem::path given(path);
  if (given.is_absolute()) return given.lexically_normal().string();
  if (failed) return path;
  return (current / given).lexically_normal().string();
}

}  // namespace sonafex
