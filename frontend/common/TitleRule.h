#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sonafex {

/// Lower-cases text as the platform does; the rule below leaves case tables
/// to the toolkit that has them.
using LowerCase = std::function<std::u16string(std::u16string_view text)>;

/// The application's title from its executable's path: the file name without
/// its directory ("/" or "\"), cut before its first ".", every character after
/// the first lower-cased ("C:\X\NAME.EXE" gives "Name").
std::u16string applicationTitle(std::u16string_view executablePath, const LowerCase& lowerCase);

}  // namespace sonafex
