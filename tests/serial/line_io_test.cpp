// Line I/O on the FakePc and the FakeClock: the stopwatch and its midnight
// rule, the time-outs of ReadByteTimed and WaitForPeer (and that they wait
// instead of spinning), the ready byte, text lines, the status line and how
// often progress texts reach the terminal, HexByte.
#include "serial/line_io.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "serial/stopwatch.h"
#include "serial_fixture.h"

namespace serial {
namespace {

using platform::dos::TimeOfDay;

class LineIoTest : public SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    Start();
    Open(0);
  }
  // The peer sends `bytes` at `ms` from now.
  void PeerSendsAt(int64_t ms, const std::string& bytes) {
    clock.Schedule(ms, [this, bytes] { pc.Receive(bytes); });
  }
};

// ---- stopwatch ------------------------------------------------------------

// The stopwatch's clock is the monotonic one; its day ends as a time of day
// would at midnight, and a wait across that end measures the same.
TEST_F(LineIoTest, StopwatchMeasuresAcrossTheEndOfItsDay) {
  clock.Advance(86399700);  // 23:59:59.70 on the stopwatch's clock
  Stopwatch sw;
  StopwatchClear(sw);
  StopwatchStart(sw);
  EXPECT_EQ(sw.startSeconds, 86399);
  EXPECT_EQ(sw.startHundredths, 70);
  clock.Advance(3450);  // 00:00:03.20
  StopwatchRead(sw);
  EXPECT_NEAR(sw.elapsed, 3.45, 1e-9);
  EXPECT_EQ(sw.elapsedSeconds, 3);
  EXPECT_EQ(sw.elapsedHundredths, 45);
  EXPECT_EQ(sw.hour, 0);
  EXPECT_EQ(sw.readings, 1);
}

TEST_F(LineIoTest, StopwatchElapsedFields) {
  Stopwatch sw;
  StopwatchClear(sw);
  StopwatchStart(sw);
  clock.Advance((2 * 3600 + 3 * 60 + 4) * 1000 + 50);
  StopwatchRead(sw);
  StopwatchRead(sw);
  EXPECT_EQ(sw.elapsedHours, 2);
  EXPECT_EQ(sw.elapsedMinutes, 123);
  EXPECT_EQ(sw.elapsedSeconds, 4);
  EXPECT_EQ(sw.elapsedHundredths, 5);
  EXPECT_EQ(sw.readings, 2);
  StopwatchClear(sw);
  EXPECT_EQ(sw.elapsed, 0.0);
  EXPECT_EQ(sw.readings, 0);
}

// ---- ReadByteTimed --------------------------------------------------------

TEST_F(LineIoTest, ReadByteTimedZeroTakesAWaitingByteAtOnce) {
  pc.Receive('A');
  EXPECT_EQ(ReadByteTimed(0), 'A');
  EXPECT_EQ(clock.Millis(), 0);
  EXPECT_EQ(clock.waits(), 0);
}

TEST_F(LineIoTest, ReadByteTimedZeroGivesUpWhenTheClockMoves) {
  EXPECT_EQ(ReadByteTimed(0), -1);
  EXPECT_EQ(clock.Millis(), 10);
  EXPECT_EQ(clock.waits(), 1);
}

struct TimeoutCase {
  int16_t ticks;
  int64_t endsAtMs;  // the first hundredth past ticks / 18 s
};

TEST_F(LineIoTest, ReadByteTimedTimesOutJustPastTicksOver18) {
  const TimeoutCase cases[] = {{kTicksPoll, 60}, {kTicks1s, 1010}, {kTicks2s, 2010},
                               {kTicks3s, 3010}, {kTicks10s, 10010}, {kTicks100s, 100010}};
  for (const TimeoutCase& c : cases) {
    SCOPED_TRACE(c.ticks);
    const int64_t start = clock.Millis();
    const int64_t waits = clock.waits();
    EXPECT_EQ(ReadByteTimed(c.ticks), -1);
    EXPECT_EQ(clock.Millis() - start, c.endsAtMs);
    EXPECT_LE(clock.waits() - waits, 2) << "the wait must sleep, not poll";
  }
}

TEST_F(LineIoTest, ReadByteTimedWakesForAByte) {
  PeerSendsAt(700, "xy");
  EXPECT_EQ(ReadByteTimed(kTicks10s), 'x');
  EXPECT_EQ(clock.Millis(), 700);
  EXPECT_EQ(clock.waits(), 1);
  EXPECT_EQ(ReadByteTimed(kTicks1s), 'y');
  EXPECT_EQ(clock.Millis(), 700);
}

TEST_F(LineIoTest, ReadByteTimedSameLengthOverMidnight) {
  clock.SetTimeOfDay(TimeOfDay{23, 59, 59, 50});
  EXPECT_EQ(ReadByteTimed(kTicks1s), -1);
  EXPECT_EQ(clock.Millis(), 1010);
  EXPECT_GE(LineStopwatch.elapsed, 0.0);
}

