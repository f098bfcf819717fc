// The windows speak UTF-16; the core speaks bytes. These are the only
// crossings between the two.
#pragma once

#include <string>
#include <string_view>

namespace sonafex {

/// Text the program itself spells (captions, titles): ASCII, widened.
std::wstring widen(std::string_view ascii);

/// A path for the core's file calls, which take UTF-8 on Windows.
std::string utf8FromWide(std::wstring_view text);

/// A failure's message, which carries a path and the system's words in UTF-8.
std::wstring wideFromUtf8(std::string_view text);

/// The characters a text box shows for a line of raw bytes, one per byte.
void appendBytesAsCharacters(std::wstring& text, std::string_view bytes);

}  // namespace sonafex
