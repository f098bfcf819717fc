#include "SafeSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "FileCalls.h"
#include "InPlaceWrite.h"
#include "NativeFile.h"

namespace sonafex {

namespace {

using posix::stampFrom;

std::atomic<SaveStepHook> stepHook{nullptr};

void reach(SaveStep step) {
  if (const SaveStepHook hook = stepHook.load()) hook(step);
}

// How long a second edit waits for the first once the first stops making
// progress (its new file stops growing). A slow save of a large library is
// waited for as long as it goes on writing.
constexpr auto kLockPatience = std::chrono::seconds(10);
// A temporary file this long untouched, whose process is gone, is left over
// from a save that was killed.
constexpr auto kStaleAfter = std::chrono::minutes(1);

constexpr char kTemporaryPrefix[] = ".sonafex-";
constexpr char kTemporarySuffix[] = ".tmp";

std::string sentence(const std::string& path, int number) {
  // A call that failed without saying why must still read as a failure.
  if (number == 0) number = EIO;
  return "Cannot save \"" + NativeFile::absolutePath(path) + "\". " + std::strerror(number) + ".";
}

std::string folderOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string folderSentence(const std::string& path, int number) {
  if (number != EACCES && number != EPERM) return sentence(path, number);
  return "Cannot save \"" + NativeFile::absolutePath(path) + "\". Its folder \"" +
         NativeFile::absolutePath(folderOf(path)) + "\" cannot be written (" + std::strerror(number) + ").";
}

// The calls a file system without these features (FAT, some network and
// FUSE mounts) answers with instead of doing them.
bool unsupported(int number) {
  return number == ENOSYS || number == EOPNOTSUPP || number == ENOTSUP || number == EPERM || number == EINVAL;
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

// 0, or the error of a folder's flush that the disk failed. A file system
// that cannot flush a folder at all (some refuse it) still holds the new
// name once the system writes it out; a disk that failed the flush may not.
int syncFolder(const std::string& path) {
  const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 0;
  int number = 0;
  while (::fsync(folder) != 0) {
    if (errno == EINTR) continue;
    if (!unsupported(errno) && errno != EROFS && errno != EBADF) number = errno;
    break;
  }
  ::close(folder);
  return number;
}

std::string unconfirmedSentence(const std::string& path, int number) {
  return "The change to \"" + NativeFile::absolutePath(path) + "\" was made, but the disk did not confirm it (" +
         std::strerror(number) + "); check the disk before relying on it.";
}

// What Sonafex last put in a library's place is recorded on its .bak, so the
// next save can tell whether the bytes it replaces are its own (kept as they
// are: the .bak holds the original) or another program's (kept as a
// numbered backup). The file's identity, size and both clocks: any write
// moves the change clock, which no program can set back.
[[maybe_unused]] constexpr char kSavedAttribute[] = "user.sonafex.saved";

std::string savedRecord(const struct stat& info) {
  return std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + " " + std::to_string(info.st_size) +
         " " + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + " " +
         std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
}

// False also when it cannot be told: a .bak without the record, or a file
// system without extended attributes (FAT).
bool lastSavedBySonafex(const std::string& backup, const struct stat& now) {
#ifdef __EMSCRIPTEN__
  // The web page's in-memory files keep no attributes: it cannot be told.
  (void)backup, (void)now;
  return false;
#else
  char value[128];
  const ssize_t size = ::getxattr(backup.c_str(), kSavedAttribute, value, sizeof value);
  return size > 0 && std::string(value, static_cast<std::size_t>(size)) == savedRecord(now);
#endif
}

void recordSaved(const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return;
  const std::string record = savedRecord(info);
  // Nothing is lost when it cannot be recorded: the next save keeps what it
  // replaces as a numbered backup.
#ifndef __EMSCRIPTEN__
  (void)::setxattr(backupPathFor(target).c_str(), kSavedAttribute, record.data(), record.size(), 0);
#endif
}

// The next free number after the highest of the numbered backups there.
unsigned nextBackupNumber(const std::string& target) {
  const std::string::size_type slash = target.find_last_of('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  unsigned highest = 0;
  DIR* entries = ::opendir(folderOf(target).c_str());
  if (entries == nullptr) return 1;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string met = entry->d_name;
    if (met.size() <= name.size() + 5 || met.compare(0, name.size() + 1, name + ".") != 0 ||
        met.compare(met.size() - 4, 4, ".bak") != 0)
      continue;
    const std::string digits = met.substr(name.size() + 1, met.size() - name.size() - 5);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    highest = std::max(highest, static_cast<unsigned>(std::stoul(digits)));
  }
  ::closedir(entries);
  return highest + 1;
}

// A library reached through a symbolic link is saved where its bytes live:
// replacing the link itself would leave the real library as it was.
std::string whereItLives(const std::string& path) {
  struct stat own {};
  if (::lstat(path.c_str(), &own) != 0 || !S_ISLNK(own.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// What a new file gets from the umask, read without changing it (umask()
// would, for a moment, for every thread).
mode_t umaskNow() {
  mode_t mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(status);
  }
  return mask;
}

bool inGroup(gid_t group) {
  if (group == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int k = 0; k < got; ++k)
    if (groups[static_cast<std::size_t>(k)] == group) return true;
  return false;
}

// Extended attributes carry the access control list and what other programs
// filed with the file; a save that dropped them would grant and take away
// access. The list and user attributes must come over; others (security
// labels, trusted data) come over where this process may set them.
void copyAttributes(int from, int to, const std::string& path) {
#ifdef __EMSCRIPTEN__
  // The web page's in-memory files have none, and its C library no calls for them.
  (void)from, (void)to, (void)path;
  return;
#endif
  ssize_t length = ::flistxattr(from, nullptr, 0);
  if (length <= 0) return;  // none, or a file system without them
  std::string names(static_cast<std::size_t>(length), '\0');
  length = ::flistxattr(from, names.data(), names.size());
  if (length < 0) return;
  names.resize(static_cast<std::size_t>(length));
  std::string value;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    const bool needed = name == "system.posix_acl_access" || name.rfind("user.", 0) == 0;
    ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (size >= 0) {
      value.assign(static_cast<std::size_t>(size), '\0');
      size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    }
    if (size < 0 || ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
      if (needed) throw SaveError(sentence(path, errno));
    }
  }
}

// The old file's owner, group, extended attributes and permission bits, onto
// the new file. The owner goes first: changing it clears the setuid and
// setgid bits, which the mode then sets again.
void copyAccess(int from, int to, const std::string& path) {
  struct stat was {};
  if (::fstat(from, &was) != 0) throw SaveError(sentence(path, errno));
  // Only the superuser can give the file back to its owner; anyone else makes
  // the new file theirs, as any editor that saves by renaming does, but keeps
  // the group the owner shares the file with when the saver belongs to it.
  if (::geteuid() == 0)
    (void)::fchown(to, was.st_uid, was.st_gid);
  else if (inGroup(was.st_gid))
    (void)::fchown(to, static_cast<uid_t>(-1), was.st_gid);
  copyAttributes(from, to, path);
  // A file system without permission bits (FAT) has nothing to keep.
  if (::fchmod(to, was.st_mode & 07777) != 0 && !unsupported(errno)) throw SaveError(sentence(path, errno));
}

// Puts from under the name to, never replacing a file there. false with
// errno EEXIST when one is.
bool placeWithoutReplacing(const std::string& from, const std::string& to, bool& linked) {
  linked = false;
  if (::link(from.c_str(), to.c_str()) == 0) {
    linked = true;
    return true;
  }
  // EMLINK: the file has all the names it can (Emscripten's in-memory files
  // never take a second one); the ways below need none.
  if (!unsupported(errno) && errno != EMLINK) return false;
#ifdef RENAME_NOREPLACE
  // A file system without hard links: the one rename that does not replace.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (!unsupported(errno)) return false;
#endif
  // Where the system has no such rename either (Emscripten's in-memory files),
  // or the file system refuses it (FUSE mounts): a name checked just before,
  // the best left.
  struct stat there {};
  if (::lstat(to.c_str(), &there) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// A backup that is there already is kept (it holds the oldest original) only
// when it is one: a file that can be read. Anything else in its place would
// leave the save without a backup, silently.
void requireUsableBackup(const std::string& backup, const std::string& library) {
  struct stat own {};
  if (::lstat(backup.c_str(), &own) != 0) return;
  const std::string start = "Cannot save \"" + NativeFile::absolutePath(library) + "\". Its backup \"" +
                            NativeFile::absolutePath(backup) + "\" ";
  const std::string advice = "; move it aside or remove it, then save again.";
  struct stat target {};
  if (::stat(backup.c_str(), &target) != 0) throw SaveError(start + "is a symbolic link to nothing" + advice);
  if (S_ISDIR(target.st_mode)) throw SaveError(start + "is a folder, not a copy of the library" + advice);
  if (!S_ISREG(target.st_mode)) throw SaveError(start + "is not a regular file" + advice);
  const int fd = ::open(backup.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw SaveError(start + "cannot be read (" + std::strerror(errno) + ")" + advice);
  ::close(fd);
}

// Temporary files of saves whose process was killed: nobody else removes them.
void removeStaleTemporaries(const std::string& folder) {
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return;
  const auto now = std::chrono::system_clock::now();
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name.rfind(kTemporaryPrefix, 0) != 0) continue;
    const std::size_t dash = name.find('-', sizeof kTemporaryPrefix - 1);
    if (dash == std::string::npos || name.size() < sizeof kTemporarySuffix ||
        name.compare(name.size() - (sizeof kTemporarySuffix - 1), std::string::npos, kTemporarySuffix) != 0)
      continue;
    const long pid = std::strtol(name.c_str() + sizeof kTemporaryPrefix - 1, nullptr, 10);
    if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    const std::string path = (folder == "/" ? "" : folder) + "/" + name;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A process of that number on another machine sharing the folder may be
    // writing it right now; such a file keeps changing.
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(info.st_mtim.tv_sec)));
    if (now - modified > kStaleAfter) ::unlink(path.c_str());
  }
  ::closedir(entries);
}

// How far the saves under way in a folder have got: the sizes of their new
// files added up. It grows while another edit is still writing.
std::uint64_t progressIn(const std::string& folder) {
  std::uint64_t total = 0;
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return 0;
  while (const dirent* entry = ::readdir(entries)) {
    if (std::strncmp(entry->d_name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0) continue;
    struct stat info {};
    const std::string path = (folder == "/" ? "" : folder) + "/" + entry->d_name;
    if (::lstat(path.c_str(), &info) == 0) total += static_cast<std::uint64_t>(info.st_size);
  }
  ::closedir(entries);
  return total;
}

// A fresh name in the folder of target that no walk takes for a library. It
// is short, so a library named near the file system's limit can be saved.
int createBeside(const std::string& target, std::string& made) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = folderOf(target);
  const std::string prefix = (folder == "/" ? "" : folder) + "/" + kTemporaryPrefix;
  for (int attempt = 0; attempt < 100; ++attempt) {
    made = prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++) + kTemporarySuffix;
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A folder marked read-only is left alone even by the superuser, whom the
// system would let write in it: as a read-only library is.
void refuseReadOnlyFolder(const std::string& target) {
  struct stat folder {};
  if (::stat(folderOf(target).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) && (folder.st_mode & 0222) == 0)
    throw SaveError(folderSentence(target, EACCES));
  if (::access(folderOf(target).c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EROFS))
    throw SaveError(folderSentence(target, errno));
}

}  // namespace

void setSaveStepHook(SaveStepHook hook) {
  stepHook.store(hook);
}

bool stampOf(const std::string& path, FileStamp& stamp) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  stamp = stampFrom(info);
  return true;
}

std::string notRegularFileMessage(const std::string& path) {
  return "Cannot save \"" + NativeFile::absolutePath(path) + "\". It is not a regular file.";
}

LockedFile::LockedFile(const std::string& path, Use use) : path_(path), handle_(-1), use_(use) {
  // Looked at before the open: a card's own device is never opened for writing.
  struct stat named {};
  if (use == Use::ChangeInPlace && ::stat(path.c_str(), &named) == 0 && S_ISBLK(named.st_mode))
    throw SaveError(blockDeviceMessage(path));
  const int access = use == Use::ChangeInPlace ? O_RDWR : O_RDONLY;
  const std::string folder = folderOf(whereItLives(path));
  auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  std::uint64_t progress = progressIn(folder);
  auto lastLook = std::chrono::steady_clock::now();
  for (;;) {
    // Without O_NONBLOCK a FIFO would hold the open until a writer came.
    const int fd = ::open(path.c_str(), access | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw SaveError(sentence(path, errno));
    struct stat held {};
    if (::fstat(fd, &held) != 0) {
      const int number = errno;
      ::close(fd);
      throw SaveError(sentence(path, number));
    }
    if (!S_ISREG(held.st_mode)) {
      ::close(fd);
      if (S_ISBLK(held.st_mode)) throw SaveError(blockDeviceMessage(path));
      throw SaveError(S_ISDIR(held.st_mode) ? sentence(path, EISDIR) : notRegularFileMessage(path));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int number = errno;
      if (number != EWOULDBLOCK && number != EINTR && !unsupported(number) && number != ENOLCK) {
        ::close(fd);
        throw SaveError(sentence(path, number));
      }
      // A file system without locks: the edit goes on unguarded against a
      // second Sonafex edit, still refused when the file changed on disk.
      if (number == EWOULDBLOCK || number == EINTR) {
        ::close(fd);
        const auto now = std::chrono::steady_clock::now();
        if (now - lastLook > std::chrono::milliseconds(500)) {
          lastLook = now;
          if (const std::uint64_t seen = progressIn(folder); seen != progress) {
            progress = seen;
            deadline = now + kLockPatience;
          }
        }
        if (now > deadline)
          throw SaveError("Cannot save \"" + NativeFile::absolutePath(path) +
                          "\". Another program is saving it; try again in a moment.");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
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
    if ((held.st_mode & 0222) == 0) {
      ::close(fd);
      throw SaveError(sentence(path, EACCES));
    }
    if (::access(path.c_str(), W_OK) != 0) {
      const int number = errno;
      ::close(fd);
      throw SaveError(sentence(path, number));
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

NewFile::NewFile(const std::string& targetPath) : target_(whereItLives(targetPath)), handle_(-1) {
  refuseReadOnlyFolder(target_);
  removeStaleTemporaries(folderOf(target_));
  const int fd = createBeside(target_, path_);
  if (fd < 0) throw SaveError(folderSentence(target_, errno));
  handle_ = fd;
  reach(SaveStep::NewFileMade);
}

NewFile::~NewFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  if (placed_) return;
  ::unlink(path_.c_str());
  // A save that did not take place leaves no backup of its own behind.
  for (const std::string& backup : backupsMade_) ::unlink(backup.c_str());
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

// Keeps old's bytes under path: a second name for them, which costs
// nothing and which the swap leaves in place; but when the library has other
// names, a write through one of them would change such a backup too, so it
// is a copy then, as it is where the file system has no hard links. False
// when something is at path already.
bool NewFile::keepBytesOf(LockedFile& old, const std::string& path) {
  const int oldFd = static_cast<int>(old.handle_);
  struct stat was {};
  if (::fstat(oldFd, &was) != 0) throw SaveError(sentence(target_, errno));
  const std::string self = "/proc/self/fd/" + std::to_string(oldFd);
  const int linked = was.st_nlink == 1
                         ? (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno)
                         : ENOTSUP;
  if (linked == 0) return true;
  if (linked == EEXIST) return false;
  NewFile copy(path);
  copy.copyBytesOf(old);
  copyAccess(oldFd, static_cast<int>(copy.handle_), target_);
  copy.flush();
  bool linkedCopy = false;
  if (placeWithoutReplacing(copy.path_, path, linkedCopy)) {
    copy.placed_ = !linkedCopy;
    return true;
  }
  if (errno != EEXIST) throw SaveError(sentence(target_, errno));
  return false;
}

void NewFile::prepare(LockedFile& old, KeepReplaced keep) {
  const int oldFd = static_cast<int>(old.handle_);
  copyAccess(oldFd, static_cast<int>(handle_), target_);
  flush();
#ifdef __EMSCRIPTEN__
  // The web page saves into the tab's memory and offers what it saved for
  // download; the user's own files, which it never writes, are the
  // originals. A backup there is memory nobody can reach, one more copy at
  // every save.
  (void)keep;
  prepared_ = true;
  reach(SaveStep::BackupMade);
  return;
#endif

  // The backups are made from the file that was read (the open descriptor),
  // never by name: the name may point at another program's file by now.
  const std::string backup = backupPathFor(target_);
  requireUsableBackup(backup, target_);
  struct stat was {};
  if (::fstat(oldFd, &was) != 0) throw SaveError(sentence(target_, errno));
  struct stat there {};
  const bool hadBackup = ::lstat(backup.c_str(), &there) == 0;
  if (!hadBackup) {
    if (keepBytesOf(old, backup))
      backupsMade_.push_back(backup);
    else
      requireUsableBackup(backup, target_);
  }
  // The .bak holds the oldest original; bytes that no Sonafex save wrote
  // would be lost by this one unless kept besides.
  if (hadBackup && (keep == KeepReplaced::Always || !lastSavedBySonafex(backup, was))) {
    if (!keepNumberedBackup(old, nextBackupNumber(target_))) throw SaveError(sentence(target_, EEXIST));
  }
  if (!backupsMade_.empty())
    if (const int number = syncFolder(backup); number != 0) throw SaveError(sentence(target_, number));
  prepared_ = true;
  reach(SaveStep::BackupMade);
}

void NewFile::swapIn(LockedFile& old) {
  if (!prepared_) prepare(old);
  // The last look before the swap: another program's write up to this moment
  // is kept, and the save refused. No POSIX call compares and swaps in one,
  // so a write between this look and the rename below is still replaced.
  if (!old.unchanged()) throw SaveError(changedOnDiskMessage(old.path_));
  if (::rename(path_.c_str(), target_.c_str()) != 0) throw SaveError(sentence(target_, errno));
  placed_ = true;
  reach(SaveStep::Swapped);
  recordSaved(target_);
  if (const int number = syncFolder(target_); number != 0) throw UnconfirmedSave(unconfirmedSentence(target_, number));
  reach(SaveStep::FolderSynced);
}

void NewFile::create() {
  // Made as any new file is: readable and writable as the umask allows.
  if (::fchmod(static_cast<int>(handle_), 0666 & ~umaskNow()) != 0 && !unsupported(errno))
    throw SaveError(sentence(target_, errno));
  flush();
  // Never replaces what is there, so a file that appeared meanwhile is left alone.
  bool linked = false;
  if (!placeWithoutReplacing(path_, target_, linked)) {
    if (errno == EEXIST)
      throw SaveError("Cannot save \"" + NativeFile::absolutePath(target_) + "\". The file exists already.");
    throw SaveError(sentence(target_, errno));
  }
  if (linked) ::unlink(path_.c_str());
  placed_ = true;
  reach(SaveStep::Swapped);
  if (const int number = syncFolder(target_); number != 0) throw UnconfirmedSave(unconfirmedSentence(target_, number));
  reach(SaveStep::FolderSynced);
}

void NewFile::put() {
  // An output file made again keeps the permission bits it had; a new one
  // gets what any new file gets.
  struct stat there {};
  const mode_t mode = ::stat(target_.c_str(), &there) == 0 ? (there.st_mode & 0777) : (0666 & ~umaskNow());
  if (::fchmod(static_cast<int>(handle_), mode) != 0 && !unsupported(errno)) throw SaveError(sentence(target_, errno));
  flush();
  if (::rename(path_.c_str(), target_.c_str()) != 0) throw SaveError(sentence(target_, errno));
  placed_ = true;
  reach(SaveStep::Swapped);
  if (const int number = syncFolder(target_); number != 0) throw UnconfirmedSave(unconfirmedSentence(target_, number));
  reach(SaveStep::FolderSynced);
}

}  // namespace sonafex
