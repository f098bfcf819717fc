// The collection actions of sonafex-list: catalog, usage, find and check,
// over any number of libraries and folders.
#pragma once

#include <string>
#include <vector>

#include "CatalogOptions.h"

namespace sonafex {

/// The collection actions' part of the help text: what each does, the
/// options, and examples.
extern const char kCatalogHelp[];

/// Runs action with the words that followed its name and returns the exit
/// status. usage is printed after the message of a usage error.
int runCatalogAction(CatalogAction action, const std::vector<std::string>& words, const char* usage);

}  // namespace sonafex
