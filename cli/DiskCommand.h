// The disk actions of sonafex-list: format makes a new blank floppy image,
// for an emulator or a floppy emulator's USB stick.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sonafex {

/// The disk actions' part of the help text.
extern const char kDiskHelp[];

/// True for "format".
bool isDiskAction(std::string_view word);

/// Runs the action with the words that followed its name and returns the
/// exit status. usage is printed after the message of a usage error.
int runDiskAction(std::string_view action, const std::vector<std::string>& words, const char* usage);

}  // namespace sonafex
