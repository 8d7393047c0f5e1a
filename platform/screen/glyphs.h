// The way back from Unicode to code page 437, for characters typed on the
// terminal (the way there, Cp437ToUnicode, is in screen.h).
#pragma once

namespace platform::screen {

// The code-page-437 byte whose glyph is `u`, or -1 when the code page has
// none. Printable ASCII maps to itself.
int UnicodeToCp437(char32_t u);

}  // namespace platform::screen
