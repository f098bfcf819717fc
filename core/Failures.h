// The four kinds of failure an operation can raise. Each carries its finished
// message text, built once where the failure happens; the program's error box
// and sonafex-list only show it.
#pragma once

#include <stdexcept>
#include <string>

namespace sonafex {

/// Base of every failure the core raises; what() is the message to show.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

struct OsError;

/// A text file could not be opened, created, read, written or closed.
class EInOutError : public Failure {
 public:
  explicit EInOutError(int code);
  /// The failure of a file call as the OS reported it: the table's words for a
  /// named failure, "I/O error <number>" for any other, whatever its number.
  explicit EInOutError(const OsError& error);
  /// The error code: 2 to 5 for the common failures, otherwise the OS's number.
  int code() const noexcept { return code_; }
  /// The OS's own description of the failure when it came from a file call
  /// ("Input/output error"), else empty. The message does not include it.
  const std::string& systemText() const noexcept { return systemText_; }
  /// The message shown for an error code ("File not found", "I/O error 28", ...).
  static std::string messageFor(int code);

 private:
  int code_;
  std::string systemText_;
};

/// A record file (library or semantic file) could not be opened.
class EFOpenError : public Failure {
 public:
  /// absolutePath is shown as given; osText is trimmed of trailing blanks,
  /// line ends and full stops.
  EFOpenError(const std::string& absolutePath, const std::string& osText);
};

/// An index or semantic number with no entry in the semantic name list.
class EStringListError : public Failure {
 public:
  explicit EStringListError(long long index);
};

/// The semantic name list cannot take another name.
class EOutOfResources : public Failure {
 public:
  EOutOfResources();
};

/// The text the error box shows for a message: a "." is appended when the
/// message is not empty and its last byte sorts after ".".
std::string errorBoxText(const std::string& message);

}  // namespace sonafex
