// The console text window: CR, LF, BS and BEL as on a DOS console, wrapping
// at the window's right edge and scrolling inside the window only.
#include <gtest/gtest.h>

#include <string>

#include "platform/screen/screen.h"

namespace platform::screen {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { StartHeadless(); }
  void TearDown() override { Stop(); }
};

// The text of columns x1..x2 of a row.
std::string Span(int row, int x1, int x2) { return RowText(row).substr(x1 - 1, x2 - x1 + 1); }

struct Case {
  const char* name;
  int x1, y1, x2, y2;       // the text window
  std::string output;       // what is written
  std::vector<std::string> rows;  // the window's rows afterwards
  int cursor_col, cursor_row;
  int beeps;
};

TEST_F(ConsoleTest, ControlCharactersAndScrollingInAWindow) {
  const Case cases[] = {
      {"plain text", 1, 1, 10, 3, "abc", {"abc       ", "          ", "          "}, 4, 1, 0},
      {"CR returns to the window's left edge", 5, 2, 14, 4, "abcd\rX",
       {"Xbcd      ", "          ", "          "}, 6, 2, 0},
      {"LF keeps the column", 1, 1, 10, 3, "ab\ncd", {"ab        ", "  cd      ", "          "}, 5, 2, 0},
      {"BS moves back without erasing", 1, 1, 10, 3, "abc\b\bX", {"aXc       ", "          ", "          "}, 3, 1, 0},
      {"BS stops at the left edge", 3, 1, 12, 3, "a\b\b\bX", {"X         ", "          ", "          "}, 4, 1, 0},
      {"BEL beeps and moves nothing", 1, 1, 10, 3, "a\ab", {"ab        ", "          ", "          "}, 3, 1, 1},
      {"the last column wraps at once", 1, 1, 4, 3, "abcdE", {"abcd", "E   ", "    "}, 2, 2, 0},
      {"a full row then CR LF leaves a blank row", 1, 1, 4, 3, "abcd\r\nE", {"abcd", "    ", "E   "}, 2, 3, 0},
      {"LF on the bottom row scrolls", 1, 1, 10, 3, "1\r\n2\r\n3\r\n4",
       {"2         ", "3         ", "4         "}, 2, 3, 0},
      {"wrapping on the bottom row scrolls", 1, 1, 3, 2, "abcdefg", {"def", "g  "}, 2, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartHeadless();
    SetTextWindow(c.x1, c.y1, c.x2, c.y2);
    ConsoleWrite(c.output);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(Span(c.y1 + static_cast<int>(i), c.x1, c.x2), c.rows[i]) << "row " << i;
    }
    EXPECT_EQ(CursorCol(), c.cursor_col);
    EXPECT_EQ(CursorRow(), c.cursor_row);
    EXPECT_EQ(BeepCount(), c.beeps);
  }
}

TEST_F(ConsoleTest, ScrollingLeavesTheRestOfTheScreenAlone) {
  for (int row = 1; row <= kRows; ++row) PutText(1, row, std::string(kCols, '#'), 0x07);
  SetTextColour(14, 1);
  SetTextWindow(11, 5, 20, 7);
  ClearTextWindow();
  ConsoleWrite("one\r\ntwo\r\nthree\r\nfour");
  EXPECT_EQ(RowText(4), std::string(kCols, '#'));
  EXPECT_EQ(RowText(8), std::string(kCols, '#'));
  EXPECT_EQ(RowText(5), std::string(10, '#') + "two       " + std::string(60, '#'));
  EXPECT_EQ(RowText(7), std::string(10, '#') + "four      " + std::string(60, '#'));
  // Text and the blank rows scrolled in carry the text attribute; the cells
  // beside the window keep theirs.
  EXPECT_EQ(AttrAt(11, 7), Attr(14, 1));
  EXPECT_EQ(AttrAt(20, 7), Attr(14, 1));
  EXPECT_EQ(AttrAt(10, 7), 0x07);
  EXPECT_EQ(AttrAt(21, 7), 0x07);
}

TEST_F(ConsoleTest, WindowAndAttributeSettings) {
  SetTextWindow(3, 4, 30, 10);
  int x1, y1, x2, y2;
  GetTextWindow(x1, y1, x2, y2);
  EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{3, 4, 30, 10}));
  EXPECT_EQ(CursorCol(), 3);
  EXPECT_EQ(CursorRow(), 4);
  // A window off the screen or inside out is ignored.
  SetTextWindow(0, 1, 10, 10);
  SetTextWindow(10, 1, 5, 10);
  SetTextWindow(1, 1, 81, 25);
  GetTextWindow(x1, y1, x2, y2);
  EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{3, 4, 30, 10}));

  SetTextColour(15, 4);
  EXPECT_EQ(TextAttr(), 0x4F);
  SetTextForeground(2);
  EXPECT_EQ(TextAttr(), 0x42);

  // Output with the cursor put outside the window starts inside it.
  SetCursor(60, 8);
  ConsoleWrite('Z');
  EXPECT_EQ(CharAt(30, 8), 'Z');
  EXPECT_EQ(CursorCol(), 3);
  EXPECT_EQ(CursorRow(), 9);
}

}  // namespace
}  // namespace platform::screen
