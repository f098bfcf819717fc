/*
 * Converts text between the windows' UTF-16 and the core's bytes, either as UTF-8 or one character
 * per byte through the byte table.
 */
#include "WideText.h"

#include <windows.h>

#include "ByteCharacters.h"

namespace sonafex {

std::wstring widen(std::string_view ascii) {
  return {ascii.begin(), ascii.end()};
}

std::string utf8FromWide(std::wstring_view text) {
  // The API treats a length of 0 as an error, so empty text never reaches it.
  if (text.empty()) return {};
  // The first call only measures; the second fills a string of exactly that size.
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
  return result;
}

std::wstring wideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

void appendBytesAsCharacters(std::wstring& text, std::string_view bytes) {
  // Grows the string once and writes behind what it already holds.
  const std::size_t start = text.size();
  text.resize(start + bytes.size());
  wchar_t* out = text.data() + start;
  for (const char byte : bytes) *out++ = static_cast<wchar_t>(characterForByte(static_cast<unsigned char>(byte)));
}

}  // namespace sonafex
