// The file calls of the in-place write and its journal on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "FileCalls.h"
#include "InPlaceFile.h"
#include "NativeFile.h"
#include "SafeSave.h"

namespace sonafex::inplace {

namespace {

// Throws an errno value as a Refusal. The second field is true for EEXIST alone, which tells a
// name already taken from other failures.
[[noreturn]] void refuse(int number) {
  // A call that failed without saying why must still read as a failure.
  throw Refusal{std::strerror(number == 0 ? EIO : number), number == EEXIST};
}

// "a/b.lib" gives "a", "/b.lib" gives "/", and a bare "b.lib" gives ".", the working directory.
std::string folderOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The answers of a file system that cannot flush a folder at all (some refuse
// it): it still holds the names once the system writes them out.
bool cannotFlushFolders(int number) {
  return number == ENOSYS || number == EOPNOTSUPP || number == ENOTSUP || number == EPERM || number == EINVAL ||
         number == EROFS || number == EBADF;
}

}  // namespace

// O_EXCL makes the open fail with EEXIST when the name is taken, even by a dangling symbolic link,
// so no existing file is opened or cut.
OpenFile OpenFile::create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) refuse(errno);
  return OpenFile(fd, true);
}

OpenFile OpenFile::openForReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) refuse(errno);
  return OpenFile(fd, true);
}

// The descriptor stays the LockedFile's: owned is false, so neither close() nor the destructor
// here closes it, which would also drop its lock. The LockedFile must outlive the result.
OpenFile OpenFile::borrow(LockedFile& file) {
  if (file.use_ != LockedFile::Use::ChangeInPlace) throw Refusal{"It was opened only to be read"};
  return OpenFile(file.handle_, false);
}

// The source is left with -1, so a descriptor is closed once only.
OpenFile::OpenFile(OpenFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)), owned_(other.owned_) {}

OpenFile::~OpenFile() {
  if (owned_ && handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::uint64_t OpenFile::size() const {
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0) refuse(errno);
  return static_cast<std::uint64_t>(info.st_size);
}

std::size_t OpenFile::readAt(char* buffer, std::size_t size, std::uint64_t offset) {
  int number = 0;
  const std::int64_t got = posix::readFully(static_cast<int>(handle_), buffer, size, &offset, number);
  if (got < 0) refuse(number);
  return static_cast<std::size_t>(got);
}

// pwrite may take fewer bytes than asked. If it takes 4 of 10 at offset 100, the next round writes
// the other 6 at 104. A refusal midway leaves the earlier bytes written.
void OpenFile::writeAt(const char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t put = ::pwrite(static_cast<int>(handle_), data, size, static_cast<off_t>(offset));
    if (put < 0) {
      if (errno == EINTR) continue;
      refuse(errno);
    }
    // No progress and no error would otherwise repeat this loop forever.
    if (put == 0) refuse(EIO);
    data += put;
    offset += static_cast<std::uint64_t>(put);
    size -= static_cast<std::size_t>(put);
  }
}

void OpenFile::flush() {
  while (::fsync(static_cast<int>(handle_)) != 0)
    if (errno != EINTR) refuse(errno);
}

// Cuts the file or extends it; bytes added by extending read as zeros.
void OpenFile::resize(std::uint64_t size) {
  while (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) != 0)
    if (errno != EINTR) refuse(errno);
}

void OpenFile::close() {
  if (!owned_ || handle_ < 0) return;
  // The descriptor is gone whatever close() answers.
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  if (::close(fd) != 0 && errno != EINTR) refuse(errno);
}

// A write in place changes the file's size or time, so LockedFile::unchanged() would answer false
// for the edit's own bytes. Taking the stamp again from the held descriptor makes the present
// state the one compared. If fstat fails, the old stamp stays.
void OpenFile::restamp(LockedFile& file) {
  struct stat info {};
  if (::fstat(static_cast<int>(file.handle_), &info) == 0) file.stamp_ = posix::stampFrom(info);
}

Presence presenceOf(const std::string& path) {
  struct stat info {};
  // lstat does not follow a symbolic link, so a link counts as Other even when it leads to a
  // regular file.
  if (::lstat(path.c_str(), &info) != 0) return Presence::Absent;
  return S_ISREG(info.st_mode) ? Presence::File : Presence::Other;
}

void removeFile(const std::string& path) {
  // A file already gone counts as removed, so a repeated removal succeeds.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) refuse(errno);
}

void flushFolderOf(const std::string& path) {
  const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  int number = 0;
  while (::fsync(folder) != 0) {
    if (errno == EINTR) continue;
    if (!cannotFlushFolders(errno)) number = errno;
    break;
  }
  ::close(folder);
  if (number != 0) refuse(number);
}

void requireWritable(const std::string& image) {
  // A file or folder marked read-only is left alone even by the superuser,
  // whom the system would let write it: as a save leaves it.
  struct stat info {};
  if (::stat(image.c_str(), &info) != 0) refuse(errno);
  // Mode 0444 has none of the three write bits and is refused; 0644 leaves 0200 and passes.
  if ((info.st_mode & 0222) == 0) throw Refusal{"the image is marked read-only"};
  // A trial open for writing lets the system itself decide. Without O_TRUNC it changes nothing.
  const int fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) refuse(errno);
  ::close(fd);
  const std::string folder = folderOf(image);
  // Made absolute first, so that a bare file name reports its real folder and not ".".
  const std::string unwritable = "its folder \"" + folderOf(NativeFile::absolutePath(image)) + "\" cannot be written (";
  if (::stat(folder.c_str(), &info) == 0 && (info.st_mode & 0222) == 0)
    throw Refusal{unwritable + std::strerror(EACCES) + ")"};
  // Adding or removing a name in a folder needs both write and search permission. Errors other
  // than these three do not refuse the image.
  if (::access(folder.c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    throw Refusal{unwritable + std::strerror(errno) + ")"};
}

}  // namespace sonafex::inplace
