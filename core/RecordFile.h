#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "NativeFile.h"

namespace sonafex {

/// A library or semantic file, read front to back in fixed-size blocks.
class RecordFile {
 public:
  /// EFOpenError with the absolute path and the OS's words when it cannot be opened.
  explicit RecordFile(const std::string& path, NativeFile::Access access = NativeFile::Access::ReadRecords);

  /// Fills buffer with up to size bytes; returns how many came (fewer only at
  /// the end of the file). A read the OS refuses is an EInOutError, never a
  /// silent end, so a damaged file is not listed as if it were complete.
  std::size_t read(char* buffer, std::size_t size);
  /// Reads like read(), from offset on; a file read this way is read only this way.
  std::size_t readAt(char* buffer, std::size_t size, std::uint64_t offset);
  /// The stamp of the file as opened; false when the OS cannot tell it.
  bool stamp(FileStamp& stamp) const { return file_.stamp(stamp); }

 private:
  NativeFile file_;
};

}  // namespace sonafex
