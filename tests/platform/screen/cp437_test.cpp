// The glyphs the terminal face draws for the code-page-437 bytes the program
// uses: frames, arrows, triangles, the tag mark, the way back for typed
// characters, and the narrow forms drawn without Unicode.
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

TEST(Cp437Test, NarrowFormsUseTheLineDrawingSetOrTheNearestAscii) {
  struct Case {
    uint8_t byte;
    char ch;
    bool line_drawing;
  };
  const Case cases[] = {
      {'A', 'A', false}, {'~', '~', false}, {0x00, ' ', false}, {0xFF, ' ', false},
      // single and double frames alike: corners, lines, tees, crosses
      {0xDA, 'l', true}, {0xC9, 'l', true}, {0xD5, 'l', true}, {0xBF, 'k', true}, {0xBB, 'k', true},
      {0xC0, 'm', true}, {0xC8, 'm', true}, {0xD9, 'j', true}, {0xBC, 'j', true}, {0xBE, 'j', true},
      {0xC4, 'q', true}, {0xCD, 'q', true}, {0xB3, 'x', true}, {0xBA, 'x', true},
      {0xC3, 't', true}, {0xB4, 'u', true}, {0xC2, 'w', true}, {0xC1, 'v', true}, {0xC5, 'n', true}, {0xCE, 'n', true},
      // arrows and triangles
      {24, '-', true}, {25, '.', true}, {26, '+', true}, {27, ',', true}, {16, '+', true}, {17, ',', true},
      // shades, block, symbols the set has
      {0xB0, 'h', true}, {0xB1, 'a', true}, {0xDB, '0', true}, {0xF8, 'f', true}, {0xF1, 'g', true},
      {0x9C, '}', true},
      // the tag mark, letters and the rest
      {251, '*', false}, {0x82, 'e', false}, {0x80, 'C', false}, {0x9A, 'U', false}, {0xA8, '?', false},
      {0x7F, '^', false}, {0x01, 'o', false},
  };
  for (const Case& c : cases) {
    const NarrowGlyph g = Cp437ToNarrow(c.byte);
    EXPECT_EQ(g.ch, c.ch) << "byte " << int(c.byte);
    EXPECT_EQ(g.line_drawing, c.line_drawing) << "byte " << int(c.byte);
  }
  for (int b = 0; b < 256; ++b) {
    const char ch = Cp437ToNarrow(static_cast<uint8_t>(b)).ch;
    EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "byte " << b << " has no printable narrow form";
  }
}

}  // namespace
}  // namespace platform::screen
