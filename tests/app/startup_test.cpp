// Start-up on the fake PC and the fake clock: the defaults on the status
// line and in the UART, a settings file that selects terminal mode, the
// About screen's 15 seconds, the first waiting byte dropped, and what the
// program shows when its port could not be opened.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "app/kept_messages.h"
#include "app/settings.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

namespace screen = platform::screen;
using app::settings;

constexpr uint16_t kCom1 = 0x3F8;
const std::string kDefaultSummary = "COM1 X   SL   9600 8 1 N  \"ESC for menu\"";

class StartUp : public AppTest {};

TEST_F(StartUp, WithoutFileOrOptionsTheDefaultsHold) {
  app::StartUp();
  EXPECT_EQ(SummaryOnScreen(), kDefaultSummary);
  EXPECT_EQ(screen::AttrAt(40, 25), screen::Attr(0, 4));  // black on red
  EXPECT_EQ(screen::AttrAt(1, 25), screen::Attr(0, 4));
  // COM1 at 9600 baud, 8 data bits, no parity, 1 stop bit, DTR RTS OUT2.
  EXPECT_TRUE(serial::PortIsOpen());
  EXPECT_EQ(pc.Divisor(kCom1), 12);
  EXPECT_EQ(pc.Register(kCom1, 3), 0x03);
  EXPECT_EQ(pc.Register(kCom1, 4), 0x0B);
  EXPECT_EQ(settings.Mode, 'S');
  EXPECT_TRUE(settings.AddLineFeed);
  EXPECT_EQ(settings.LineTerminator, "\n");
  EXPECT_EQ(settings.WorkPath, DirWithSlash());
  EXPECT_TRUE(app::CommandLine.empty());
  // The work area: yellow on blue, rows 1-24.
  EXPECT_EQ(screen::TextAttr(), screen::Attr(14, 1));
  int x1, y1, x2, y2;
  screen::GetTextWindow(x1, y1, x2, y2);
  EXPECT_EQ(y2, 24);
}

TEST_F(StartUp, TheAboutScreenStaysFifteenSecondsOrUntilAKey) {
  bool shown = false;
  clock.Schedule(14000, [&shown] { shown = screen::RowText(3).find("XModem / YModem") != std::string::npos; });
  int64_t start = clock.Millis();
  app::StartUp();
  EXPECT_TRUE(shown);
  EXPECT_GE(clock.Millis() - start, 15000);
  EXPECT_LT(clock.Millis() - start, 16000);
  EXPECT_EQ(screen::RowText(3).find("XModem"), std::string::npos);

  clock.ClearSchedule();
  clock.Schedule(1000, [] { screen::FeedText(" "); });
  start = clock.Millis();
  app::StartUp();
  EXPECT_LT(clock.Millis() - start, 2000);
  EXPECT_FALSE(ui::toolkit::KeyWaiting());  // consumed
}

TEST_F(StartUp, WhatWaitsWhenTheServerStartsIsDroppedWholeAndAnswered) {
  // A command line that came while the About screen was up: never one byte
  // of it dropped and the rest run (" D L" was DELETE L), but all of it,
  // answered as a bad command; and what arrives while it is dropped too.
  WriteFile(dir / "L", "keep me");
  WriteFile(dir / "QUOLAN.CFG", "HANDSHAKE E\n");
  clock.Schedule(1000, [this] { pc.Receive("X D L\r"); });
  clock.Schedule(1100, [] { screen::FeedText(" "); });
  std::string shown;
  clock.Schedule(1500, [this, &shown] { shown = screen::RowText(17); });
  app::StartUp();
  EXPECT_FALSE(serial::ByteAvailable());
  EXPECT_TRUE(fs::exists(dir / "L"));
  EXPECT_NE(shown.find("Syntax Error: Incomplete Command Line!"), std::string::npos) << shown;
  EXPECT_EQ(pc.transmitted, "\x04");  // the handshake's answer to the dropped line
  EXPECT_TRUE(app::CommandLine.empty());
}

TEST_F(StartUp, InTerminalModeTheFirstByteWaitingIsDropped) {
  WriteFile(dir / "QUOLAN.CFG", "EMULATE TERMINAL\n");
  clock.Schedule(1000, [this] { pc.Receive("ZY"); });
  app::StartUp();
  ASSERT_TRUE(serial::ByteAvailable());
  EXPECT_EQ(serial::ReadByte(), 'Y');
  EXPECT_FALSE(serial::ByteAvailable());
}

TEST_F(StartUp, ASettingsFileSelectsTerminalModeAndTheLine) {
  WriteFile(dir / "QUOLAN.CFG", "EMULATE TERMINAL\nCOM 3\nBAUD 2400\nPARITY EVEN\nNO COLOR\n");
  app::StartUp();
  EXPECT_EQ(settings.Mode, 'T');
  EXPECT_EQ(SummaryOnScreen(), "COM3 X   T    2400 7 1 E  \"ESC for menu\"");
  constexpr uint16_t kCom3 = 0x3E8;
  EXPECT_EQ(pc.Divisor(kCom3), 48);
  EXPECT_EQ(pc.Register(kCom3, 3), 0x18 | 0x02);  // even parity, 7 data bits
  EXPECT_EQ(screen::AttrAt(40, 25), screen::Attr(15, 0));  // monochrome status line
  EXPECT_EQ(screen::TextAttr(), screen::Attr(15, 0));
}

TEST_F(StartUp, WithoutItsPortTheProgramRunsAndSaysWhy) {
  pc.SetBiosComBase(0, 0);
  app::ReportDevice("COM3: cannot open /dev/ttyS2: No such file or directory");
  app::ReportDevice("COM1: cannot open /dev/ttyS0: No such file or directory");
  std::string window, next;
  clock.Schedule(16000, [&window, &next] {
    window = screen::RowText(6);
    next = screen::RowText(7);
  });
  app::StartUp();
  EXPECT_NE(window.find("COM1: cannot open /dev/ttyS0: No such file or directory"), std::string::npos) << window;
  EXPECT_EQ(next.find("COM3"), std::string::npos) << next;  // another port's trouble is not shown now
  EXPECT_FALSE(serial::PortIsOpen());
  EXPECT_EQ(screen::RowText(25).substr(0, 24), "COM1 could not be opened");
  EXPECT_EQ(SummaryOnScreen(), kDefaultSummary);
  // Kept, with the device lines after it, to be printed again when the
  // terminal is back; the other port's report is not.
  const std::vector<std::string> kept = app::KeptMessages();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept[0].substr(0, 5), "COM1:");
  for (const std::string& line : kept) EXPECT_EQ(line.find("COM3"), std::string::npos) << line;
}

}  // namespace
}  // namespace app_test
