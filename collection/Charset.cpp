/*
 * Maps the bytes of a name to Unicode characters and back, and holds the UTF-8, hex and case
 * helpers that go with it. characterFor is the single source of the mapping: TextConverter
 * tabulates it for output and patchNameBytes inverts it for typed names, so a change there reaches
 * both directions. The two UTF-8 readers apply the same rules of well-formedness but differ on bad
 * input: decodeUtf8 gives up on the whole text, while visibleText replaces the bad byte and goes
 * on.
 */
#include "Charset.h"

#include <cstdio>
#include <unordered_map>

#include "ByteCharacters.h"
#include "UsageError.h"

namespace sonafex {

namespace {

// The Atari ST character set from 0x80 to 0xFF: the accented Latin letters of
// the PC's code page 437 at the front, then Latin, Hebrew, Greek and maths.
constexpr std::array<char32_t, 128> kAtariStHigh = {
    // 0x80
    U'\u00C7',
    U'\u00FC',
    U'\u00E9',
    U'\u00E2',
    U'\u00E4',
    U'\u00E0',
    U'\u00E5',
    U'\u00E7',
    U'\u00EA',
    U'\u00EB',
    U'\u00E8',
    U'\u00EF',
    U'\u00EE',
    U'\u00EC',
    U'\u00C4',
    U'\u00C5',
    // 0x90
    U'\u00C9',
    U'\u00E6',
    U'\u00C6',
    U'\u00F4',
    U'\u00F6',
    U'\u00F2',
    U'\u00FB',
    U'\u00F9',
    U'\u00FF',
    U'\u00D6',
    U'\u00DC',
    U'\u00A2',
    U'\u00A3',
    U'\u00A5',
    U'\u00DF',
    U'\u0192',
    // 0xA0
    U'\u00E1',
    U'\u00ED',
    U'\u00F3',
    U'\u00FA',
    U'\u00F1',
    U'\u00D1',
    U'\u00AA',
    U'\u00BA',
    U'\u00BF',
    U'\u2310',
    U'\u00AC',
    U'\u00BD',
    U'\u00BC',
    U'\u00A1',
    U'\u00AB',
    U'\u00BB',
    // 0xB0
    U'\u00E3',
    U'\u00F5',
    U'\u00D8',
    U'\u00F8',
    U'\u0153',
    U'\u0152',
    U'\u00C0',
    U'\u00C3',
    U'\u00D5',
    U'\u00A8',
    U'\u00B4',
    U'\u2020',
    U'\u00B6',
    U'\u00A9',
    U'\u00AE',
    U'\u2122',
    // 0xC0
    U'\u0133',
    U'\u0132',
    U'\u05D0',
    U'\u05D1',
    U'\u05D2',
    U'\u05D3',
    U'\u05D4',
    U'\u05D5',
    U'\u05D6',
    U'\u05D7',
    U'\u05D8',
    U'\u05D9',
    U'\u05DB',
    U'\u05DC',
    U'\u05DE',
    U'\u05E0',
    // 0xD0
    U'\u05E1',
    U'\u05E2',
    U'\u05E4',
    U'\u05E6',
    U'\u05E7',
    U'\u05E8',
    U'\u05E9',
    U'\u05EA',
    U'\u05DF',
    U'\u05DA',
    U'\u05DD',
    U'\u05E3',
    U'\u05E5',
    U'\u00A7',
    U'\u2227',
    U'\u221E',
    // 0xE0
    U'\u03B1',
    U'\u03B2',
    U'\u0393',
    U'\u03C0',
    U'\u03A3',
    U'\u03C3',
    U'\u00B5',
    U'\u03C4',
    U'\u03A6',
    U'\u0398',
    U'\u03A9',
    U'\u03B4',
    U'\u222E',
    U'\u03C6',
    U'\u2208',
    U'\u2229',
    // 0xF0
    U'\u2261',
    U'\u00B1',
    U'\u2265',
    U'\u2264',
    U'\u2320',
    U'\u2321',
    U'\u00F7',
    U'\u2248',
    U'\u00B0',
    U'\u2219',
    U'\u00B7',
    U'\u221A',
    U'\u207F',
    U'\u00B2',
    U'\u00B3',
    U'\u00AF',
};

}  // namespace

// The match is exact and case-sensitive. The words are the ones charsetName returns, so the two
// functions have to be changed together.
std::optional<Charset> charsetNamed(std::string_view word) {
  if (word == "windows-1252") return Charset::Windows1252;
  if (word == "atari-st") return Charset::AtariSt;
  return std::nullopt;
}

// For the Atari ST only the upper half has a table here, indexed from 0x80: byte 0x9B is entry 27,
// U+00A2.
char32_t characterFor(unsigned char byte, Charset charset) {
  // Control bytes keep the windows' stand-ins in both charsets, so a name never
  // carries a line end or a zero into a table cell.
  if (charset == Charset::AtariSt && byte >= 0x80) return kAtariStHigh[byte - 0x80];
  return characterForByte(byte);
}

const char* charsetName(Charset charset) {
  return charset == Charset::AtariSt ? "atari-st" : "windows-1252";
}

namespace {

// Formats a character for an error message. Control characters below 0x20 and DEL appear by code
// alone, since printed raw they would disturb the message: a tab gives U+0009, the letter A gives
// 'A' (U+0041).
std::string describe(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  if (c < 0x20 || c == 0x7F) return code;
  std::string text = "'";
  appendUtf8(text, c);
  return text + "' (" + code + ")";
}

}  // namespace

std::string patchNameBytes(std::string_view utf8, Charset charset) {
  // Both reverse maps are built on the first call and kept. Slot 0 is Windows1252 and slot 1
  // AtariSt, which relies on the order of the enumerators in Charset.
  static const auto reverse = [] {
    std::array<std::unordered_map<char32_t, unsigned char>, 2> maps;
    for (int which = 0; which < 2; ++which) {
      for (int byte = 0; byte < 256; ++byte) {
        const char32_t c = characterFor(static_cast<unsigned char>(byte), static_cast<Charset>(which));
        // emplace leaves an existing entry alone, so if two bytes show the same character the
        // lower byte wins.
        if (c != U'\uFFFD') maps[which].emplace(c, static_cast<unsigned char>(byte));
      }
    }
    return maps;
  }();
  const auto text = decodeUtf8(utf8);
  if (!text) throw UsageError("the name is not UTF-8 text");
  const auto& map = reverse[charset == Charset::AtariSt ? 1 : 0];
  std::string bytes;
  for (const char32_t c : *text) {
    // This has to come before the lookup: the reverse maps leave U+FFFD out, so it would otherwise
    // get the general message below, which does not point to hex.
    if (c == U'\uFFFD') throw UsageError("U+FFFD stands for several bytes; give the name in hex (--hex) to say which");
    const auto byte = map.find(c);
    if (byte == map.end()) throw UsageError(describe(c) + " cannot be written in " + charsetName(charset));
    bytes += static_cast<char>(byte->second);
  }
  // Every character has become one byte by now, so this counts characters and not UTF-8 bytes: ten
  // two-byte letters, 20 bytes of input, still fit.
  if (bytes.size() > 10)
    throw UsageError("the name is " + std::to_string(bytes.size()) + " characters long; a patch name holds at most 10");
  // An empty text passes every check above and comes out as ten blanks.
  bytes.resize(10, ' ');
  return bytes;
}

char32_t foldCase(char32_t c) {
  // U+00D7 is the multiplication sign in the middle of the accented capitals and has no lower
  // case. For the others the distance is 32: U+00C9 becomes U+00E9.
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs its letters upper then lower, but shifts the
    // pairing by one between U+0139 and U+0148 and again from U+0179.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    // The lower-case partner of this letter lies outside the block, in Latin-1, so no step to a
    // neighbour can reach it.
    if (c == 0x178) return 0xFF;
    // These have no partner next to them. Without this line the even ones, U+0130 and U+0138,
    // would be turned into the unrelated letter that follows.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // Here the even code is the capital: U+0152 becomes U+0153, and U+0153 stays.
    return (c % 2 == 0) ? c + 1 : c;
  }
  // U+03A2 is an unassigned gap among the capitals.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// The value is not checked, so callers must pass a real code point: no surrogate, nothing above
// U+10FFFF. As an example, U+0153 takes the second branch: 0x153 >> 6 is 5, giving 0xC5, and the
// low six bits are 0x13, giving 0x93.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Empty text decodes to an empty string, which is not the same as the nullopt for malformed text.
std::optional<std::u32string> decodeUtf8(std::string_view text) {
  std::u32string decoded;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    // The smallest value that needs a sequence of this length; anything below it was written
    // longer than necessary.
    char32_t least = 0;
    if (lead < 0x80) {
      c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, c = lead & 0x07, least = 0x10000;
    } else {
      return std::nullopt;
    }
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= text.size()) return std::nullopt;
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    // The bytes E0 80 AF pass the loop but yield 0x2F, below the 0x800 a three-byte form must
    // reach, and are refused. F4 90 80 80 yields 0x110000, past the end of Unicode.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    decoded += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return decoded;
}

