// The choices the user makes in the window that last from one run to the
// next, kept in the registry where a Qt build on Windows would keep them:
// HKCU\Software\Sonafex\Sonafex Collection, one string value a choice.
// SONAFEX_COLLECTION_SETTINGS names another key below HKCU instead, so that
// the window tests each keep theirs apart from the user's and each other's.
#pragma once

#include <string>
#include <string_view>

namespace sonafex {

/// The value remembered under name, UTF-8; empty when there is none.
std::string rememberedChoice(std::string_view name);
/// Remembers value under name. A registry that cannot be written leaves the
/// choice to this run alone: nothing is said, the window works on.
void rememberChoice(std::string_view name, std::string_view value);

}  // namespace sonafex
