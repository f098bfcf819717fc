#include "ByteCharacters.h"

#include <array>

namespace sonafex {
namespace {

constexpr char16_t kUnassigned = u'\uFFFD';

// Windows-1252 for 0x80 to 0x9F; the five holes of that code page get U+FFFD.
constexpr std::array<char16_t, 32> kWindows1252High = {
    u'\u20AC',   kUnassigned, u'\u201A', u'\u0192', u'\u201E', u'\u2026',   u'\u2020', u'\u2021',
    u'\u02C6',   u'\u2030',   u'\u0160', u'\u2039', u'\u0152', kUnassigned, u'\u017D', kUnassigned,
    kUnassigned, u'\u2018',   u'\u2019', u'\u201C', u'\u201D', u'\u2022',   u'\u2013', u'\u2014',
    u'\u02DC',   u'\u2122',   u'\u0161', u'\u203A', u'\u0153', kUnassigned, u'\u017E', u'\u0178',
};

constexpr std::array<char16_t, 256> makeTable() {
  std::array<char16_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    if (byte < 32) {
      table[byte] = static_cast<char16_t>(0x2400 + byte);  // the Unicode control pictures
    } else if (byte == 127) {
      table[byte] = u'\u2421';  // SYMBOL FOR DELETE
    } else if (byte >= 0x80 && byte < 0xA0) {
      table[byte] = kWindows1252High[byte - 0x80];
    } else {
      table[byte] = static_cast<char16_t>(byte);  // ASCII and Latin-1 agree with 1252 here
    }
  }
  // A soft hyphen is drawn only where a line breaks; show a real hyphen so the
  // byte stays visible.
  table[0xAD] = u'\u2010';
  return table;
}

constexpr std::array<char16_t, 256> kCharacterForByte = makeTable();

}  // namespace

char16_t characterForByte(unsigned char byte) {
  return kCharacterForByte[byte];
}

}  // namespace sonafex
