// How the bytes of a name become Unicode for csv and json output. Every byte
// maps to exactly one character, control bytes included, so a converted name
// has as many characters as the name has bytes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sonafex {

enum class Charset {
  Windows1252,  ///< what the windows show, with their stand-ins for control and unassigned bytes
  AtariSt,      ///< the Atari ST's own character set, with the same stand-ins for control bytes
};

/// The charset a command-line word names ("windows-1252", "atari-st"), if any.
std::optional<Charset> charsetNamed(std::string_view word);

/// The character shown for one byte.
char32_t characterFor(unsigned char byte, Charset charset);

/// The lower-case partner of a character, for matching without regard to case
/// (Latin, Greek and Cyrillic letters; anything else is returned unchanged).
char32_t foldCase(char32_t character);

/// Appends character to out as UTF-8.
void appendUtf8(std::string& out, char32_t character);

/// Decodes UTF-8 text; nothing when it is not well-formed.
std::optional<std::u32string> decodeUtf8(std::string_view text);

/// A name from outside, such as a file's inside an archive, made safe to show
/// anywhere: UTF-8 letters stay as they are, a control character (a byte
/// below 0x20, DEL, or U+0080 to U+009F) and every byte that is not part of
/// well-formed UTF-8 become the character the windows show for that byte
/// (the control pictures, U+241B for ESC; windows-1252 for the rest). The
/// result is UTF-8 with no control character; text that is both already is
/// returned unchanged.
std::string visibleText(std::string_view text);

/// Appends two upper-case hex digits per byte, with nothing between them.
void appendHex(std::string& out, std::string_view bytes);

/// The charset's name as the command line writes it.
const char* charsetName(Charset charset);

/// A typed text as the bytes of a patch name: each character becomes the
/// byte shown as it (the stand-ins for control bytes included), and blanks
/// fill it up to ten bytes. UsageError, saying why, when the text is not
/// UTF-8, longer than ten bytes, or holds a character that no byte is shown
/// as; U+FFFD is refused since it stands for several bytes.
std::string patchNameBytes(std::string_view utf8, Charset charset);

/// Converts names by one charset, with the per-byte work done once.
class TextConverter {
 public:
  explicit TextConverter(Charset charset);

  void appendUtf8Text(std::string& out, std::string_view bytes) const;
  std::string utf8Text(std::string_view bytes) const;
  /// The converted characters, case-folded, for matching.
  std::u32string foldedText(std::string_view bytes) const;
  /// One byte's character, case-folded.
  char32_t folded(unsigned char byte) const { return folded_[byte]; }

 private:
  struct Encoded {
    char bytes[4];
    unsigned char size;
  };
  std::array<Encoded, 256> utf8_{};
  std::array<char32_t, 256> folded_{};
};

}  // namespace sonafex
