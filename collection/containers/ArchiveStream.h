// An archive read as a stream: entries as they come, each entry's bytes read
// into memory, never extracted to disk; a zip through its central directory.
// libarchive reads every kind: Debian's own library on Linux, the Windows
// build's one built from Debian's source (cmake/ThirdPartyArchive.cmake). The
// web page reads .zip only, with a reader of its own over zlib (web/ZipStream.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sonafex {

/// An entry's name as the walk shows it: '/' between folders, backslashes
/// (folder separators in archives made on DOS and Windows) too, and ".",
/// ".." and empty parts dropped. The walk leaves out the names that
/// unsafeArchivePath finds, so that no entry passes for another.
std::string cleanArchivePath(const std::string& name);
/// True when a name as stored could point outside its archive once joined to
/// the archive's path: a ".." part, a leading separator, a drive letter.
bool unsafeArchivePath(const std::string& name);

struct ArchiveEntry {
  std::string path;  ///< cleanArchivePath of stored
  std::string stored;  ///< the name as the archive holds it, for messages
  std::int64_t size = -1;  ///< -1 when the header does not say
  /// Where the entry's header lies, for readAt; -1 when it cannot be reached so.
  std::int64_t position = -1;
  bool regularFile = false;
  bool encrypted = false;
  bool nameUnreadable = false;  ///< the header's name could not be decoded
};

class ArchiveStream {
 public:
  /// From a file on disk (path in UTF-8), or from bytes in memory that must
  /// outlive the stream; name (its ending) says which kind of archive it must
  /// be. ContainerError when it cannot be opened or is no archive of its kind.
  /// A file that is not a regular file (a named pipe, a device) is refused
  /// before anything waits on it.
  static std::unique_ptr<ArchiveStream> openFile(const std::string& path);
  static std::unique_ptr<ArchiveStream> openMemory(const std::string& bytes, const std::string& name);
  ~ArchiveStream();
  ArchiveStream(const ArchiveStream&) = delete;
  ArchiveStream& operator=(const ArchiveStream&) = delete;

  /// The next entry's header, in the archive's own order; false at the end.
  /// ContainerError when the archive is damaged: nothing after that point can
  /// be read.
  bool next(ArchiveEntry& entry);
  /// The current entry's bytes, at most limit of them: ContainerError when it
  /// holds more, is encrypted or cannot be unpacked.
  std::string read(std::uint64_t limit);

  /// True when any entry can be read by its position without unpacking the
  /// others (a zip through its central directory, an uncompressed tar or
  /// LHA archive): then a walk may take the entries in any order at the
  /// cost of one reading.
  bool direct() const;
  /// The bytes of the entry whose header lies at position (an
  /// ArchiveEntry::position met by next), as read() gives them.
  std::string readAt(std::int64_t position, std::uint64_t limit);

 private:
  struct State;
  explicit ArchiveStream(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace sonafex
