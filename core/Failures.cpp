/*
 * Turns error codes and system texts into the finished messages that the failure types carry.
 * Codes go through messageFor's table, while a path or index is set into a fixed sentence;
 * errorBoxText adds the closing full stop for display.
 */
#include "Failures.h"

#include "NativeFile.h"

namespace sonafex {

EInOutError::EInOutError(int code) : Failure(messageFor(code)), code_(code) {}

// Only a named error may use the table: an unnamed 5 reads "I/O error 5", not "File access
// denied".
EInOutError::EInOutError(const OsError& error)
    : Failure(error.named ? messageFor(error.code) : "I/O error " + std::to_string(error.code)),
      code_(error.code),
      systemText_(error.text) {}

std::string EInOutError::messageFor(int code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default:
      return "I/O error " + std::to_string(code);
  }
}

namespace {

std::string trimOsText(std::string text) {
  while (!text.empty()) {
    const char last = text.back();
    if (last != ' ' && last != '\r' && last != '\n' && last != '.') break;
    text.pop_back();
  }
  return text;
}

}  // namespace

EFOpenError::EFOpenError(const std::string& absolutePath, const std::string& osText)
    : Failure("Cannot open file \"" + absolutePath + "\". " + trimOsText(osText)) {}

EStringListError::EStringListError(long long index)
    : Failure("List index out of bounds (" + std::to_string(index) + ")") {}

EOutOfResources::EOutOfResources() : Failure("Unable to insert a line") {}

std::string errorBoxText(const std::string& message) {
  // Letters and digits sort after "." but ")" does not, so "List index out of bounds (7)" stays as
  // it is. The cast makes bytes from 0x80 up count as later too.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

}  // namespace sonafex
