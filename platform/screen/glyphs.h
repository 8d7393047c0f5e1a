// The glyph tables behind the terminal face: the way back from Unicode to
// code page 437, for characters typed on the terminal (the way there,
// Cp437ToUnicode, is in screen.h), and what a terminal without Unicode
// draws instead of each code-page-437 glyph.
#pragma once

#include <cstdint>

namespace platform::screen {

// The code-page-437 byte whose glyph is `u`, or -1 when the code page has
// none. Printable ASCII maps to itself.
int UnicodeToCp437(char32_t u);

// A glyph as a terminal without Unicode draws it: either a character of the
// terminal's line-drawing set, named by its VT100 letter (`line_drawing`
// true: 'q' horizontal line, 'x' vertical line, 'l' 'k' 'm' 'j' the corners
// from top left clockwise... as curses' ACS names them; a terminal without
// that set gets curses' own ASCII stand-in), or the nearest printable ASCII
// character.
struct NarrowGlyph {
  char ch;
  bool line_drawing;
};

// The narrow form of a code-page-437 byte. Printable ASCII is itself, 0 and
// 255 are blanks, frames, tees and crosses (single and double alike) are
// their line-drawing forms, arrows and triangles the line-drawing arrows,
// shades and blocks the board, checkerboard and block; the tag mark 251
// is '*'; accented letters are their base letter.
NarrowGlyph Cp437ToNarrow(uint8_t ch);

}  // namespace platform::screen
