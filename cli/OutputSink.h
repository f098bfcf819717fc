// Where a collection action writes: standard output, or the file of -o.
// Text is gathered in a buffer that callers append to directly and handed on
// in large blocks, so a run of a million rows makes few system calls.
#pragma once

#include <memory>
#include <string>

#include "NativeFile.h"
#include "SafeSave.h"

namespace sonafex {

/// A write that failed; what() names where and says the OS's words.
class OutputFailure : public std::exception {
 public:
  explicit OutputFailure(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class OutputSink {
 public:
  /// Standard output.
  OutputSink();
  /// Writes to a new file beside path, put in its place by finish(): until
  /// then, and when the run ends early, a file under that name keeps every
  /// byte. A pipe or a device given as path is written to directly.
  /// OutputFailure when the output cannot be made.
  explicit OutputSink(const std::string& path);
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  ~OutputSink();

  /// The buffer to append to; call handOverWhenFull() after each row.
  std::string& text() { return buffer_; }
  void handOverWhenFull() {
    if (buffer_.size() >= kBlockSize) handOver();
  }
  /// Hands on what the buffer holds now.
  void handOver();
  /// Hands on size bytes after what the buffer holds: a large block goes
  /// on as it is, never copied into the buffer.
  void write(const char* data, std::size_t size);
  /// Hands on what is left and closes the file; OutputFailure when that fails.
  void finish();

  static constexpr std::size_t kBlockSize = 64 * 1024;

 private:
  void handOn(const char* data, std::size_t size);

  std::string path_;  // empty for standard output
  std::unique_ptr<NativeFile> file_;   // a pipe or a device
  std::unique_ptr<NewFile> newFile_;  // a file
  std::string buffer_;
};

}  // namespace sonafex
