/*
 * Turns a failure into one sentence for the user, with the path and the system's words when it is
 * an EInOutError.
 */
#include "CollectionSource.h"

#include "Failures.h"
#include "NativeFile.h"

namespace sonafex {

std::string readFailureSentence(const std::string& path, const Failure& failure) {
  if (const auto* readFailure = dynamic_cast<const EInOutError*>(&failure)) {
    // Closing dots and spaces are cut because the bracketed message and final dot follow.
    std::string words = readFailure->systemText();
    while (!words.empty() && (words.back() == '.' || words.back() == ' ')) words.pop_back();
    return "Cannot read file \"" + NativeFile::absolutePath(path) + "\". " +
           (words.empty() ? errorBoxText(failure.what()) : words + " (" + failure.what() + ").");
  }
  return errorBoxText(failure.what());
}

}  // namespace sonafex
