// What a terminal of a given size shows: the row folded away on 24 rows, by
// each step of the rule; what the headless face then reports as drawn; the
// console scrolling at row 23 there; and the enlarge request with its last
// status message, on terminals down to a few rows.
#include "platform/screen/terminal_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/screen.h"

namespace platform::screen {
namespace {

// Draws rows on the headless 80 x 25 screen and checks which row a 24-row terminal leaves out, how
// the remaining rows are numbered around that gap, and what counts as drawn after a Refresh. The
// fixture's tests share one module-wide screen, so SetUp starts it and TearDown stops it, and
// State() hands its current content to FoldedRow. Sizes set with SetHeadlessSize show in
// DrawnRowText only after the next Refresh, while RowText keeps reading the full 25-row screen.
// The tests of the enlarge request pass sizes directly and need no screen.
class TerminalViewTest : public ::testing::Test {
 protected:
  void SetUp() override { StartHeadless(); }
  void TearDown() override { Stop(); }
};

// A row drawn inside a window frame, as the message windows draw them.
void FramedRow(int row, const std::string& text) {
  // The two bars and 78 cells between them fill all 80 columns, so nothing drawn earlier shows
  // through. The text may have at most 78 characters, as the subtraction is unsigned.
  PutText(1, row, "\xB3" + text + std::string(78 - text.size(), ' ') + "\xB3", Attr(15, 2));
}

TEST_F(TerminalViewTest, TheFoldedRowIsTheOneThatCarriesLeast) {
  struct Case {
    const char* what;
    void (*draw)();
    int folded;
  };
  const Case cases[] = {
      {"a blank row 24", [] { PutText(1, 1, "menu bar", 0x1E); }, 24},
      {"row 24 blank in another colour", [] { PutText(1, 24, std::string(80, ' '), 0x4E); }, 24},
      {"a window down to row 24: its lowest inner row that repeats the one above",
       [] {
         PutText(1, 1, "\xD5 title \xB8", 0x0B);
         // Rows 22 and 23 are both empty inside the frame. Row 23 repeats row 22 and lies below
         // the other repeats in rows 3 to 20, so it is the one folded; row 24 holds the bottom
         // border and is not blank.
         for (int row = 2; row <= 23; ++row) FramedRow(row, row == 21 ? "Press any key" : "");
         PutText(1, 24, "\xD4" + std::string(78, '\xCD') + "\xBE", 0x0B);
       },
       23},
      {"no repeats: the lowest row of blanks and vertical lines",
       [] {
         // The row numbers make every line differ from the one above, so no repeat is found and
         // row 5, with only its two bars, is chosen.
         for (int row = 1; row <= 24; ++row) FramedRow(row, row == 5 ? "" : "line " + std::to_string(row));
       },
       5},
      {"every row full of text: row 24",
       [] {
         for (int row = 1; row <= 24; ++row) PutText(1, row, "text " + std::to_string(row), 0x07);
       },
       24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case draws on a restarted screen, with the cursor hidden because a visible one keeps
    // its own row from being folded.
    StartHeadless();
    ShowCursor(false);
    c.draw();
    EXPECT_EQ(FoldedRow(State()), c.folded);
  }
}

TEST_F(TerminalViewTest, TheRowOfAVisibleCursorIsNeverFolded) {
  for (int row = 1; row <= 24; ++row) PutText(1, row, "text " + std::to_string(row), 0x07);
  SetCursor(3, 24);
  ShowCursor(true);
  EXPECT_EQ(FoldedRow(State()), 1);  // the oldest line of a full terminal area
  ShowCursor(false);
  EXPECT_EQ(FoldedRow(State()), 24);
  // A blank row 24 with the cursor on it: a repeat above is taken instead.
  PutText(1, 24, std::string(80, ' '), 0x07);
  // Padding to 80 columns wipes the old "text 10", so rows 9 and 10 are equal and the lower of the
  // two, row 10, is the repeat that is folded.
  PutText(1, 10, "text 9" + std::string(74, ' '), 0x07);
  PutText(1, 9, "text 9" + std::string(74, ' '), 0x07);
  SetCursor(1, 24);
  ShowCursor(true);
  EXPECT_EQ(FoldedRow(State()), 10);
}

TEST_F(TerminalViewTest, RowsMapBothWaysAroundTheFold) {
  // The first row, a middle one and the last cover both sides of the fold. With row 13 folded,
  // terminal row 12 is screen row 12 and terminal row 13 is screen row 14.
  for (int folded : {1, 13, 24}) {
    for (int row = 1; row <= 24; ++row) {
      const int screen_row = ScreenRowAt(row, folded);
      EXPECT_NE(screen_row, folded);
      EXPECT_EQ(TerminalRowOf(screen_row, folded), row);
    }
    EXPECT_EQ(ScreenRowAt(24, folded), 25) << "the status line is the terminal's last row";
    // Rows count from 1, so 0 can tell that the folded row has no place on the terminal.
    EXPECT_EQ(TerminalRowOf(folded, folded), 0);
  }
}

TEST_F(TerminalViewTest, TheHeadlessFaceReportsWhatEachSizeShows) {
  // Row 24 stays blank here, which makes it the folded row once the terminal has 24 rows.
  for (int row = 1; row <= 23; ++row) PutText(1, row, "row " + std::to_string(row), 0x07);
  PutText(1, 25, "Packet 249 of 400 1K packets", 0x40);
  PutText(40, 25, "COM1 X   SL   9600 8 1 N  \"ESC for menu\"", 0x40);
  ShowCursor(false);

  Refresh();  // 80 x 25: as it is
  EXPECT_EQ(DrawnRowText(24), RowText(24));
  EXPECT_EQ(DrawnRowText(25), RowText(25));

  SetHeadlessSize(120, 24);
  EXPECT_EQ(DrawnRowText(25), RowText(25)) << "seen from the next Refresh";
  Refresh();
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(DrawnRowText(row), RowText(row)) << row;
  // With row 24 folded the status line moves up into its place, and a row past the terminal's end
  // reads as empty.
  EXPECT_EQ(DrawnRowText(24), RowText(25));
  EXPECT_EQ(DrawnRowText(25), "");

  SetHeadlessSize(60, 20);
  Refresh();
  std::string all;
  for (int row = 1; row <= 20; ++row) {
    // Rows are filled to the terminal's width even where the request has no text, so nothing of
    // the earlier picture is left beside it.
    EXPECT_EQ(DrawnRowText(row).size(), 60u);
    all += DrawnRowText(row) + "\n";
  }
  for (const char* text : {"Please enlarge the terminal", "to at least 80 x 24", "(it is 60 x 20)",
                           "Quolan goes on serving the line.", "Its last message:", "Packet 249 of 400 1K packets",
                           "Alt-X ends Quolan, Ctrl-C at once."}) {
    EXPECT_NE(all.find(text), std::string::npos) << text << " in\n" << all;
  }
  EXPECT_EQ(DrawnRowText(21), "");

  SetHeadlessSize(100, 30);
  Refresh();
  // A terminal taller than 25 rows keeps the status line on row 25 and does not move it to its own
  // last row.
  EXPECT_EQ(DrawnRowText(25), RowText(25));
}

TEST_F(TerminalViewTest, ConsoleOutputScrollsAtRow23WhileRow24IsFoldedAway) {
  SetTextWindow(1, 1, 80, 24);
  for (int i = 1; i <= 30; ++i) ConsoleWrite((i > 1 ? "\r\nline " : "line ") + std::to_string(i));
  EXPECT_EQ(RowText(24).substr(0, 7), "line 30") << "80 x 25: the whole window";
  EXPECT_EQ(CursorRow(), 24);

  SetHeadlessSize(80, 24);
  ConsoleWrite("x");  // the text below row 23 moves up first
  EXPECT_EQ(CursorRow(), 23);
  EXPECT_EQ(RowText(23).substr(0, 8), "line 30x");
  EXPECT_EQ(RowText(22).substr(0, 7), "line 29");
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  ConsoleWrite("\r\nnext\r\n");
  EXPECT_EQ(RowText(22).substr(0, 4), "next");
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  ShowCursor(true);
  Refresh();
  EXPECT_EQ(DrawnRowText(22).substr(0, 4), "next") << "the newest lines stay in view";

  // A window that does not reach row 24 keeps its own bottom.
  SetTextWindow(1, 1, 80, 10);
  for (int i = 1; i <= 12; ++i) ConsoleWrite("w\r\n");
  EXPECT_EQ(CursorRow(), 10);
}

TEST(EnlargeRequest, KeepsTheRequestAndTheWayOutOnLowTerminals) {
  const std::string way_out = "Alt-X ends Quolan, Ctrl-C at once.";
  const std::vector<std::string> full = EnlargeRequest(60, 20, "Transfer completed");
  ASSERT_EQ(full.size(), 9u);
  EXPECT_EQ(full.back(), way_out);
  // The heading "Its last message:" goes together with the message, which takes 9 lines down to 7.
  EXPECT_EQ(EnlargeRequest(60, 20, "").size(), 7u) << "no last message, no lines for it";
  struct Case {
    int rows;
    std::vector<std::string> lines;
  };
  // As rows run out, the last message and its heading go first, then the line about serving, then
  // the two size lines, then the request itself. The way out is kept even on a single row.
  const Case cases[] = {
      {7, {"Please enlarge the terminal", "to at least 80 x 24", "(it is 40 x 7)", "Quolan goes on serving the line.",
           "Its last message:", "Transfer completed", way_out}},
      {5, {"Please enlarge the terminal", "to at least 80 x 24", "(it is 40 x 5)", "Quolan goes on serving the line.",
           way_out}},
      {4, {"Please enlarge the terminal", "to at least 80 x 24", "(it is 40 x 4)", way_out}},
      {2, {"Please enlarge the terminal", way_out}},
      {1, {way_out}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EnlargeRequest(40, c.rows, "Transfer completed"), c.lines) << c.rows << " rows";
  }
  // Placed in the middle, each line centred and cut to the width.
  const std::vector<PlacedLine> placed = PlaceEnlargeRequest(20, 4, "");
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[0].row, 0);
  // The line has 27 characters and is cut at the right to the 20 columns.
  EXPECT_EQ(placed[0].text, "Please enlarge the t");
  // "(it is 20 x 4)" has 14 characters, which leaves 6 columns, 3 of them on its left.
  EXPECT_EQ(placed[2].col, (20 - 14) / 2);
}

TEST(LastStatusMessage, IsTheMessageHalfOfTheStatusLineTrimmed) {
  StartHeadless();
  EXPECT_EQ(LastStatusMessage(State()), "");
  // The message ends in column 38, before the other half starts at column 40; the blanks on both
  // its sides are trimmed.
  PutText(1, 25, "   Packet 3 of 24 128-byte packets    ", 0x40);
  PutText(40, 25, "COM1 X", 0x40);
  EXPECT_EQ(LastStatusMessage(State()), "Packet 3 of 24 128-byte packets");
  Stop();
}

}  // namespace
}  // namespace platform::screen
