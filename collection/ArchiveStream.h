// An archive read as a stream through libarchive: entries as they come, each
// entry's bytes read into memory, never extracted to disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct archive;

namespace sonafex {

struct ArchiveEntry {
  std::string path;  ///< '/' between folders, no leading "./" or "/"
  std::int64_t size = -1;  ///< -1 when the header does not say
  bool regularFile = false;
  bool encrypted = false;
};

class ArchiveStream {
 public:
  /// From a file on disk (path in UTF-8), or from bytes in memory that must
  /// outlive the stream. ContainerError when libarchive cannot start on it.
  static std::unique_ptr<ArchiveStream> openFile(const std::string& path);
  static std::unique_ptr<ArchiveStream> openMemory(const std::string& bytes);
  ~ArchiveStream();
  ArchiveStream(const ArchiveStream&) = delete;
  ArchiveStream& operator=(const ArchiveStream&) = delete;

  /// The next entry's header; false at the end. ContainerError when the
  /// archive is damaged: nothing after that point can be read.
  bool next(ArchiveEntry& entry);
  /// The current entry's bytes, at most limit of them: ContainerError when it
  /// holds more, is encrypted or cannot be unpacked.
  std::string read(std::uint64_t limit);

 private:
  ArchiveStream();
  [[noreturn]] void fail(const std::string& what);

  struct archive* archive_;
};

}  // namespace sonafex
