// A preloaded shim that makes the OS refuse calls on one file, for tests that
// must show what a dying disk or a full one does midway through a listing.
// The file layer under test stays unchanged: the shim sits between it and libc.
//
//   SONAFEX_FAULT_FILE   the file's base name, matched at open; a final "*"
//                        matches any name that starts with what comes before it
//   SONAFEX_FAULT_CALL   open, read, write (pwrite too), fsync or close
//   SONAFEX_FAULT_AFTER  how many such calls on that file succeed first (default 0)
//   SONAFEX_FAULT_ERRNO  the error number the refused calls give (default EIO)
//   SONAFEX_FAULT_TIMES  how many calls are refused before they succeed again
//                        (default: every later one)
//
// Once a call is refused, every later call of that kind on the file is too,
// unless SONAFEX_FAULT_TIMES says how many.
//
//   SONAFEX_SPARE_DESCRIPTORS  at start, take descriptors until only this many
//                              are left below the limit on open files
//
// The program loader needs descriptors of its own, so a limit set before the
// program starts cannot leave it none; taking them here, once it runs, can.
//
//   SONAFEX_FAULT_FAT  the calls a FAT file system mounted through FUSE cannot
//                      do fail as they fail there: fchmod and fchown (ENOSYS),
//                      link (EPERM), linkat (EXDEV), the extended attributes
//                      (ENOTSUP), and flock (ENOLCK), as where locks are missing
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxDescriptors = 4096;

struct Plan {
  bool loaded = false;
  const char* file = nullptr;
  const char* call = "";
  long after = 0;
  long times = -1;  // every one
  int error = EIO;
};

Plan& plan() {
  static Plan plan;
  if (!plan.loaded) {
    plan.loaded = true;
    plan.file = std::getenv("SONAFEX_FAULT_FILE");
    if (const char* call = std::getenv("SONAFEX_FAULT_CALL")) plan.call = call;
    if (const char* after = std::getenv("SONAFEX_FAULT_AFTER")) plan.after = std::atol(after);
    if (const char* error = std::getenv("SONAFEX_FAULT_ERRNO")) plan.error = std::atoi(error);
    if (const char* times = std::getenv("SONAFEX_FAULT_TIMES")) plan.times = std::atol(times);
  }
  return plan;
}

bool fatLike() {
  static const bool fat = std::getenv("SONAFEX_FAULT_FAT") != nullptr;
  return fat;
}

int failWith(int error) {
  errno = error;
  return -1;
}

bool watched[kMaxDescriptors];
long calls = 0;

bool matches(const char* path) {
  const char* file = plan().file;
  if (file == nullptr || path == nullptr) return false;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  const std::size_t length = std::strlen(file);
  if (length > 0 && file[length - 1] == '*') return std::strncmp(name, file, length - 1) == 0;
  return std::strcmp(name, file) == 0;
}

bool isWatched(int fd) {
  return fd >= 0 && fd < kMaxDescriptors && watched[fd];
}

// True when this call of the planned kind on a watched file is to be refused.
bool refuse(const char* call, bool onWatchedFile) {
  if (!onWatchedFile || std::strcmp(plan().call, call) != 0) return false;
  const long number = calls++;
  return number >= plan().after && (plan().times < 0 || number < plan().after + plan().times);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int openWatched(const char* name, const char* path, int flags, mode_t mode) {
  using Open = int (*)(const char*, int, ...);
  static Open real = next<Open>(name);
  const bool match = matches(path);
  if (refuse("open", match)) {
    errno = plan().error;
    return -1;
  }
  const int fd = real(path, flags, mode);
  if (fd >= 0 && fd < kMaxDescriptors) watched[fd] = match;
  return fd;
}

mode_t modeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

__attribute__((constructor)) void takeDescriptors() {
  const char* spare = std::getenv("SONAFEX_SPARE_DESCRIPTORS");
  if (spare == nullptr) return;
  static int taken[kMaxDescriptors];
  int count = 0;
  while (count < kMaxDescriptors) {
    const int fd = ::dup(0);
    if (fd < 0) break;
    taken[count++] = fd;
  }
  for (long left = std::atol(spare); left > 0 && count > 0; --left) ::close(taken[--count]);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openWatched("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openWatched("open64", path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
  using Read = ssize_t (*)(int, void*, size_t);
  static Read real = next<Read>("read");
  if (refuse("read", isWatched(fd))) {
    errno = plan().error;
    return -1;
  }
  return real(fd, buffer, size);
}

ssize_t write(int fd, const void* data, size_t size) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static Write real = next<Write>("write");
  if (refuse("write", isWatched(fd))) {
    errno = plan().error;
    return -1;
  }
  return real(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  using Write = ssize_t (*)(int, const void*, size_t, off_t);
  static Write real = next<Write>("pwrite");
  if (refuse("write", isWatched(fd))) {
    errno = plan().error;
    return -1;
  }
  return real(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  using Write = ssize_t (*)(int, const void*, size_t, off64_t);
  static Write real = next<Write>("pwrite64");
  if (refuse("write", isWatched(fd))) {
    errno = plan().error;
    return -1;
  }
  return real(fd, data, size, offset);
}

int fsync(int fd) {
  using Sync = int (*)(int);
  static Sync real = next<Sync>("fsync");
  if (refuse("fsync", isWatched(fd))) {
    errno = plan().error;
    return -1;
  }
  return real(fd);
}

int close(int fd) {
  using Close = int (*)(int);
  static Close real = next<Close>("close");
  const bool match = isWatched(fd);
  if (fd >= 0 && fd < kMaxDescriptors) watched[fd] = false;
  const int result = real(fd);
  // The descriptor is gone either way, as after a real failed close.
  if (refuse("close", match)) {
    errno = plan().error;
    return -1;
  }
  return result;
}

int fchmod(int fd, mode_t mode) {
  using Call = int (*)(int, mode_t);
  static Call real = next<Call>("fchmod");
  return fatLike() ? failWith(ENOSYS) : real(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  using Call = int (*)(int, uid_t, gid_t);
  static Call real = next<Call>("fchown");
  return fatLike() ? failWith(ENOSYS) : real(fd, owner, group);
}

int link(const char* from, const char* to) {
  using Call = int (*)(const char*, const char*);
  static Call real = next<Call>("link");
  return fatLike() ? failWith(EPERM) : real(from, to);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  using Call = int (*)(int, const char*, int, const char*, int);
  static Call real = next<Call>("linkat");
  return fatLike() ? failWith(EXDEV) : real(fromFolder, from, toFolder, to, flags);
}

ssize_t flistxattr(int fd, char* names, size_t size) {
  using Call = ssize_t (*)(int, char*, size_t);
  static Call real = next<Call>("flistxattr");
  return fatLike() ? failWith(ENOTSUP) : real(fd, names, size);
}

ssize_t getxattr(const char* path, const char* name, void* value, size_t size) {
  using Call = ssize_t (*)(const char*, const char*, void*, size_t);
  static Call real = next<Call>("getxattr");
  return fatLike() ? failWith(ENOTSUP) : real(path, name, value, size);
}

int setxattr(const char* path, const char* name, const void* value, size_t size, int flags) {
  using Call = int (*)(const char*, const char*, const void*, size_t, int);
  static Call real = next<Call>("setxattr");
  return fatLike() ? failWith(ENOTSUP) : real(path, name, value, size, flags);
}

int flock(int fd, int operation) {
  using Call = int (*)(int, int);
  static Call real = next<Call>("flock");
  return fatLike() ? failWith(ENOLCK) : real(fd, operation);
}

}  // extern "C"
