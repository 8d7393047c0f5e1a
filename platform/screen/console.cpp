// The console's text window: plain console output goes into a rectangle of
// the screen in the text attribute, with CR, LF, BS and BEL acting as on a
// DOS console, and scrolls inside the rectangle.
//
// Choices the contract leaves open:
// - A character written in the window's last column moves the cursor to the
//   first column of the next row at once (scrolling at the bottom), as the
//   DOS console does; so a full row followed by CR LF leaves a blank row.
// - BS moves back without erasing and stops at the window's left edge; it
//   does not go up to the row above.
// - LF keeps the column; CR keeps the row.
// - A cursor found outside the window when console output starts is first
//   brought to the nearest cell inside it.
// - SetTextWindow with corners outside the screen or in the wrong order is
//   ignored, as the DOS console ignores such a window.
// - On a terminal that folds the screen into 24 rows (screen.h), a window
//   whose last row is 24 scrolls at row 23, so that the row being written is
//   never the one folded away. Text found below row 23 then (the terminal
//   was larger) is moved up, the window's rows with it, before the next
//   character is written.
#include <algorithm>

#include "platform/screen/screen.h"
#include "platform/screen/screen_state.h"
#include "platform/screen/terminal_view.h"

namespace platform::screen {

namespace {

// The last row console output is written on: the window's, or row 23 for a
// window down to row 24 while the terminal folds row 24 away.
int Bottom() {
  const ScreenState& s = State();
  const bool folding = ViewFor(s.term_cols, s.term_rows) == View::kFolded;
  return folding && s.win_y2 == kLeastRows && s.win_y1 < kLeastRows ? kLeastRows - 1 : s.win_y2;
}

// Scrolls rows win_y1..last of the window up by one.
void ScrollWindowUp(int last) {
  ScreenState& s = State();
  for (int row = s.win_y1; row < last; ++row) {
    for (int col = s.win_x1; col <= s.win_x2; ++col) {
      s.cells[row - 1][col - 1] = s.cells[row][col - 1];
    }
  }
  for (int col = s.win_x1; col <= s.win_x2; ++col) {
    s.cells[last - 1][col - 1] = Cell{' ', s.text_attr};
  }
}

void LineFeed() {
  ScreenState& s = State();
  const int bottom = Bottom();
  if (s.cursor_row >= bottom) {
    ScrollWindowUp(bottom);
  } else {
    ++s.cursor_row;
  }
}

// Brings the cursor into the window, and into the rows a folding terminal
// shows: what lies below them moves up with it.
void CursorIntoWindow() {
  ScreenState& s = State();
  s.cursor_col = std::clamp(s.cursor_col, s.win_x1, s.win_x2);
  s.cursor_row = std::clamp(s.cursor_row, s.win_y1, s.win_y2);
  for (const int bottom = Bottom(); s.cursor_row > bottom; --s.cursor_row) ScrollWindowUp(s.win_y2);
}

}  // namespace

void SetTextWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kCols || y2 > kRows || x1 > x2 || y1 > y2) return;
  ScreenState& s = State();
  s.win_x1 = x1;
  s.win_y1 = y1;
  s.win_x2 = x2;
  s.win_y2 = y2;
  s.cursor_col = x1;
  s.cursor_row = y1;
}

void GetTextWindow(int& x1, int& y1, int& x2, int& y2) {
  const ScreenState& s = State();
  x1 = s.win_x1;
  y1 = s.win_y1;
  x2 = s.win_x2;
  y2 = s.win_y2;
}

void SetTextColour(int fore, int back) { State().text_attr = Attr(fore, back); }

void SetTextForeground(int fore) {
  ScreenState& s = State();
  s.text_attr = static_cast<uint8_t>((s.text_attr & 0xF0) | (fore & 0x0F));
}

uint8_t TextAttr() { return State().text_attr; }

void ConsoleWrite(uint8_t ch) {
  ScreenState& s = State();
  CursorIntoWindow();
  switch (ch) {
    case 13:  // CR
      s.cursor_col = s.win_x1;
      return;
    case 10:  // LF
      LineFeed();
      return;
    case 8:  // BS
      if (s.cursor_col > s.win_x1) --s.cursor_col;
      return;
    case 7:  // BEL
      Beep();
      return;
    default:
      break;
  }
  s.cells[s.cursor_row - 1][s.cursor_col - 1] = Cell{ch, s.text_attr};
  if (s.cursor_col < s.win_x2) {
    ++s.cursor_col;
  } else {
    s.cursor_col = s.win_x1;
    LineFeed();
  }
}

void ConsoleWrite(const std::string& text) {
  for (char c : text) ConsoleWrite(static_cast<uint8_t>(c));
}

void ClearTextWindow() {
  ScreenState& s = State();
  for (int row = s.win_y1; row <= s.win_y2; ++row) {
    for (int col = s.win_x1; col <= s.win_x2; ++col) {
      s.cells[row - 1][col - 1] = Cell{' ', s.text_attr};
    }
  }
  s.cursor_col = s.win_x1;
  s.cursor_row = s.win_y1;
}

}  // namespace platform::screen
