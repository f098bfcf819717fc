#include "SafeSave.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "FileCalls.h"
#include "NativeFile.h"

namespace sonafex {

namespace {

using posix::stampFrom;

std::atomic<SaveStepHook> stepHook{nullptr};

void reach(SaveStep step) {
  if (const SaveStepHook hook = stepHook.load()) hook(step);
}

// How long a second edit waits for the first before it gives up.
constexpr auto kLockPatience = std::chrono::seconds(10);

std::string sentence(const std::string& path, int number) {
  return "Cannot save \"" + NativeFile::absolutePath(path) + "\". " + std::strerror(number) + ".";
}

std::string folderOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void writeAll(int fd, const char* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw SaveError(sentence(path, errno));
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

void syncFolder(const std::string& path) {
  const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  // The rename is made; a folder that cannot be synced (some file systems
  // refuse it) still holds the new name once the system writes it out.
  ::fsync(folder);
  ::close(folder);
}

// A fresh name in the folder of target that no walk takes for a library.
int createBeside(const std::string& target, std::string& made) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = folderOf(target);
  const std::string prefix = (folder == "/" ? "" : folder) + "/." + nameOf(target) + ".sonafex-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    made = prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::string backupPathFor(const std::string& path) {
  return path + ".bak";
}

void setSaveStepHook(SaveStepHook hook) {
  stepHook.store(hook);
}

bool stampOf(const std::string& path, FileStamp& stamp) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  stamp = stampFrom(info);
  return true;
}

LockedFile::LockedFile(const std::string& path) : path_(path), handle_(-1) {
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw SaveError(sentence(path, errno));
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      const int number = errno != 0 && !S_ISREG(held.st_mode) ? EINVAL : errno;
      ::close(fd);
      throw SaveError(sentence(path, S_ISDIR(held.st_mode) ? EISDIR : number));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int number = errno;
      ::close(fd);
      if (number != EWOULDBLOCK && number != EINTR) throw SaveError(sentence(path, number));
      if (std::chrono::steady_clock::now() > deadline)
        throw SaveError("Cannot save \"" + NativeFile::absolutePath(path) +
                        "\". Another program is saving it; try again in a moment.");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    // The edit that held the lock may have swapped a new file in under this
    // name: the lock then sits on the old one, and the edit starts again on
    // the file the name points at now.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
      ::close(fd);
      if (std::chrono::steady_clock::now() > deadline) throw SaveError(sentence(path, EAGAIN));
      continue;
    }
    // Renaming over a file needs only the folder's permission; a file marked
    // read-only is left alone all the same, even for the superuser.
    if ((held.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) {
      ::close(fd);
      throw SaveError(sentence(path, EACCES));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    handle_ = fd;
    stamp_ = stampFrom(held);
    permissions_ = held.st_mode & 07777;
    return;
  }
}

LockedFile::~LockedFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::size_t LockedFile::readAt(char* buffer, std::size_t size, std::uint64_t offset) {
  int number = 0;
  const std::int64_t got = posix::readFully(static_cast<int>(handle_), buffer, size, &offset, number);
  if (got < 0) throw SaveError(sentence(path_, number));
  return static_cast<std::size_t>(got);
}

bool LockedFile::unchanged() const {
  struct stat held {};
  FileStamp named;
  return ::fstat(static_cast<int>(handle_), &held) == 0 && stampFrom(held) == stamp_ && stampOf(path_, named) &&
         named == stamp_;
}

NewFile::NewFile(const std::string& targetPath) : target_(targetPath), handle_(-1) {
  const int fd = createBeside(targetPath, path_);
  if (fd < 0) throw SaveError(sentence(targetPath, errno));
  handle_ = fd;
  reach(SaveStep::NewFileMade);
}

NewFile::~NewFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  if (!placed_) ::unlink(path_.c_str());
}

void NewFile::write(const char* data, std::size_t size) {
  writeAll(static_cast<int>(handle_), data, size, target_);
}

void NewFile::flush() {
  reach(SaveStep::NewFileWritten);
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  const bool synced = ::fsync(fd) == 0;
  const int number = errno;
  if (::close(fd) != 0 && errno != EINTR) throw SaveError(sentence(target_, errno));
  if (!synced) throw SaveError(sentence(target_, number));
  reach(SaveStep::NewFileSynced);
}

void NewFile::replace(LockedFile& old) {
  if (::chmod(path_.c_str(), old.permissions_) != 0) throw SaveError(sentence(target_, errno));
  struct stat owner {};
  // Only the superuser can give the file back to its owner; anyone else makes
  // the new file theirs, as any editor that saves by renaming does.
  if (::geteuid() == 0 && ::fstat(static_cast<int>(old.handle_), &owner) == 0)
    (void)::chown(path_.c_str(), owner.st_uid, owner.st_gid);
  flush();

  // The backup costs nothing: a second name for the old bytes, which the
  // rename below leaves in place. Where the file system has no hard links it
  // is a whole copy, made under a new name first so it is never half there.
  const std::string backup = backupPathFor(target_);
  bool backupMade = false;
  if (::link(target_.c_str(), backup.c_str()) == 0) {
    backupMade = true;
  } else if (errno != EEXIST) {
    NewFile copy(backup);
    std::string block(1 << 20, '\0');
    for (std::uint64_t at = 0;;) {
      const std::size_t got = old.readAt(block.data(), block.size(), at);
      copy.write(block.data(), got);
      at += got;
      if (got < block.size()) break;
    }
    copy.flush();
    if (::link(copy.path_.c_str(), backup.c_str()) == 0) {
      backupMade = true;
    } else if (errno != EEXIST) {
      throw SaveError(sentence(target_, errno));
    }
  }
  if (backupMade) syncFolder(backup);
  reach(SaveStep::BackupMade);

  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    const int number = errno;
    if (backupMade) ::unlink(backup.c_str());
    throw SaveError(sentence(target_, number));
  }
  placed_ = true;
  reach(SaveStep::Swapped);
  syncFolder(target_);
  reach(SaveStep::FolderSynced);
}

void NewFile::create() {
  flush();
  // link() never replaces what is there, so a file that appeared meanwhile
  // is left alone.
  if (::link(path_.c_str(), target_.c_str()) != 0) {
    const int number = errno;
    if (number == EEXIST)
      throw SaveError("Cannot save \"" + NativeFile::absolutePath(target_) + "\". The file exists already.");
    if (number != EPERM && number != ENOSYS && number != EOPNOTSUPP) throw SaveError(sentence(target_, number));
    // A file system without hard links: the one rename that does not replace.
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0)
      throw SaveError(sentence(target_, errno));
    placed_ = true;
  } else {
    ::unlink(path_.c_str());
    placed_ = true;
  }
  reach(SaveStep::Swapped);
  syncFolder(target_);
  reach(SaveStep::FolderSynced);
}

}  // namespace sonafex
