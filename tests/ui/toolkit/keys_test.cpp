// The key reader: the one-byte codes of BIOS keys and mouse events, keys
// the table skips, and waits that block until input comes.
#include "ui/toolkit/keys.h"

#include "tests/ui/toolkit/base_fixture.h"

namespace base_test {
namespace {

using namespace ui::toolkit;
using screen::Key;
using screen::MouseEvent;

using KeysTest = BaseTest;

TEST_F(KeysTest, KeysGiveTheCodesOfTheTable) {
  struct Case {
    Key key;
    int code;
    const char* what;
  } cases[] = {
      {{13, 28}, 13, "Enter"},
      {{27, 1}, 27, "Esc"},
      {{8, 14}, 8, "Backspace"},
      {{'a', 30}, 'a', "a"},
      {{0xE0, 0}, 0xE0, "the character 224"},
      {{0, 15}, 143, "Shift-Tab"},
      {{0, 18}, 146, "Alt-E"},
      {{0, 34}, 162, "Alt-G"},
      {{0, 45}, 173, "Alt-X"},
      {{0, 48}, 176, "Alt-B"},
      {{0, 59}, 187, "F1"},
      {{0, 68}, 196, "F10"},
      {{0, 71}, 199, "Home"},
      {{0, 72}, 200, "Up"},
      {{0, 75}, 203, "Left"},
      {{0, 77}, 205, "Right"},
      {{0, 79}, 207, "End"},
      {{0, 83}, 211, "Del"},
      {{0, 127}, 255, "scan 127"},
      {{0xE0, 72}, 200, "grey Up"},
      {{0, 128}, 134, "scan 128"},
      {{0, 133}, 139, "F11"},
      {{0, 140}, 146, "scan 140"},
  };
  for (const Case& c : cases) screen::FeedKey(c.key);
  for (const Case& c : cases) EXPECT_EQ(WaitKey(), c.code) << c.what;
}

TEST_F(KeysTest, ExtendedKeysOutsideTheTableAreSkipped) {
  const uint8_t skipped[] = {0, 1, 14, 26, 29, 39, 43, 51, 58, 69, 70, 74, 76, 78, 141, 200, 255};
  for (uint8_t scan : skipped) screen::FeedKey(Key{0, scan});
  EXPECT_FALSE(KeyWaiting());  // nothing WaitKey would give
  for (uint8_t scan : skipped) screen::FeedKey(Key{0, scan});
  screen::FeedText("z");
  EXPECT_EQ(WaitKey(), 'z');
}

TEST_F(KeysTest, MouseGivesItsCodesWhileInUse) {
  const MouseEvent events[] = {MouseEvent::kWheelUp, MouseEvent::kWheelDown,   MouseEvent::kLeft,
                               MouseEvent::kRight,   MouseEvent::kRightButton, MouseEvent::kLeftButton};
  for (MouseEvent e : events) screen::FeedMouse(e);
  for (int code = 128; code <= 133; ++code) EXPECT_EQ(WaitKey(), code);
}

TEST_F(KeysTest, MouseIsIgnoredWhileNotInUse) {
  MouseInUse = false;
  screen::FeedMouse(MouseEvent::kRightButton);
  screen::FeedText("k");
  EXPECT_EQ(MouseState(), 0);
  EXPECT_EQ(WaitKey(), 'k');
  EXPECT_FALSE(KeyWaiting());
  // A click made while the mouse was not listened to does not act later.
  MouseInUse = true;
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(MouseState(), 0);
}

TEST_F(KeysTest, LookingAheadLeavesTheKeyForWaitKey) {
  screen::FeedText("q");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(PeekKey(), 'q');
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(WaitKey(), 'q');
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(PeekKey(), -1);
}

TEST_F(KeysTest, AStopKeyIsFoundBehindOtherKeysAndTakenWithThem) {
  struct Case {
    const char* typed;
    bool mouse;          // a mouse event waits too
    bool stop;           // StopKeyWaiting and TakeStopKey
    const char* left;    // the keys WaitKey gives afterwards
  } cases[] = {
      {"", false, false, ""},
      {"\x1b", false, true, ""},
      {"\x03", false, true, ""},
      {"ab\x1b" "cd", true, true, "cd"},
      {"ab", true, false, "ab"},
      {"x\x03\x1b", false, true, "\x1b"},  // the first stop key is taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
    screen::FeedText(c.typed);
    if (c.mouse) screen::FeedMouse(MouseEvent::kWheelUp);
    EXPECT_EQ(StopKeyWaiting(), c.stop);
    EXPECT_EQ(StopKeyWaiting(), c.stop) << "looking takes nothing";
    EXPECT_EQ(TakeStopKey(), c.stop);
    EXPECT_EQ(StopKeyWaiting(), std::string(c.left).find('\x1b') != std::string::npos);
    std::string left;
    while (KeyWaiting()) {
      const uint8_t code = WaitKey();
      if (code != kMouseUp) left += static_cast<char>(code);
    }
    EXPECT_EQ(left, c.left);
  }
}

TEST_F(KeysTest, EachLookAheadLooksAtTheKeyboardOnce) {
  // Keys and mouse are looked at together: on a terminal a look is a system
  // call, and a transfer looks once a block.
  const int64_t looks = screen::InputLookCount();
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(PeekKey(), -1);
  EXPECT_FALSE(StopKeyWaiting());
  EXPECT_EQ(screen::InputLookCount() - looks, 3);
}

TEST_F(KeysTest, MouseStateCountsAButtonUntilItIsRead) {
  EXPECT_EQ(MouseState(), 0);
  screen::FeedMouse(MouseEvent::kRightButton);
  EXPECT_EQ(MouseState(), 2);
  EXPECT_TRUE(KeyWaiting());  // looked ahead at: still held
  EXPECT_EQ(MouseState(), 2);
  EXPECT_EQ(WaitKey(), kMouseRightButton);
  EXPECT_EQ(MouseState(), 0);
  screen::FeedMouse(MouseEvent::kLeftButton);
  EXPECT_EQ(PeekKey(), kMouseLeftButton);
  EXPECT_EQ(MouseState(), 1);
}

TEST_F(KeysTest, WaitKeyBlocksUntilAKeyOrAMouseEventComes) {
  clock_.Schedule(500, [] { screen::FeedKey(Key{0, 45}); });
  int64_t waits = clock_.waits();
  EXPECT_EQ(WaitKey(), kKeyAltX);
  EXPECT_EQ(clock_.Millis(), 500);
  EXPECT_LE(clock_.waits() - waits, 2);  // one wait, not a poll

  clock_.Schedule(300, [] { screen::FeedMouse(MouseEvent::kRightButton); });
  EXPECT_EQ(WaitKey(), kMouseRightButton);
  EXPECT_EQ(clock_.Millis(), 800);

  // A skipped key does not end the wait.
  clock_.Schedule(100, [] { screen::FeedKey(Key{0, 1}); });
  clock_.Schedule(200, [] { screen::FeedText("\r"); });
  EXPECT_EQ(WaitKey(), kKeyEnter);
  EXPECT_EQ(clock_.Millis(), 1000);
}

TEST_F(KeysTest, WaitKeyWaitsWithoutLimit) {
  // With nothing to come, the fake clock sees a wait without a time-out.
  EXPECT_THROW(WaitKey(), platform::dos::FakeClock::Stalled);
  EXPECT_EQ(clock_.Millis(), 0);
}

}  // namespace
}  // namespace base_test
