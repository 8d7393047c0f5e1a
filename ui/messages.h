// The system's message windows, the colour schemes handed to the toolkit,
// and the two waits. Every window is framed with style 4 and closed before
// its caller goes on.
//
// A message window for a text of length n spans columns 38 - n div 2 to
// that column + n + 4 and rows row to row + 4; the text is centred on row + 2.
// A window never reaches past columns 1-80. A text longer than the 78
// columns inside the frame is not cut: it is wrapped at its blanks into
// lines of at most 76 columns, written from column 3 of a window over the
// whole width, one row taller for each line beyond the first (moved up when
// it would reach past row 24). A MessageBox is at least as wide as for
// n = 10 so that " Press <Esc> " fits its bottom edge. Closing a message
// gives back the cells and the cursor (place and visibility) it covered.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ui {

// True when the screen is a colour one and the Colour setting is on.
bool UseColour();

// mode 0 opens a notice; 1 closes the previous notice and opens one;
// 2 only closes the previous notice.
void NoticeWindow(int row, const std::string& text, int mode);
// A notice for `seconds`, then removed; keys pressed meanwhile stay waiting.
void TimedMessage(int row, const std::string& text, double seconds);
// A message with " Press <Esc> " on its bottom edge; returns after Esc or the
// right mouse button, dropping every other key.
void MessageBox(int row, const std::string& text);

void MenuColours();
void ListColours();
void FieldColours();

// Returns when more than `seconds` have passed (blocking, never spinning).
void WaitSeconds(double seconds);
// The same, or earlier at a key or mouse button, which it consumes.
void WaitSecondsOrKey(double seconds);

// Start-up of the dialog layer: clears the waits' stopwatch, sets
// LineTerminator and SavedTerminator to one LF.
void InitDialogs();

// CR LF, which the file browser puts into LineTerminator after a command.
extern const std::string kCrLf;

// `text` in lines of at most `width` (> 0) characters, broken at blanks; a
// word longer than a line is broken across lines, so nothing is lost but
// the blanks at the breaks. The text's leading blanks (up to half the
// width) start every line, so an indented entry stays indented. An empty
// or blank text gives one empty line.
std::vector<std::string> WrapText(const std::string& text, std::size_t width);

}  // namespace ui
