// A file's stamp from what stat() says, for the file layer and the save alike.
#pragma once

#include <sys/stat.h>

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

}  // namespace sonafex::posix
