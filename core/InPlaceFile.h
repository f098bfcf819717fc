// What the in-place write and its recovery ask of the operating system: the
// few file calls a rollback journal needs, made by posix/InPlaceWrite.cpp and
// win32/InPlaceWrite.cpp. A refused call throws Refusal with the system's own
// words, which InPlaceWrite.cpp turns into a sentence naming the image.
// Internal to core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sonafex {

class LockedFile;

namespace inplace {

/// A refused file call: reason is the system's words, with no full stop.
struct Refusal {
  std::string reason;
  bool alreadyExists = false;  ///< an exclusive create found the name taken
};

/// One open file: a journal, or the image through its LockedFile's own handle.
class OpenFile {
 public:
  /// A new file, made exclusively, for reading and writing.
  static OpenFile create(const std::string& path);
  /// An existing file, for reading.
  static OpenFile openForReading(const std::string& path);
  /// The handle a LockedFile holds, which stays the LockedFile's.
  static OpenFile borrow(LockedFile& file);

  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&&) = delete;
  OpenFile(const OpenFile&) = delete;
  ~OpenFile();

  std::uint64_t size() const;
  /// Up to size bytes from offset; fewer only at the end.
  std::size_t readAt(char* buffer, std::size_t size, std::uint64_t offset);
  void writeAt(const char* data, std::size_t size, std::uint64_t offset);
  /// Until the disk has the bytes written so far.
  void flush();
  void resize(std::uint64_t size);
  /// Closes an owned file, reporting a refused close.
  void close();

  /// The stamp of a borrowed LockedFile made its file's present one.
  static void restamp(LockedFile& file);

 private:
  OpenFile(std::intptr_t handle, bool owned) : handle_(handle), owned_(owned) {}
  std::intptr_t handle_;
  bool owned_;
};

enum class Presence { Absent, File, Other };
/// What is at path: one look, nothing opened.
Presence presenceOf(const std::string& path);
void removeFile(const std::string& path);
/// Until the disk has the names made and removed in path's folder. Nothing
/// where the system has no such call.
void flushFolderOf(const std::string& path);
/// Refusal when the image cannot be written or its folder cannot take the
/// journal's removal, asked before anything is changed.
void requireWritable(const std::string& image);

}  // namespace inplace
}  // namespace sonafex