std::string visibleText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0x20 && lead < 0x7F) {
      shown += static_cast<char>(lead);
      ++i;
      continue;
    }
    // The length of a well-formed sequence starting here, 0 when there is none.
    std::size_t length = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xF4) {
      const std::size_t extra = lead <= 0xDF ? 1 : lead <= 0xEF ? 2 : 3;
      c = lead & (lead <= 0xDF ? 0x1F : lead <= 0xEF ? 0x0F : 0x07);
      // A sequence cut off by the end of the text is not whole, and the loop below then reads
      // nothing beyond it.
      bool whole = i + extra < text.size();
      for (std::size_t k = 1; whole && k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        whole = (next & 0xC0) == 0x80;
        c = (c << 6) | (next & 0x3F);
      }
      const char32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
      if (whole && c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) length = extra + 1;
    }
    if (length > 0 && c > 0x9F) {
      shown.append(text.substr(i, length));
      i += length;
    } else if (length > 0) {
      // A well-formed U+0080 to U+009F is shown as the byte of the same value would be: C2 9B
      // becomes the one character for byte 0x9B, and both bytes are consumed.
      appendUtf8(shown, characterFor(static_cast<unsigned char>(c), Charset::Windows1252));
      i += length;
    } else {
      // Only the one byte is consumed, so a good sequence right after a stray byte is still
      // recognised. ASCII control characters and DEL come here too.
      appendUtf8(shown, characterFor(lead, Charset::Windows1252));
      ++i;
    }
  }
  return shown;
}

