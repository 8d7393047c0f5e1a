// Screen writes and frames: where text lands, in which colours, what is cut,
// and the code-page-437 characters of each frame style.
#include "ui/toolkit/writing.h"

#include "tests/ui/toolkit/base_fixture.h"

namespace base_test {
namespace {

using namespace ui::toolkit;

using WritingTest = BaseTest;

// The five letters fill columns 10 to 14, so column 15 must still have the attribute 0x07 it had
// before. Writing does not use the cursor, so callers need not save it.
TEST_F(WritingTest, WriteAtPlacesTextInItsColoursAndLeavesTheCursor) {
  screen::SetCursor(3, 4);
  WriteAt(10, 5, 14, 1, "Hello");
  EXPECT_EQ(Cols(5, 9, 16), " Hello  ");
  EXPECT_EQ(screen::AttrAt(10, 5), screen::Attr(14, 1));
  EXPECT_EQ(screen::AttrAt(14, 5), screen::Attr(14, 1));
  EXPECT_EQ(screen::AttrAt(15, 5), 0x07);
  EXPECT_EQ(screen::CursorCol(), 3);
  EXPECT_EQ(screen::CursorRow(), 4);

  WriteAt(78, 6, 7, 0, "ABCDEF");  // cut at the right edge, the next row untouched
  EXPECT_EQ(Cols(6, 78, 80), "ABC");
  EXPECT_EQ(Cols(7, 1, 3), "   ");
}

// The start column is 40 minus half the length, rounded down: five letters give 40 - 2 = 38, and
// 79 give 40 - 39 = 1. At 80 the formula would give 0, so the start is held at column 1.
TEST_F(WritingTest, WriteCentredStartsAtFortyLessHalfTheLength) {
  struct Case {
    std::string text;
    int col;
  } cases[] = {{"X", 40}, {"ab", 39}, {"abcde", 38}, {"abcdef", 37}, {std::string(79, 'w'), 1}};
  int row = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    WriteCentred(row, 15, 4, c.text);
    int end = c.col + static_cast<int>(c.text.size()) - 1;
    EXPECT_EQ(screen::CharAt(c.col, row), c.text[0]);
    EXPECT_EQ(screen::AttrAt(c.col, row), screen::Attr(15, 4));
    EXPECT_EQ(screen::AttrAt(end, row), screen::Attr(15, 4));
    // A text starting in column 1 has no cell to its left to check.
    if (c.col > 1) {
      EXPECT_EQ(screen::AttrAt(c.col - 1, row), 0x07);
    }
    if (end < 80) {
      EXPECT_EQ(screen::AttrAt(end + 1, row), 0x07);
    }
    // Each case gets a fresh row, so the cells beside a text cannot carry colours from an earlier
    // case.
    ++row;
  }
  // A text of the full width fills the row instead of losing its first
  // character left of column 1; a longer one is cut to 80.
  WriteCentred(10, 7, 0, "<" + std::string(78, '-') + ">");
  EXPECT_EQ(screen::CharAt(1, 10), '<');
  EXPECT_EQ(screen::CharAt(80, 10), '>');
  WriteCentred(11, 7, 0, "[" + std::string(100, '-'));
  EXPECT_EQ(screen::CharAt(1, 11), '[');
}

// An odd space left over goes to the right: three letters in ten columns leave seven, split three
// and four. A text wider than its columns starts at the left one and runs on past the right one
// uncut, here from column 11 to 17.
TEST_F(WritingTest, WriteCentredInCentresBetweenItsColumns) {
  WriteCentredIn(11, 20, 3, 7, 0, "abcd");  // ten columns, four characters
  EXPECT_EQ(Cols(3, 11, 20), "   abcd   ");
  WriteCentredIn(11, 20, 4, 7, 0, "abc");
  EXPECT_EQ(Cols(4, 11, 20), "   abc    ");
  WriteCentredIn(11, 13, 5, 7, 0, "toolong");
  EXPECT_EQ(Cols(5, 10, 18), " toolong ");
}

// Counts up to 80, one screen row, are taken as given, and zero or less gives an empty text. From
// 81 the result is a single character, not a text cut to 80, so a caller that needs more must
// build it another way.
TEST_F(WritingTest, RepeatCharGivesOneCopyOverEighty) {
  EXPECT_EQ(RepeatChar(0, '*'), "");
  EXPECT_EQ(RepeatChar(-3, '*'), "");
  EXPECT_EQ(RepeatChar(12, '*'), "************");
  EXPECT_EQ(RepeatChar(80, '-'), std::string(80, '-'));
  EXPECT_EQ(RepeatChar(81, '-'), "-");
}

// The style names say which lines are double: across means the top and bottom edges, down the two
// sides. The corners differ between the two mixed styles, so each style needs its own full set of
// characters.
TEST_F(WritingTest, EachFrameStyleUsesItsBoxCharacters) {
  struct Case {
    int style;
    uint8_t top_left, top_right, bottom_left, bottom_right, across, down;
  } cases[] = {
      {kFrameBlank, ' ', ' ', ' ', ' ', ' ', ' '},
      {kFrameSingle, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
      {kFrameDouble, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
      {kFrameSingleAcrossDoubleDown, 0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
      {kFrameDoubleAcrossSingleDown, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // A fresh screen for each style keeps the previous frame from passing for this one.
    screen::StartHeadless();
    // Dots show what the frame leaves alone. Blanks would not do, because the blank style draws
    // spaces.
    for (int r = 1; r <= 25; ++r) screen::PutText(1, r, std::string(80, '.'), 0x07);
    DrawFrame(5, 3, 12, 8, 3, 1, c.style);
    EXPECT_EQ(screen::CharAt(5, 3), c.top_left);
    EXPECT_EQ(screen::CharAt(12, 3), c.top_right);
    EXPECT_EQ(screen::CharAt(5, 8), c.bottom_left);
    EXPECT_EQ(screen::CharAt(12, 8), c.bottom_right);
    // The corners are checked above, so this loop covers columns 6 to 11 and the next one rows 4
    // to 7, just the cells between them.
    for (int col = 6; col <= 11; ++col) {
      EXPECT_EQ(screen::CharAt(col, 3), c.across);
      EXPECT_EQ(screen::CharAt(col, 8), c.across);
    }
    for (int row = 4; row <= 7; ++row) {
      EXPECT_EQ(screen::CharAt(5, row), c.down);
      EXPECT_EQ(screen::CharAt(12, row), c.down);
    }
    EXPECT_EQ(screen::AttrAt(12, 8), screen::Attr(3, 1));
    // The inside and the outside stay as they were.
    EXPECT_EQ(Cols(5, 6, 11), "......");
    // These three cells lie directly left of, right of and below the frame, where a width or
    // height wrong by one would show.
    EXPECT_EQ(screen::CharAt(4, 3), '.');
    EXPECT_EQ(screen::CharAt(13, 8), '.');
    EXPECT_EQ(screen::CharAt(5, 9), '.');
  }
}

// The corners come in as lower right, then upper left. DrawFrame has to sort each pair of
// coordinates first, or the corner characters would land on the wrong ends.
TEST_F(WritingTest, FrameCornersMayComeInEitherOrder) {
  DrawFrame(12, 8, 5, 3, 7, 0, kFrameSingle);
  EXPECT_EQ(screen::CharAt(5, 3), 0xDA);
  EXPECT_EQ(screen::CharAt(12, 8), 0xD9);
}

}  // namespace
}  // namespace base_test
