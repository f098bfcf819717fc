// The one place where the core meets the operating system's file calls:
// posix/ for Linux (sharing is not enforced there, but an export file is
// locked against a second writer), win32/ for Windows (the wide API, share
// modes, and Windows error numbers, which are already the table's 2 to 5).
// Paths are UTF-8 on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sonafex {

/// What the operating system said about a failed call.
struct OsError {
  int code = 0;        ///< 2 to 5 for a named failure, else the OS's own number
  bool named = false;  ///< a missing file or folder, too many open files or denied access
  std::string text;    ///< the OS's own description of the error
  bool notRegularFile = false;  ///< a pipe, a device or the like where a file to read was wanted
};

/// What tells one state of a file from another: which file the name points
/// at, how long it is and when it was last written.
struct FileStamp {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  ///< nanoseconds (POSIX) or 100-ns ticks (Windows)
  bool operator==(const FileStamp&) const = default;
};

class NativeFile {
 public:
  enum class Access {
    ReadText,     ///< the name list: others may read and write meanwhile
    ReadRecords,  ///< a record file: read only, shared with nobody where the OS can say so
    CreateText,   ///< an export file: created or truncated; others may only read it, a second writer is refused
    ReadDisk,     ///< a disk image, or a card's block device: read only, shared with other readers and writers
  };

  NativeFile() = default;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;
  NativeFile(NativeFile&& other) noexcept;
  NativeFile& operator=(NativeFile&& other) noexcept;
  /// Closes quietly; callers that care about the close's outcome call close().
  ~NativeFile();

  bool open(const std::string& path, Access access, OsError& error);
  bool isOpen() const noexcept { return handle_ != kNoHandle; }
  /// Reads until size bytes came or the file ended; returns the count, or -1
  /// with error set when the OS refused the read.
  std::int64_t read(char* buffer, std::size_t size, OsError& error);
  /// Reads like read(), from offset on. Every read of a file that is read
  /// this way must be: on Windows it moves the file's position.
  std::int64_t readAt(char* buffer, std::size_t size, std::uint64_t offset, OsError& error);
  /// Writes all size bytes, or fails with error set.
  bool write(const char* data, std::size_t size, OsError& error);
  bool close(OsError& error);
  /// The stamp of the open file; false when the OS cannot tell it.
  bool stamp(FileStamp& stamp) const;

  /// path made absolute against the current working directory, "." and ".."
  /// folded away; the path itself when the working directory is unknown.
  static std::string absolutePath(const std::string& path);

  /// Writes all size bytes to the process's standard output in as few calls
  /// as the OS allows, after whatever the C library still holds for it; the
  /// error's text is the C library's words, as a failed fwrite() would give.
  static bool writeStandardOutput(const char* data, std::size_t size, OsError& error);

  /// True when both paths name one existing file, through links or not.
  static bool sameFile(const std::string& first, const std::string& second);

  /// The system's words for a file that another handle holds without sharing
  /// (Windows' own words where the OS has none).
  static std::string sharingViolationText();

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle_ = kNoHandle;
};

}  // namespace sonafex
