// Texts cut to the room they get, by the rule the Qt window uses too: the
// middle of a library's folder part goes first, so the file name and the
// count, which tell libraries apart, stay whole.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace sonafex {

/// path and suffix (UTF-8) cut to width pixels in the font selected into context.
std::wstring elidedLibrary(HDC context, std::string_view path, std::string_view suffix, int width);

}  // namespace sonafex