void appendHex(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Written in place: a row's names take most of the time of a csv row.
  const std::size_t start = out.size();
  out.resize(start + 2 * bytes.size());
  // Taken after the resize, which may move the buffer.
  char* to = out.data() + start;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    *to++ = kDigits[value >> 4];
    *to++ = kDigits[value & 15];
  }
}

TextConverter::TextConverter(Charset charset) {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t c = characterFor(static_cast<unsigned char>(byte), charset);
    std::string encoded;
    appendUtf8(encoded, c);
    // copy adds no terminating zero, so a four-byte character fits exactly; the size beside it
    // tells how many bytes count.
    encoded.copy(utf8_[byte].bytes, encoded.size());
    utf8_[byte].size = static_cast<unsigned char>(encoded.size());
    folded_[byte] = foldCase(c);
  }
}

void TextConverter::appendUtf8Text(std::string& out, std::string_view bytes) const {
  const std::size_t start = out.size();
  // Room for the longest case, cut back at the end: ten bytes of which one becomes a two-byte
  // character take 40 at first and 11 in the result.
  out.resize(start + 4 * bytes.size());
  char* to = out.data() + start;
  for (const char byte : bytes) {
    const Encoded& encoded = utf8_[static_cast<unsigned char>(byte)];
    // All four bytes are copied and the pointer steps by the real length: the
    // text was sized for four bytes a character.
    for (unsigned char i = 0; i < 4; ++i) to[i] = encoded.bytes[i];
    to += encoded.size;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
}

std::string TextConverter::utf8Text(std::string_view bytes) const {
  std::string text;
  text.reserve(bytes.size());
  appendUtf8Text(text, bytes);
  return text;
}

// One character per byte, so a position in the folded text is also the position in the name.
std::u32string TextConverter::foldedText(std::string_view bytes) const {
  std::u32string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) text += folded_[static_cast<unsigned char>(byte)];
  return text;
}

}  // namespace sonafex
