// Checking a screen as a terminal of 80 x 24 shows it, on the headless face
// (SetHeadlessSize(80, 24)): which screen row was folded away at the last
// Refresh, and that nothing the user must read or reach went with it: the
// status line is the terminal's last row, the row folded away holds no
// text (only blanks and frame lines) or repeats the row above it, and a
// visible cursor is on a row that is shown.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/screen/screen.h"

namespace testsupport {

// The screen row that the last Refresh did not show on a 24-row terminal:
// terminal rows before it show their own screen rows, the rows after it
// the screen row below. 0 when the drawn rows fit no fold.
inline int FoldedAwayRow() {
  namespace screen = platform::screen;
  for (int folded = 24; folded >= 1; --folded) {
    bool fits = true;
    for (int row = 1; row <= 24 && fits; ++row) {
      fits = screen::DrawnRowText(row) == screen::RowText(row < folded ? row : row + 1);
    }
    if (fits) return folded;
  }
  return 0;
}

// Letters and digits: what a user reads.
inline bool HoldsText(const std::string& row) {
  for (char c : row) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  }
  return false;
}

// The checks above, for the screen as it was drawn last; `what` names it.
inline void ExpectNothingFoldedAway(const std::string& what) {
  namespace screen = platform::screen;
  SCOPED_TRACE(what);
  const int folded = FoldedAwayRow();
  ASSERT_GT(folded, 0) << "the drawn rows are no fold of the screen";
  EXPECT_EQ(screen::DrawnRowText(24), screen::RowText(25)) << "the status line is the last row";
  const std::string row = screen::RowText(folded);
  EXPECT_TRUE(!HoldsText(row) || (folded > 1 && row == screen::RowText(folded - 1)))
      << "row " << folded << " was folded away: " << row;
  if (screen::CursorShown()) {
    EXPECT_NE(screen::CursorRow(), folded) << "the cursor's row";
  }
}

}  // namespace testsupport
