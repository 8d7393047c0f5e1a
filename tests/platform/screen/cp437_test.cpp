// The glyphs the terminal face draws for the code-page-437 bytes the program
// uses: frames, arrows, triangles, the tag mark, and the way back for typed
// characters.
#include <gtest/gtest.h>

#include "platform/screen/glyphs.h"
#include "platform/screen/screen.h"

namespace platform::screen {
namespace {

TEST(Cp437Test, KeyGlyphs) {
  const std::pair<uint8_t, char32_t> table[] = {
      {0x00, U' '}, {'A', U'A'}, {'~', U'~'},
      // frames: single, double and the mixed corners of style 4
      {0xC4, U'─'}, {0xB3, U'│'}, {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'},
      {0xCD, U'═'}, {0xBA, U'║'}, {0xC9, U'╔'}, {0xBB, U'╗'}, {0xC8, U'╚'}, {0xBC, U'╝'},
      {0xD5, U'╒'}, {0xB8, U'╕'}, {0xD4, U'╘'}, {0xBE, U'╛'}, {0xD6, U'╓'}, {0xB7, U'╖'},
      {0xC3, U'├'}, {0xB4, U'┤'}, {0xC5, U'┼'},
      // arrows and triangles
      {24, U'↑'}, {25, U'↓'}, {26, U'→'}, {27, U'←'}, {16, U'►'}, {17, U'◄'}, {30, U'▲'}, {31, U'▼'},
      // shades and blocks
      {0xB0, U'░'}, {0xB1, U'▒'}, {0xB2, U'▓'}, {0xDB, U'█'}, {0xFE, U'■'},
      // the tag mark and other letters of the upper half
      {251, U'√'}, {0x82, U'é'}, {0x9C, U'£'}, {0xE1, U'ß'}, {0xF8, U'°'}, {0xFF, U'\u00A0'},
      {0x7F, U'⌂'}, {0x01, U'☺'},
  };
  for (auto [byte, glyph] : table) {
    EXPECT_EQ(Cp437ToUnicode(byte), glyph) << "byte " << int(byte);
  }
}

TEST(Cp437Test, EveryByteHasADistinctGlyphAndComesBack) {
  for (int b = 1; b < 256; ++b) {
    char32_t u = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_GE(u, U' ') << b;  // never a control character on the terminal
    EXPECT_EQ(UnicodeToCp437(u), b) << b;
  }
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\x1b'), -1);
}

}  // namespace
}  // namespace platform::screen
