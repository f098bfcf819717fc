// The edits of sonafex-list: rename and set-category, each on one library,
// in place, through the safe save.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sonafex {

/// The edits' part of the help text.
extern const char kEditHelp[];

/// True for "rename" and "set-category".
bool isEditAction(std::string_view word);

/// Runs the edit with the words that followed its name and returns the exit
/// status. usage is printed after the message of a usage error.
int runEditAction(std::string_view action, const std::vector<std::string>& words, const char* usage);

}  // namespace sonafex
