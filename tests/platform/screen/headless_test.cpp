// The headless face: cells read back, keys and mouse events from a script,
// and the key reader waiting on the clock without spinning.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dos/clock.h"
#include "platform/screen/screen.h"

namespace platform::screen {
namespace {

using platform::dos::FakeClock;

// Plays both the user and the clock for the headless screen: tests feed keys and mouse events at
// once or schedule them on a FakeClock, then take them back through the screen's own calls. The
// clock is installed before StartHeadless and removed only after Stop, so it is in place for as
// long as the screen runs. The screen's state is global, and StartHeadless resets it, even in the
// middle of a test.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::dos::SetClock(&clock_);
    StartHeadless();
  }
  void TearDown() override {
    Stop();
    platform::dos::SetClock(nullptr);
  }
  FakeClock clock_;
};

TEST_F(HeadlessTest, CellsReadBack) {
  EXPECT_EQ(RowText(1), std::string(kCols, ' '));
  EXPECT_EQ(AttrAt(1, 1), 0x07);
  PutText(78, 3, "abcdef", Attr(15, 1));  // cut at the right edge
  // Columns count from 1 but substr from 0, so 77 is column 78; three of the six characters fit.
  EXPECT_EQ(RowText(3).substr(77), "abc");
  EXPECT_EQ(AttrAt(80, 3), 0x1F);
  EXPECT_EQ(CharAt(1, 4), ' ');
  PutCell(80, 25, Cell{251, 0x70});
  EXPECT_EQ(CharAt(80, 25), 251);
  PutCell(81, 25, Cell{'x', 0x70});  // off the screen: ignored
  PutCell(0, 0, Cell{'x', 0x70});
  EXPECT_EQ(GetCell(81, 25).ch, ' ');

  // ReadAll and WriteAll get a bare pointer with no size, so the buffer must hold the whole
  // screen.
  std::vector<Cell> saved(kCols * kRows);
  ReadAll(saved.data());
  PutText(1, 3, std::string(kCols, '-'), 0x07);
  WriteAll(saved.data());
  EXPECT_EQ(RowText(3).substr(77), "abc");
  EXPECT_EQ(CharAt(80, 25), 251);

  // A new start gives a blank screen again.
  StartHeadless();
  EXPECT_EQ(RowText(3), std::string(kCols, ' '));
  EXPECT_FALSE(IsTerminal());
}

TEST_F(HeadlessTest, CursorAndColour) {
  SetCursor(10, 5);
  EXPECT_EQ(CursorCol(), 10);
  EXPECT_EQ(CursorRow(), 5);
  // Unlike a cell off the screen, which is ignored, a cursor position is clamped: column 99
  // becomes kCols and row 0 becomes 1.
  SetCursor(99, 0);
  EXPECT_EQ(CursorCol(), kCols);
  EXPECT_EQ(CursorRow(), 1);
  ShowCursor(false);
  EXPECT_FALSE(CursorShown());
  EXPECT_TRUE(IsColour());
  SetHeadlessColour(false);
  EXPECT_FALSE(IsColour());
}

TEST_F(HeadlessTest, FedKeysComeOutAsBiosPairs) {
  FeedText("a\r\x1b\b\t\n");
  FeedKey(Key{0, 45});
  // CR and LF share scan code 28 and differ only in the character; a key without a character has 0
  // there and is told by its scan code.
  const std::vector<std::pair<int, int>> expected = {
      {'a', 0}, {13, 28}, {27, 1}, {8, 14}, {9, 15}, {10, 28}, {0, 45}};
  for (auto [ch, scan] : expected) {
    // Stops the test here if a key is missing, as ReadKey would otherwise wait on the clock.
    ASSERT_TRUE(KeyPressed());
    Key k = ReadKey();
    EXPECT_EQ(k.ch, ch);
    EXPECT_EQ(k.scan, scan);
  }
  EXPECT_FALSE(KeyPressed());
  FeedText("xyz");
  ClearInput();
  EXPECT_FALSE(KeyPressed());
}

TEST_F(HeadlessTest, ReadKeyWaitsForAScheduledKey) {
  // No second thread is involved: the key is fed when ReadKey's own wait moves the fake clock to
  // 500.
  clock_.Schedule(500, [] { FeedKey(Key{0, 68}); });
  Key k = ReadKey();
  EXPECT_EQ(k.scan, 68);
  EXPECT_EQ(clock_.Millis(), 500);
  // It waited, and not in a loop of empty returns.
  EXPECT_GE(clock_.waits(), 1);
  EXPECT_LE(clock_.waits(), 2);
}

TEST_F(HeadlessTest, ReadKeyLooksAgainAfterAnEventThatBroughtNoKey) {
  // Wakes the reader at 100 with nothing to read; it must go back to waiting until 200.
  clock_.Schedule(100, [] {});
  clock_.Schedule(200, [] { FeedText("q"); });
  EXPECT_EQ(ReadKey().ch, 'q');
  EXPECT_EQ(clock_.Millis(), 200);
}

TEST_F(HeadlessTest, ReadKeyWithAnEmptyScriptStalls) {
  // With no key queued and no event scheduled the wait could never end, so the fake clock throws
  // instead of hanging.
  EXPECT_THROW(ReadKey(), FakeClock::Stalled);
}

TEST_F(HeadlessTest, MouseEventsAndHeldButtons) {
  EXPECT_TRUE(MousePresent());
  EXPECT_EQ(TakeMouseEvent(), MouseEvent::kNone);
  EXPECT_EQ(MouseButtons(), 0);
  FeedMouse(MouseEvent::kWheelUp);
  FeedMouse(MouseEvent::kRightButton);
  FeedMouse(MouseEvent::kLeftButton);
  // Left counts 1 and right 2, giving 3 while both are queued; the wheel adds nothing.
  EXPECT_EQ(MouseButtons(), 3);
  EXPECT_EQ(TakeMouseEvent(), MouseEvent::kWheelUp);
  EXPECT_EQ(MouseButtons(), 3);
  EXPECT_EQ(TakeMouseEvent(), MouseEvent::kRightButton);
  EXPECT_EQ(MouseButtons(), 1);  // the right button counted as held until taken
  EXPECT_EQ(TakeMouseEvent(), MouseEvent::kLeftButton);
  EXPECT_EQ(MouseButtons(), 0);
  // Mouse events are not keys.
  FeedMouse(MouseEvent::kWheelDown);
  EXPECT_FALSE(KeyPressed());
  ClearInput();
  EXPECT_EQ(TakeMouseEvent(), MouseEvent::kNone);
}

TEST_F(HeadlessTest, BeepsAndTonesAreCountedAndTonesTakeTheirTime) {
  Beep();
  Tone(800, 150);
  Tone(600, 100);
  EXPECT_EQ(BeepCount(), 3);
  // Only the tones take time, 150 + 100 ms; Beep adds to the count but not to the clock.
  EXPECT_EQ(clock_.Millis(), 250);
  ConsoleWrite('\a');
  EXPECT_EQ(BeepCount(), 4);
  StartHeadless();
  EXPECT_EQ(BeepCount(), 0);
}

}  // namespace
}  // namespace platform::screen
