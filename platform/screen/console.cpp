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
#include <algorithm>

#include "platform/screen/screen.h"
#include "platform/screen/screen_state.h"

namespace platform::screen {

namespace {

void ScrollWindowUp() {
  ScreenState& s = State();
  for (int row = s.win_y1; row < s.win_y2; ++row) {
    for (int col = s.win_x1; col <= s.win_x2; ++col) {
      s.cells[row - 1][col - 1] = s.cells[row][col - 1];
    }
  }
  for (int col = s.win_x1; col <= s.win_x2; ++col) {
    s.cells[s.win_y2 - 1][col - 1] = Cell{' ', s.text_attr};
  }
}

void LineFeed() {
  ScreenState& s = State();
  if (s.cursor_row >= s.win_y2) {
    ScrollWindowUp();
  } else {
    ++s.cursor_row;
  }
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
  s.cursor_col = std::clamp(s.cursor_col, s.win_x1, s.win_x2);
  s.cursor_row = std::clamp(s.cursor_row, s.win_y1, s.win_y2);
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
