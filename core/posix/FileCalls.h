// What the POSIX file layer and the save share: a file's stamp from what
// stat() says, and the loop that reads a descriptor fully. Internal to core/posix.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "NativeFile.h"

namespace sonafex::posix {

inline FileStamp stampFrom(const struct stat& info) {
  FileStamp stamp;
  stamp.volume = static_cast<std::uint64_t>(info.st_dev);
  stamp.index = static_cast<std::uint64_t>(info.st_ino);
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return stamp;
}

/// Reads until size bytes came or the file ended: from the file's position,
/// or from *offset on when offset is given. -1 with number set to errno when
/// the OS refused a read.
inline std::int64_t readFully(int fd, char* buffer, std::size_t size, const std::uint64_t* offset, int& number) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = offset == nullptr ? ::read(fd, buffer + done, size - done)
                                          : ::pread(fd, buffer + done, size - done, static_cast<off_t>(*offset + done));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      number = errno;
      return -1;
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace sonafex::posix
