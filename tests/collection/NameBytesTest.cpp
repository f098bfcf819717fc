// Every byte shown as a character converts back to that byte, in both charsets.
#include <gtest/gtest.h>

#include "Charset.h"
#include "UsageError.h"

namespace sonafex {
namespace {

TEST(NameBytes, EveryShownCharacterConvertsBackToItsByte) {
  for (const Charset charset : {Charset::Windows1252, Charset::AtariSt}) {
    int refused = 0;
    for (int byte = 0; byte < 256; ++byte) {
      const char32_t shown = characterFor(static_cast<unsigned char>(byte), charset);
      std::string text;
      appendUtf8(text, shown);
      if (shown == U'\uFFFD') {
        EXPECT_THROW(patchNameBytes(text, charset), UsageError);
        ++refused;
        continue;
      }
      std::string expected(10, ' ');
      expected[0] = static_cast<char>(byte);
      EXPECT_EQ(patchNameBytes(text, charset), expected) << charsetName(charset) << " byte " << byte;
    }
    // Windows-1252 leaves five bytes unassigned; the Atari set assigns all.
    EXPECT_EQ(refused, charset == Charset::Windows1252 ? 5 : 0);
  }
}

}  // namespace
}  // namespace sonafex
