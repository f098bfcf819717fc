// An archive read as a stream: entries as they come, each entry's bytes read
// into memory, never extracted to disk, through libarchive: Debian's own
// library on Linux, the Windows build's one built from Debian's source
// (cmake/ThirdPartyArchive.cmake).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sonafex {

/// An entry's name as the walk shows it: '/' between folders, backslashes
/// (folder separators in archives made on DOS and Windows) too, and "." and
/// ".." dropped, so a name inside never reads as a path outside its archive.
std::string cleanArchivePath(const std::string& name);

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
  struct State;
  explicit ArchiveStream(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace sonafex
