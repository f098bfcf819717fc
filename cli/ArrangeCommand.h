// The arranging actions of sonafex-list: copy, move and delete patches in
// libraries, and restore a library from its backup, through the safe save.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sonafex {

/// The arranging actions' part of the help text.
extern const char kArrangeHelp[];

/// True for "copy", "move", "delete" and "restore".
bool isArrangeAction(std::string_view word);

/// Runs the action with the words that followed its name and returns the
/// exit status. usage is printed after the message of a usage error.
int runArrangeAction(std::string_view action, const std::vector<std::string>& words, const char* usage);

/// A PATCHES list: numbers and ranges ("3", "3-7", "1,4,9-12"), in the order
/// written, as 1-based [first, last] runs. UsageError for patch 0, a word that
/// is no list, a range running backwards or a patch given twice.
std::vector<std::pair<std::uint64_t, std::uint64_t>> parsePatchList(const std::string& text);

}  // namespace sonafex
