// Records the file-system calls that decide what a power cut leaves on disk:
// opens (to know which file a descriptor is), writes with their bytes (at the
// file's position or, for pwrite, at the offset given), cuts to a size, syncs,
// renames, links and unlinks. Preloaded into sonafex-list, and linked into
// the crash-state test itself for saves made in its own process. A shim
// between the program and libc rather than a hook in the save: it sees every
// call the program makes, including ones a future save adds, without the
// save having to report them.
//
//   SONAFEX_RECORD_TO  the log to append to; nothing is recorded without it
//
// Each record is one header line, "CALL PID ARGS... PATHS", paths made
// absolute and each on a line of its own; a write is followed by its bytes.
// Only calls that succeeded are recorded: a refused one changed nothing.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using Write = ssize_t (*)(int, const void*, size_t);
using Open = int (*)(const char*, int, ...);

Write realWrite() {
  static Write real = next<Write>("write");
  return real;
}

// The log is opened for each record: the program may close or reuse any
// descriptor, and a child inherits the variable, not a descriptor.
void record(const std::string& header, const void* data = nullptr, std::size_t size = 0) {
  const char* path = std::getenv("SONAFEX_RECORD_TO");
  if (path == nullptr) return;
  static Open realOpen = next<Open>("open");
  const int saved = errno;
  const int log = realOpen(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (log >= 0) {
    std::string text = header + "\n";
    if (data != nullptr) text.append(static_cast<const char*>(data), size);
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t put = realWrite()(log, text.data() + done, text.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    static int (*realClose)(int) = next<int (*)(int)>("close");
    realClose(log);
  }
  errno = saved;
}

bool recording() {
  return std::getenv("SONAFEX_RECORD_TO") != nullptr;
}

std::string absolute(int folder, const char* path) {
  if (path == nullptr) return {};
  if (path[0] == '/') return path;
  char base[PATH_MAX];
  if (folder == AT_FDCWD) {
    if (::getcwd(base, sizeof base) == nullptr) return path;
    return std::string(base) + "/" + path;
  }
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  const ssize_t length = ::readlink(link.c_str(), base, sizeof base - 1);
  if (length < 0) return path;
  return std::string(base, static_cast<std::size_t>(length)) + "/" + path;
}

std::string pid() {
  return std::to_string(::getpid());
}

int recordOpen(int fd, const char* path) {
  if (fd >= 0 && recording()) {
    struct stat info {};
    const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    record("open " + pid() + " " + std::to_string(fd) + " " + (folder ? "folder" : "file") + "\n" +
           absolute(AT_FDCWD, path));
  }
  return fd;
}

mode_t modeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  static Open real = next<Open>("open");
  return recordOpen(real(path, flags, mode), path);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  static Open real = next<Open>("open64");
  return recordOpen(real(path, flags, mode), path);
}

ssize_t write(int fd, const void* data, size_t size) {
  if (!recording()) return realWrite()(fd, data, size);
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  const ssize_t put = realWrite()(fd, data, size);
  if (put > 0 && at >= 0)
    record("write " + pid() + " " + std::to_string(fd) + " " + std::to_string(at) + " " + std::to_string(put), data,
           static_cast<std::size_t>(put));
  return put;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  using Call = ssize_t (*)(int, const void*, size_t, off_t);
  static Call real = next<Call>("pwrite");
  const ssize_t put = real(fd, data, size, offset);
  if (put > 0)
    record("write " + pid() + " " + std::to_string(fd) + " " + std::to_string(offset) + " " + std::to_string(put), data,
           static_cast<std::size_t>(put));
  return put;
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  using Call = ssize_t (*)(int, const void*, size_t, off64_t);
  static Call real = next<Call>("pwrite64");
  const ssize_t put = real(fd, data, size, offset);
  if (put > 0)
    record("write " + pid() + " " + std::to_string(fd) + " " + std::to_string(offset) + " " + std::to_string(put), data,
           static_cast<std::size_t>(put));
  return put;
}

int ftruncate(int fd, off_t size) {
  static int (*real)(int, off_t) = next<int (*)(int, off_t)>("ftruncate");
  const int result = real(fd, size);
  if (result == 0) record("truncate " + pid() + " " + std::to_string(fd) + " " + std::to_string(size));
  return result;
}

int ftruncate64(int fd, off64_t size) {
  static int (*real)(int, off64_t) = next<int (*)(int, off64_t)>("ftruncate64");
  const int result = real(fd, size);
  if (result == 0) record("truncate " + pid() + " " + std::to_string(fd) + " " + std::to_string(size));
  return result;
}

int fsync(int fd) {
  static int (*real)(int) = next<int (*)(int)>("fsync");
  const int result = real(fd);
  if (result == 0) record("fsync " + pid() + " " + std::to_string(fd));
  return result;
}

int fdatasync(int fd) {
  static int (*real)(int) = next<int (*)(int)>("fdatasync");
  const int result = real(fd);
  if (result == 0) record("fsync " + pid() + " " + std::to_string(fd));
  return result;
}

int close(int fd) {
  static int (*real)(int) = next<int (*)(int)>("close");
  const int result = real(fd);
  record("close " + pid() + " " + std::to_string(fd));
  return result;
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*) = next<int (*)(const char*, const char*)>("rename");
  const std::string source = absolute(AT_FDCWD, from);
  const int result = real(from, to);
  if (result == 0) record("rename " + pid() + "\n" + source + "\n" + absolute(AT_FDCWD, to));
  return result;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  using Call = int (*)(int, const char*, int, const char*, unsigned);
  static Call real = next<Call>("renameat2");
  const std::string source = absolute(fromFolder, from);
  const int result = real(fromFolder, from, toFolder, to, flags);
  if (result == 0) record("rename " + pid() + "\n" + source + "\n" + absolute(toFolder, to));
  return result;
}

int link(const char* from, const char* to) {
  static int (*real)(const char*, const char*) = next<int (*)(const char*, const char*)>("link");
  const int result = real(from, to);
  if (result == 0) record("link " + pid() + "\n" + absolute(AT_FDCWD, from) + "\n" + absolute(AT_FDCWD, to));
  return result;
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  using Call = int (*)(int, const char*, int, const char*, int);
  static Call real = next<Call>("linkat");
  const int result = real(fromFolder, from, toFolder, to, flags);
  if (result == 0) {
    // A link made from an open descriptor names the file by that descriptor.
    int fd = -1;
    if (std::sscanf(from, "/proc/self/fd/%d", &fd) == 1)
      record("linkfd " + pid() + " " + std::to_string(fd) + "\n" + absolute(toFolder, to));
    else
      record("link " + pid() + "\n" + absolute(fromFolder, from) + "\n" + absolute(toFolder, to));
  }
  return result;
}

int unlink(const char* path) {
  static int (*real)(const char*) = next<int (*)(const char*)>("unlink");
  const std::string name = absolute(AT_FDCWD, path);
  const int result = real(path);
  if (result == 0) record("unlink " + pid() + "\n" + name);
  return result;
}

}  // extern "C"
