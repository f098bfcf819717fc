#pragma once

#include <array>
#include <string>
#include <string_view>

#include "NativeFile.h"

namespace sonafex {

/// A text file that one action creates, fills line by line with CR LF line
/// ends and closes. Lines reach the OS through a 128-byte buffer, handed over
/// when full and at the close, so a refused write is reported after the line
/// during which the buffer was handed over, or by close().
class ExportFile {
 public:
  /// Creates (or truncates) the file; EInOutError when it cannot.
  explicit ExportFile(const std::string& name);
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  /// On a path that skipped close(), the lines written so far still reach
  /// the file and the file is closed; failures there go unreported.
  ~ExportFile();

  /// Writes text followed by CR LF.
  void writeLine(std::string_view text);
  void close();

  static constexpr std::size_t kBufferSize = 128;

 private:
  void put(const char* data, std::size_t size);
  void handOver();

  NativeFile file_;
  std::array<char, kBufferSize> buffer_{};
  std::size_t used_ = 0;
  bool refused_ = false;
};

}  // namespace sonafex
