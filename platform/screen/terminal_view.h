// What a terminal of a given size shows of the 80 x 25 cell screen: the
// whole screen, the screen with one of its rows folded away (a terminal of
// 24 rows), or the request to enlarge the terminal. Both faces use it: the
// terminal face to draw, the headless face to tell a test what a terminal
// of the size it pretends would show. Internal to platform/screen.
//
// The fold, on a terminal of 80 or more columns and exactly 24 rows: the
// status line (row 25) is the terminal's last row, and of rows 1-24 the one
// that carries least is not shown, the rows below it moving up by one. It
// is the first of these that is not the row of a visible cursor:
//  1. row 24 when it holds nothing but blanks (the work area's last row,
//     below every window the program draws but a few);
//  2. the lowest row that repeats the row above it cell for cell (an inner
//     row of a window that reaches row 24, such as the About screen's);
//  3. the lowest row that holds nothing but blanks and vertical frame lines;
//  4. row 24, or row 1 when the cursor is shown on row 24.
// So the menu bar, the status line, every window's text, the input field
// and the highlighted entry of every list stay in view.
#pragma once

#include <string>
#include <vector>

#include "platform/screen/screen_state.h"

namespace platform::screen {

enum class View : uint8_t {
  kWhole,    // 80 x 25 or larger: rows 1-25 at the top left, as they are
  kFolded,   // 80 x 24 (or wider): one of rows 1-24 folded away
  kEnlarge,  // smaller: the request to enlarge the terminal
};

// The least size that shows every screen.
constexpr int kLeastCols = kCols;
constexpr int kLeastRows = kRows - 1;

View ViewFor(int cols, int rows);

// The row of 1..24 that a 24-row terminal does not show, by the rule above.
int FoldedRow(const ScreenState& s);
// The screen row that terminal row `terminal_row` (1..24) shows while
// `folded` is folded away; and the terminal row that shows `screen_row`
// (0 for the folded row itself).
int ScreenRowAt(int terminal_row, int folded);
int TerminalRowOf(int screen_row, int folded);

// The message half of the status line (columns 1-39 of row 25) without its
// blanks at either end: what the program said last.
std::string LastStatusMessage(const ScreenState& s);

// The lines of the enlarge request on a terminal of cols x rows, centred
// line by line by the caller: the request with the size needed and the size
// there is, that the program goes on serving the line, its last message
// (when there is one) and the way out. On a terminal too low for all of
// them the blank lines go first, then the last message, then the line about
// serving; lower still, the way out takes the last row there is.
std::vector<std::string> EnlargeRequest(int cols, int rows, const std::string& last_status);

// The request as a terminal of cols x rows shows it: each line centred, the
// block of lines in the middle, 0-based rows and columns, every text cut to
// the terminal's width.
struct PlacedLine {
  int row, col;
  std::string text;
  bool operator==(const PlacedLine&) const = default;
};
std::vector<PlacedLine> PlaceEnlargeRequest(int cols, int rows, const std::string& last_status);

}  // namespace platform::screen
