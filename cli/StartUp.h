// What each system needs before sonafex-list reads its arguments and writes a line.
#pragma once

#include <string>
#include <vector>

/// The command line as UTF-8 strings: argv itself on POSIX; on Windows the
/// UTF-16 command line, so a name outside the ANSI code page arrives whole.
class CommandLine {
 public:
  CommandLine(int argc, char** argv);
  int count() const noexcept { return static_cast<int>(pointers_.size()) - 1; }
  /// argv-style, ending in a null pointer; lives as long as this object.
  char** values() noexcept { return pointers_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> pointers_;
};

/// Readies the standard streams for raw display lines; false when the run
/// cannot go on.
bool prepareStandardStreams();