// Setting the clock (or a daylight-saving change) during a wait neither ends
// it early nor stretches it: a transfer does not fail for it.
TEST_F(LineIoTest, ReadByteTimedKeepsItsLengthWhenTheClockIsSet) {
  const TimeOfDay settings[] = {{10, 0, 30, 0}, {9, 0, 0, 0}, {23, 59, 59, 99}};
  for (const TimeOfDay& t : settings) {
    SCOPED_TRACE(t.hour);
    const int64_t start = clock.Millis();
    clock.Schedule(100, [this, t] { clock.SetTimeOfDay(t); });
    EXPECT_EQ(ReadByteTimed(kTicks10s), -1);
    EXPECT_EQ(clock.Millis() - start, 10010);
  }
}

// ---- what else ends a transfer's wait -------------------------------------

// The line going away as the UART shows it: DSR, CTS and DCD drop.
constexpr uint8_t kLinesUp = 0xB0;

TEST_F(LineIoTest, ReadByteOrStopEndsOnEscCtrlCOrALostLineAndOnNothingElse) {
  struct Case {
    const char* what;
    std::function<void(platform::pc::FakePc&)> event;  // at 400 ms
    int16_t result;
    int64_t ends_at_ms;
    bool key_left;  // a key still waits afterwards
  } cases[] = {
      {"Esc", [](auto&) { platform::screen::FeedText(""); }, kKeyCame, 400, true},
      {"Ctrl-C", [](auto&) { platform::screen::FeedText(""); }, kKeyCame, 400, true},
      {"Esc behind another key", [](auto&) { platform::screen::FeedText("q"); }, kKeyCame, 400, true},
      {"another key", [](auto&) { platform::screen::FeedText("q"); }, -1, 1010, true},
      {"the line goes away", [](auto& pc) { pc.SetModemLines(0x3F8, 0); }, kLineLost, 400, false},
      {"a byte", [](auto& pc) { pc.Receive("A"); }, 'A', 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc.SetModemLines(0x3F8, kLinesUp);
    LineLost();  // the lines as they stand
    const int64_t start = clock.Millis();
    clock.Schedule(400, [&] { c.event(pc); });
    const int64_t waits = clock.waits();
    EXPECT_EQ(ReadByteOrStop(kTicks1s), c.result);
    EXPECT_EQ(clock.Millis() - start, c.ends_at_ms);
    EXPECT_LE(clock.waits() - waits, 3) << "the wait must sleep, not poll";
    EXPECT_EQ(ui::toolkit::KeyWaiting(), c.key_left);
    while (ui::toolkit::KeyWaiting()) ui::toolkit::WaitKey();
  }
}

TEST_F(LineIoTest, ALostLineStaysLostUntilItIsRaisedAgainOrThePortIsOpenedAnew) {
  struct Step {
    int lines;      // what the UART sees now; -1: the port is opened again
    bool lost;      // LineLost after it
  } steps[] = {
      {-1, false},             // a fresh port: lines down, but nothing moved
      {kLinesUp, false},       // the peer is there
      {kLinesUp, false},       // nothing moved since
      {0x10, true},            // DSR and DCD dropped (CTS stays)
      {0x10, true},            // still gone: the deltas were read, the loss is kept
      {kLinesUp, false},       // back
      {0x00, true},
      {-1, false},             // opened anew (another port setting)
  };
  for (const Step& st : steps) {
    if (st.lines < 0) {
      Open(0);
    } else {
      pc.SetModemLines(0x3F8, static_cast<uint8_t>(st.lines));
    }
    EXPECT_EQ(LineLost(), st.lost) << "lines " << st.lines;
  }
  // A three-wire line never moves its modem lines: never lost.
  Open(0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(LineLost());
  ClosePort(app::settings.PortIndex);
  EXPECT_FALSE(LineLost());
}

TEST_F(LineIoTest, ALostLineIsNamedByTheMachineOrByItsPort) {
  EXPECT_EQ(LineLostReason(), "COM1: the line went away");
  pc.line_lost_report = "COM1: /dev/ttyUSB0 went away (hung up)";
  EXPECT_EQ(LineLostReason(), "COM1: /dev/ttyUSB0 went away (hung up)");
}

// ---- WaitForPeer ----------------------------------------------------------

TEST_F(LineIoTest, WaitForPeerDropsOtherBytesAndEndsOnEot) {
  PeerSendsAt(300, "ab\x04" "c");
  EXPECT_TRUE(WaitForPeer(kTicks2s));
  EXPECT_EQ(clock.Millis(), 300 + 150);
  ASSERT_TRUE(ByteAvailable()) << "bytes after EOT are not the wait's";
  EXPECT_EQ(ReadByte(), 'c');
  EXPECT_LE(clock.waits(), 3);
}

TEST_F(LineIoTest, WaitForPeerEndsOnEscCtrlCOrALostLineAndDropsOtherKeys) {
  struct Case {
    const char* what;
    std::function<void(platform::pc::FakePc&)> stop;  // at 400 ms
  } cases[] = {
      {"Esc", [](auto&) { platform::screen::FeedText("\x1b"); }},
      {"Ctrl-C", [](auto&) { platform::screen::FeedText("\x03"); }},
      {"the line goes away", [](auto& pc) { pc.SetModemLines(0x3F8, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc.SetModemLines(0x3F8, kLinesUp);
    LineLost();
    const int64_t start = clock.Millis();
    clock.Schedule(200, [] { platform::screen::FeedText("q"); });
    clock.Schedule(400, [&] { c.stop(pc); });
    EXPECT_FALSE(WaitForPeer(kTicks10s));
    EXPECT_EQ(clock.Millis() - start, 400 + 150);
    EXPECT_FALSE(ui::toolkit::KeyWaiting());
  }
}

TEST_F(LineIoTest, WaitForPeerTimesOutAndStillWaitsAfter) {
  PeerSendsAt(100, "zzz");
  EXPECT_FALSE(WaitForPeer(kTicks1s));
  EXPECT_EQ(clock.Millis(), 1010 + 150);
  EXPECT_FALSE(ByteAvailable());
  EXPECT_LE(clock.waits(), 4);
}

// ---- sending --------------------------------------------------------------

TEST_F(LineIoTest, SignalReadySendsEotAfter200ms) {
  int64_t sent_at = -1;
  pc.on_transmit = [&](uint8_t) { sent_at = clock.Millis(); };
  SignalReady();
  EXPECT_EQ(pc.transmitted, "\x04");
  EXPECT_EQ(sent_at, 200);
}

TEST_F(LineIoTest, SendTextAppendsTerminatorAndKeeps255) {
  SendText("");
  EXPECT_EQ(pc.transmitted, "") << "no terminator for an empty text";
  SendText("X D L");
  EXPECT_EQ(pc.transmitted, "X D L\n");
  pc.transmitted.clear();
  app::settings.LineTerminator = "\r\n";
  SendText(std::string(254, 'a'));
  EXPECT_EQ(pc.transmitted, std::string(254, 'a') + "\r");
}

// ---- status line and hex --------------------------------------------------

TEST_F(LineIoTest, ShowStatusCutsAt40AndBlanksTheMessageArea) {
  const std::string sixty = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";
  ShowStatus(sixty, 1);
  EXPECT_EQ(platform::screen::RowText(25).substr(0, 41), sixty.substr(0, 40) + " ");
  EXPECT_EQ(platform::screen::AttrAt(1, 25), platform::screen::Attr(0, 4));
  EXPECT_EQ(platform::screen::TextAttr(), platform::screen::Attr(14, 1));

  app::settings.Colour = false;
  ShowStatus("summary", 40);
  const std::string row = platform::screen::RowText(25);
  EXPECT_EQ(row.substr(0, 39), std::string(39, ' '));
  EXPECT_EQ(row.substr(39, 7), "summary");
  EXPECT_EQ(platform::screen::AttrAt(5, 25), platform::screen::Attr(15, 0));
  EXPECT_EQ(platform::screen::TextAttr(), platform::screen::Attr(15, 0));
}

// What reached the terminal (the headless face's copy at each Refresh):
// the message area of the status line, each time it changed, with the fake
// time.
struct DrawnStatus {
  int64_t at;
  std::string text;
  bool operator==(const DrawnStatus&) const = default;
};

TEST_F(LineIoTest, AnOwedProgressTextIsDrawnAtItsTurnWhileTheLineIsQuiet) {
  std::vector<DrawnStatus> drawn;
  platform::screen::OnRefresh([&] {
    const std::string text = platform::screen::DrawnRowText(25).substr(0, 12);
    if (drawn.empty() || drawn.back().text != text) drawn.push_back({clock.Millis(), text});
  });
  clock.Advance(1000);
  ShowProgress("Packet 1    ", 1);  // drawn: none was for a long time
  clock.Advance(10);
  ShowProgress("Packet 2    ", 1);  // owed until 1050
  PeerSendsAt(3000, "x");
  EXPECT_EQ(ReadByteTimed(kTicks10s), 'x');  // the wait still ends with its byte
  ShowProgress("Packet 3    ", 1);  // drawn: its turn is long past
  clock.Advance(5);
  ShowProgress("Packet 4    ", 1);  // owed, and drawn before the message
  ShowStatus("Done", 1);
  platform::screen::OnRefresh(nullptr);
  const std::vector<DrawnStatus> expected = {
      {1000, "Packet 1    "}, {1050, "Packet 2    "}, {4010, "Packet 3    "},
      {4015, "Packet 4    "}, {4015, "Done        "}};
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(platform::screen::RowText(25).substr(0, 4), "Done");
}

TEST(HexByteTest, TwoUpperCaseDigits) {
  const std::pair<uint8_t, const char*> cases[] = {{0, "00"}, {10, "0A"}, {0xA5, "A5"}, {255, "FF"}};
  for (const auto& [b, text] : cases) EXPECT_EQ(HexByte(b), text);
}

}  // namespace
}  // namespace serial
