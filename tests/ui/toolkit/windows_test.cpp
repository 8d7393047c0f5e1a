// Windows keep and give back what they cover; screen slots keep the whole
// screen and the cursor.
#include "ui/toolkit/windows.h"

#include "tests/ui/toolkit/base_fixture.h"
#include "ui/toolkit/writing.h"

namespace base_test {
namespace {

using namespace ui::toolkit;

using WindowsTest = BaseTest;

// The frame runs along the given corners, so the blank inside is one cell smaller on each side:
// columns 11 to 29, 19 cells. The cursor keeps its place because OpenWindow draws without it.
TEST_F(WindowsTest, OpenFramesAndBlanksTheAreaWithoutMovingTheCursor) {
  FillPattern();
  screen::SetCursor(7, 9);
  ASSERT_TRUE(OpenWindow(10, 5, 30, 9, 11, 2, kFrameDoubleAcrossSingleDown));
  EXPECT_EQ(screen::CharAt(10, 5), 0xD5);
  EXPECT_EQ(screen::CharAt(30, 9), 0xBE);
  EXPECT_EQ(Cols(7, 11, 29), std::string(19, ' '));
  EXPECT_EQ(screen::AttrAt(20, 7), screen::Attr(11, 2));
  EXPECT_EQ(screen::AttrAt(10, 7), screen::Attr(11, 2));
  EXPECT_EQ(screen::CursorCol(), 7);
  EXPECT_EQ(screen::CursorRow(), 9);
  EXPECT_EQ(OpenWindowCount(), 1);
}

TEST_F(WindowsTest, CloseGivesBackExactlyTheCellsAndCursorBeneath) {
  FillPattern();
  screen::SetCursor(12, 6);
  screen::ShowCursor(true);
  Picture before = Take();
  ASSERT_TRUE(OpenWindow(10, 5, 30, 9, 15, 4, kFrameDouble));
  WriteAt(12, 7, 14, 4, "inside the window");
  // The cursor is moved and hidden while the window is open, so the checks pass only if
  // CloseWindow brings back the position and visibility from the moment of opening.
  screen::SetCursor(70, 20);
  screen::ShowCursor(false);
  CloseWindow();
  EXPECT_EQ(Difference(before, Take()), "");
  EXPECT_EQ(screen::CursorCol(), 12);
  EXPECT_EQ(screen::CursorRow(), 6);
  EXPECT_TRUE(screen::CursorShown());
  EXPECT_EQ(OpenWindowCount(), 0);

  CloseWindow();  // none open: nothing happens
  EXPECT_EQ(Difference(before, Take()), "");
}

// A window saves only the cells it covers. If it saved the whole screen, closing it would wipe out
// the status line written in row 25 meanwhile.
TEST_F(WindowsTest, WhatIsWrittenOutsideAnOpenWindowStays) {
  ASSERT_TRUE(OpenWindow(30, 15, 50, 19, 7, 0, kFrameSingle));
  WriteAt(1, 25, 0, 4, "Sending block 12");
  CloseWindow();
  EXPECT_EQ(Cols(25, 1, 16), "Sending block 12");
}

TEST_F(WindowsTest, NestedWindowsCloseNewestFirst) {
  FillPattern();
  screen::SetCursor(1, 1);
  Picture original = Take();
  ASSERT_TRUE(OpenWindow(5, 5, 40, 15, 7, 0, kFrameSingle));
  WriteAt(6, 10, 7, 0, "first");
  screen::SetCursor(6, 10);
  Picture with_first = Take();
  // The two share columns 20 to 40 and rows 8 to 15, so what this window saves includes part of
  // the first one. Closing in any order but newest first would put back stale cells.
  ASSERT_TRUE(OpenWindow(20, 8, 60, 20, 7, 1, kFrameDouble));  // overlaps the first
  screen::SetCursor(21, 9);
  CloseWindow();
  EXPECT_EQ(Difference(with_first, Take()), "");
  EXPECT_EQ(screen::CursorCol(), 6);
  EXPECT_EQ(screen::CursorRow(), 10);
  CloseWindow();
  EXPECT_EQ(Difference(original, Take()), "");
  EXPECT_EQ(screen::CursorCol(), 1);
}

// A refused open returns false before it touches the screen or the count, so a caller must not
// close a window it did not get. Closing one frees its place for the next.
TEST_F(WindowsTest, TheEleventhWindowIsRefusedAndDrawsNothing) {
  for (int i = 0; i < kMaxWindows; ++i) ASSERT_TRUE(OpenWindow(1 + i, 1 + i, 20 + i, 5 + i, 7, 0, kFrameSingle));
  Picture ten = Take();
  EXPECT_FALSE(OpenWindow(50, 10, 70, 20, 15, 4, kFrameDouble));
  EXPECT_FALSE(OpenWindowGrowing(50, 10, 70, 20, 15, 4, kFrameDouble));
  EXPECT_EQ(Difference(ten, Take()), "");
  EXPECT_EQ(OpenWindowCount(), kMaxWindows);
  CloseWindow();
  EXPECT_TRUE(OpenWindow(50, 10, 70, 20, 15, 4, kFrameDouble));
}

// The lower right corner asked for, (95, 30), becomes (80, 25), and the saved area is clipped with
// it. A window with no cell on the screen is refused and takes no place in the count.
TEST_F(WindowsTest, AWindowIsClippedToTheScreenAndStillGivesItBack) {
  FillPattern();
  Picture before = Take();
  ASSERT_TRUE(OpenWindow(70, 20, 95, 30, 7, 0, kFrameSingle));
  EXPECT_EQ(screen::CharAt(70, 20), 0xDA);
  EXPECT_EQ(screen::CharAt(80, 25), 0xD9);  // the corner moved onto the screen
  CloseWindow();
  EXPECT_EQ(Difference(before, Take()), "");
  EXPECT_FALSE(OpenWindow(85, 2, 90, 5, 7, 0, kFrameSingle));  // wholly off the screen
  EXPECT_EQ(OpenWindowCount(), 0);
}

TEST_F(WindowsTest, GrowingWindowExpandsFromTheCentreAtItsPace) {
  FillPattern();
  Picture before = Take();
  SetGrowDelay(35);
  // Halfway through the first pause, only a small frame round the centre
  // is drawn: the full frame's corner is still the pattern.
  bool looked = false;
  // The callback runs while OpenWindowGrowing is waiting, 1 ms into its first 35 ms pause. The
  // flag proves that it ran, as its own checks would otherwise be skipped silently.
  clock_.Schedule(1, [&] {
    looked = true;
    EXPECT_EQ(screen::CharAt(1, 1), before[0].ch);
    EXPECT_GE(screen::CharAt(40, 12), 0x80);  // a frame character, not the pattern
  });
  int64_t start = clock_.Millis();
  ASSERT_TRUE(OpenWindowGrowing(1, 1, 80, 24, 11, 0, kFrameDoubleAcrossSingleDown));
  EXPECT_TRUE(looked);
  // Five to twelve pauses are accepted, 175 to 420 ms, so the exact number of steps may change
  // without breaking the test.
  EXPECT_GE(clock_.Millis() - start, 35 * 5);   // several steps, each followed by the pause
  EXPECT_LE(clock_.Millis() - start, 35 * 12);
  Picture grown = Take();

  // The steps all belong to one window, so a single close must give back the full area and not
  // just the last step's share.
  CloseWindow();
  EXPECT_EQ(Difference(before, Take()), "");
  ASSERT_TRUE(OpenWindow(1, 1, 80, 24, 11, 0, kFrameDoubleAcrossSingleDown));
  EXPECT_EQ(Difference(grown, Take()), "");  // ends as the plain window would
  CloseWindow();
  EXPECT_EQ(Difference(before, Take()), "");
  // The delay is toolkit state that outlives this test, so it is set again here for whatever runs
  // next.
  SetGrowDelay(10);
}

// Slots 1 and 10 are the two ends of the valid range. They hold different pictures and cursor
// states, which shows that saving one does not disturb the other.
TEST_F(WindowsTest, ScreenSlotsKeepTheWholeScreenAndTheCursor) {
  FillPattern();
  screen::SetCursor(5, 6);
  screen::ShowCursor(true);
  Picture first = Take();
  SaveScreen(1);

  WriteAt(1, 1, 15, 4, "changed");
  screen::SetCursor(40, 20);
  screen::ShowCursor(false);
  Picture second = Take();
  SaveScreen(10);

  RestoreScreen(1);
  EXPECT_EQ(Difference(first, Take()), "");
  EXPECT_EQ(screen::CursorCol(), 5);
  EXPECT_EQ(screen::CursorRow(), 6);
  EXPECT_TRUE(screen::CursorShown());
  RestoreScreen(1);  // a slot can be put back more than once
  EXPECT_EQ(Difference(first, Take()), "");

  RestoreScreen(10);
  EXPECT_EQ(Difference(second, Take()), "");
  EXPECT_FALSE(screen::CursorShown());

  // The screen still shows the second picture here, so restoring the emptied slot would be noticed
  // if it changed anything.
  DropScreen(1);
  RestoreScreen(1);  // empty now: nothing happens
  EXPECT_EQ(Difference(second, Take()), "");

  SaveScreen(0);  // slots outside 1..10 are ignored
  SaveScreen(11);
  RestoreScreen(0);
  RestoreScreen(11);
  EXPECT_EQ(Difference(second, Take()), "");
}

// The colour mode changes between the two calls, so the answer has to be looked up each time and
// not remembered from the first.
TEST_F(WindowsTest, ColourScreenFollowsTheScreen) {
  EXPECT_TRUE(IsColourScreen());
  screen::SetHeadlessColour(false);
  EXPECT_FALSE(IsColourScreen());
}

}  // namespace
}  // namespace base_test
