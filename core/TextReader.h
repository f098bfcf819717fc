#pragma once

#include <string>
#include <vector>

#include "NativeFile.h"

namespace sonafex {

/// Reads a text file line by line by the old text-file rules: a line ends at
/// LF or CR LF, a lone CR is dropped, and byte 26 (Ctrl-Z) marks the end of
/// the text. Every failure is an EInOutError.
class TextReader {
 public:
  explicit TextReader(const std::string& path);

  /// True when no byte is left or the next byte is 26.
  bool atEnd();
  /// The next line's text, without its line end.
  std::string readLine();
  void close();

 private:
  bool fill();
  int peek();
  void skipRestOfLine();

  NativeFile file_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

}  // namespace sonafex
