// The two character sets against characters whose code points are known.
#include <gtest/gtest.h>

#include "Charset.h"

namespace sonafex {
namespace {

// One row of the table: decoding `byte` under `charset` must give `character`. The `name` becomes
// the end of a test name, so it must be unique among the rows and hold only letters, digits or
// underscores.
struct Known {
  const char* name;
  Charset charset;
  unsigned char byte;
  char32_t character;
};

class CharsetTable : public ::testing::TestWithParam<Known> {};

// Runs once per row, so a wrong mapping fails under its own name, such as
// Known/CharsetTable.GivesTheKnownCharacter/EuroSign.
TEST_P(CharsetTable, GivesTheKnownCharacter) {
  const Known& known = GetParam();
  // Compared as plain integers, so a failure prints both code points as numbers: 8364 for the euro
  // sign, U+20AC.
  EXPECT_EQ(static_cast<std::uint32_t>(characterFor(known.byte, known.charset)),
            static_cast<std::uint32_t>(known.character));
}

INSTANTIATE_TEST_SUITE_P(Known, CharsetTable,
                         ::testing::Values(
                             // The stand-ins of the windows, for both charsets.
                             Known{"ZeroIsTheNullPicture", Charset::Windows1252, 0x00, U'\u2400'},
                             Known{"LineFeedIsItsPicture", Charset::AtariSt, 0x0A, U'\u240A'},
                             Known{"DeleteIsItsPicture", Charset::AtariSt, 0x7F, U'\u2421'},
                             Known{"AsciiIsItself", Charset::AtariSt, 'A', U'A'},
                             Known{"EuroSign", Charset::Windows1252, 0x80, U'\u20AC'},
                             Known{"UnassignedIsReplacement", Charset::Windows1252, 0x81, U'\uFFFD'},
                             Known{"SoftHyphenShowsAsHyphen", Charset::Windows1252, 0xAD, U'\u2010'},
                             Known{"LatinOneAbove0xA0", Charset::Windows1252, 0xE9, U'\u00E9'},
                             Known{"AtariSmallUUmlaut", Charset::AtariSt, 0x81, U'\u00FC'},
                             Known{"AtariSmallAUmlaut", Charset::AtariSt, 0x84, U'\u00E4'},
                             Known{"AtariCapitalAUmlaut", Charset::AtariSt, 0x8E, U'\u00C4'},
                             Known{"AtariSmallOUmlaut", Charset::AtariSt, 0x94, U'\u00F6'},
                             Known{"AtariCapitalOUmlaut", Charset::AtariSt, 0x99, U'\u00D6'},
                             Known{"AtariCapitalUUmlaut", Charset::AtariSt, 0x9A, U'\u00DC'},
                             Known{"AtariSharpS", Charset::AtariSt, 0x9E, U'\u00DF'},
                             Known{"AtariHebrewAlef", Charset::AtariSt, 0xC2, U'\u05D0'},
                             Known{"AtariSmallAlpha", Charset::AtariSt, 0xE0, U'\u03B1'},
                             Known{"AtariMacron", Charset::AtariSt, 0xFF, U'\u00AF'}),
                         [](const ::testing::TestParamInfo<Known>& info) { return std::string(info.param.name); });

// Two bytes decoding to the same character would fail here, so at most one byte of this set could
// give the replacement character U+FFFD.
TEST(CharsetTable, EveryByteIsOneDistinctCharacterInTheAtariSet) {
  std::u32string seen;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t c = characterFor(static_cast<unsigned char>(byte), Charset::AtariSt);
    // The search comes before the append, or each character would find itself. EXPECT lets the
    // loop go on, so one run names every byte that repeats an earlier character.
    EXPECT_EQ(seen.find(c), std::u32string::npos) << "byte " << byte;
    seen += c;
  }
}

}  // namespace
}  // namespace sonafex
