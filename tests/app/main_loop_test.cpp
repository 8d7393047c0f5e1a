// The main loop on the fake PC and the fake clock: terminal-mode echo of
// received bytes, typed keys on the line, the key table in both modes, the
// About screen's time-out, and that an idle loop sleeps instead of spinning
// yet answers a byte or a key as soon as it comes.
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "app/settings.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

namespace screen = platform::screen;
using app::settings;

constexpr platform::screen::Key kAltA{0, 30};
constexpr platform::screen::Key kAltB{0, 48};

class MainLoop : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    screen::SetTextWindow(1, 1, 80, 24);
    serial::OpenPort(0, 7, app::kParityNone, 3, 0);
    settings.Mode = 'T';
  }
  // Turns the loop until every received byte and typed key is handled.
  void TurnUntilIdle() {
    for (int i = 0; i < 10000 && (serial::ByteAvailable() || ui::toolkit::KeyWaiting()); ++i) app::MainLoopTurn();
  }
  static std::string Row(int row, int n) { return screen::RowText(row).substr(0, n); }
};

TEST_F(MainLoop, ReceivedLineEndsInTerminalMode) {
  struct Case {
    bool add_line_feed;
    std::string bytes;
    int col, row;        // the cursor afterwards
    std::string row1;    // the first five cells of row 1
  };
  const Case cases[] = {
      {false, "abcd\n", 1, 2, "abcd "},     // LF in column 5: new line at column 1
      {true, "abcd\n", 1, 2, "abcd "},
      {false, "abcd\r", 1, 1, "abcd "},     // CR without line feed: column 1, same row
      {false, "abcd\rXY", 3, 1, "XYcd "},
      {true, "abcd\r", 1, 2, "abcd "},      // CR with line feed: new line
      {true, "ab\r\n", 1, 3, "ab   "},      // CR LF with line feed: an empty line between
      {false, "\n", 1, 2, "     "},
      {false, "abc\bZ", 4, 1, "abZ  "},     // BS moves back as on the console
  };
  for (const Case& c : cases) {
    screen::ClearTextWindow();
    settings.AddLineFeed = c.add_line_feed;
    pc.Receive(c.bytes);
    TurnUntilIdle();
    EXPECT_EQ(screen::CursorCol(), c.col) << c.bytes;
    EXPECT_EQ(screen::CursorRow(), c.row) << c.bytes;
    EXPECT_EQ(Row(1, 5), c.row1) << c.bytes;
  }
}

TEST_F(MainLoop, TypedKeysGoOnTheLineAndOnTheScreen) {
  struct Case {
    std::string terminator;
    std::string typed;
    std::string sent;
    int col, row;
  };
  const Case cases[] = {
      {"\n", "\r", "\n", 1, 2},               // Enter sends one LF, shows CR LF
      {"\n", "hi\r", "hi\n", 1, 2},
      {"\r\n", "ok\r", "ok\r\n", 1, 2},
      {"\r", "\r", "\r", 1, 2},
      {"\n", "a\x1b", "a", 2, 1},             // Esc is the menu, not sent
      {"\n", std::string("\x08", 1), "\x08", 1, 1},
  };
  for (const Case& c : cases) {
    screen::ClearTextWindow();
    pc.transmitted.clear();
    settings.LineTerminator = c.terminator;
    screen::FeedText(c.typed);
    TurnUntilIdle();
    EXPECT_EQ(pc.transmitted, c.sent) << c.typed;
    EXPECT_EQ(screen::CursorCol(), c.col) << c.typed;
    EXPECT_EQ(screen::CursorRow(), c.row) << c.typed;
  }
  screen::ClearTextWindow();
  screen::FeedText("hi");
  TurnUntilIdle();
  EXPECT_EQ(Row(1, 3), "hi ");
}

TEST_F(MainLoop, AnAltKeyOutsideTheTableIsSentInTerminalModeOnly) {
  screen::FeedKey(kAltB);
  TurnUntilIdle();
  EXPECT_EQ(pc.transmitted, std::string(1, static_cast<char>(176)));

  pc.transmitted.clear();
  settings.Mode = 'S';
  screen::FeedKey(kAltB);
  screen::FeedText("dir\r");
  TurnUntilIdle();
  EXPECT_EQ(pc.transmitted, "");
}

TEST_F(MainLoop, AnIdleTurnSleepsWithoutALimitInBothModes) {
  for (char mode : {'T', 'S'}) {
    settings.Mode = mode;
    // Nothing scheduled: the turn's wait has no limit, which the fake clock
    // reports instead of hanging.
    EXPECT_THROW(app::MainLoopTurn(), platform::dos::FakeClock::Stalled) << mode;
    // Something a minute away: one turn sleeps until then in a few waits.
    clock.Schedule(60000, [] {});
    const int64_t start = clock.Millis();
    const int64_t waits = clock.waits();
    app::MainLoopTurn();
    EXPECT_GE(clock.Millis() - start, 60000) << mode;
    EXPECT_LE(clock.Millis() - start, 60100) << mode;  // then the server's one-tick look for a byte
    EXPECT_LE(clock.waits() - waits, 3) << mode;
  }
}

TEST_F(MainLoop, TerminalModeAnswersAByteOrAKeyTheMomentItComes) {
  int64_t start = clock.Millis();
  clock.Schedule(7, [this] { pc.Receive('Q'); });
  app::MainLoopTurn();
  EXPECT_EQ(clock.Millis() - start, 7);
  EXPECT_EQ(screen::CharAt(1, 1), 'Q');

  start = clock.Millis();
  clock.Schedule(3, [] { screen::FeedText("k"); });
  app::MainLoopTurn();
  EXPECT_EQ(clock.Millis() - start, 3);
  EXPECT_EQ(pc.transmitted, "k");
}

TEST_F(MainLoop, AltAShowsTheAboutScreenForFortySecondsAtMost) {
  bool shown = false;
  clock.Schedule(39000, [&shown] { shown = screen::RowText(21).find("Press any key") != std::string::npos; });
  screen::FeedKey(kAltA);
  const int64_t start = clock.Millis();
  TurnUntilIdle();
  EXPECT_TRUE(shown);
  EXPECT_GE(clock.Millis() - start, 40000);
  EXPECT_LT(clock.Millis() - start, 41000);
  EXPECT_EQ(screen::RowText(21).find("Press any key"), std::string::npos);  // what it covered is back
}

TEST_F(MainLoop, AKeyLeavesTheAboutScreenAndIsConsumed) {
  clock.Schedule(2000, [] { screen::FeedText("x"); });
  screen::FeedKey(kAltA);
  const int64_t start = clock.Millis();
  TurnUntilIdle();
  EXPECT_LT(clock.Millis() - start, 3000);
  EXPECT_EQ(pc.transmitted, "");  // the key that ended it was not typed to the peer
}

TEST_F(MainLoop, ADeviceReportReachesTheStatusLine) {
  app::ReportDevice("COM1 /dev/ttyUSB0: device went away");
  app::MainLoopTurn();
  EXPECT_EQ(screen::RowText(25).substr(0, 35), "COM1 /dev/ttyUSB0: device went away");
  EXPECT_EQ(screen::RowText(25).substr(35, 4), "    ");
  EXPECT_EQ(app::KeptMessages().size(), 1u);
}

}  // namespace
}  // namespace app_test
