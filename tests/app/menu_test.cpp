// The pull-down menu on the fake PC and the headless screen: the bar and the
// hot key of every item, each settings pick with its confirmations in order,
// the UART as the pick left it and the menu coming back on the item; the
// fall-backs to 7 data bits; quiet changes; Emulate with Clear CRT and a
// half-received server line; Quit; and the main loop's Esc, right button
// and Alt keys reaching the menu, the commands and the dialogs.
#include "app/menu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/startup_options.h"
#include "platform/screen/screen.h"
#include "serial/line_io.h"
#include "serial/serial_port.h"
#include "server/command_interpreter.h"
#include "tests/app/app_fixture.h"
#include "tests/ui/screen_script.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/menu.h"

namespace app_test {
namespace {

namespace screen = platform::screen;
namespace tk = ui::toolkit;
using app::MenuHighlight;
using app::MenuPick;
using app::settings;
using dialog_test::ScreenScript;

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kCom2 = 0x2F8;
constexpr int kLcr = 3;
const std::string kDefaultSummary = "COM1 X   SL   9600 8 1 N  \"ESC for menu\"";

// Feeds keys by their toolkit codes: plain keys below 128, the mouse's right
// and left buttons as 132 and 133, extended keys as 128 + scan code.
void Keys(std::initializer_list<int> codes) {
  for (int code : codes) {
    if (code < 128) {
      screen::FeedText(std::string(1, static_cast<char>(code)));
    } else if (code == tk::kMouseRightButton) {
      screen::FeedMouse(screen::MouseEvent::kRightButton);
    } else if (code == tk::kMouseLeftButton) {
      screen::FeedMouse(screen::MouseEvent::kLeftButton);
    } else {
      screen::FeedKey(screen::Key{0, static_cast<uint8_t>(code - 128)});
    }
  }
}

class MenuTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    screen::SetTextWindow(1, 1, 80, 24);
    app::DefineMenu();
    MenuHighlight = {0, 1, 1, 1, 2, 6, 4, 1, 1};
    app::OpenConfiguredPort();
    serial::ShowStatus(app::SettingsSummary, 40);
  }
  void TearDown() override {
    clock.ClearSchedule();
    while (tk::KeyWaiting()) tk::WaitKey();
    AppTest::TearDown();
  }
  // Runs MainMenu once from the menu `menu` pulled down on its highlighted
  // item, with `keys` waiting; gives the confirmations shown, in order.
  std::vector<std::string> Pick(int menu, std::initializer_list<int> keys) {
    MenuPick = app::MenuPosition{menu, MenuHighlight[static_cast<std::size_t>(menu)]};
    return PickFromHere(keys);
  }
  // The same from MenuPick as it stands.
  std::vector<std::string> PickFromHere(std::initializer_list<int> keys) {
    Keys(keys);
    ScreenScript script(clock);
    script.Record(17);  // the text row of a message at row 15
    app::MainMenu();
    script.Stop();
    clock.ClearSchedule();
    return script.Seen();
  }
  // Makes the line 7 data bits with the parity given (as the settings file
  // would), and reopens the port.
  static void SevenBitsWithParity(uint8_t parity) {
    settings.ParityCode = parity;
    settings.DataBits = 7;
    settings.WordLengthCode = 2;
    app::SummaryDataBits();
    app::SummaryParity();
    uint8_t port = settings.PortIndex;
    serial::ClosePort(port);
    app::OpenConfiguredPort();
  }
  uint8_t Lcr(uint16_t base = kCom1) const { return pc.Register(base, kLcr); }
};

TEST_F(MenuTest, TheBarShowsEightTitlesFourColumnsApart) {
  std::string bar;
  ScreenScript script(clock);
  script.When("Method", [&bar] {
    bar = dialog_test::Inside(1);
    Keys({tk::kKeyEsc});
  });
  MenuPick = app::MenuPosition{1, 0};
  app::MainMenu();
  EXPECT_EQ(bar, "File    Com    Method    Emulate    Baud    Length    Parity     Quit");
  EXPECT_EQ(MenuPick.menu, 0);
  EXPECT_EQ(screen::RowText(1), std::string(80, ' ')) << "what the bar covered is back";
}

TEST_F(MenuTest, EveryItemIsReachedByItsHotKey) {
  // The hot keys of each menu's items, in order; Baud has C twice.
  const std::string hot[] = {"", "RTGPEFDCA", "COMP", "XMYODE", "TSEMRVC", "ABCDCEFG", "ABCDEFGH", "NOESM", "X"};
  std::array<int, 9> places{};
  for (int menu = 1; menu <= 8; ++menu) {
    const std::string& keys = hot[menu];
    for (std::size_t i = 0; i < keys.size(); ++i) {
      int main = menu;
      int sub = 1;
      Keys({keys[i]});
      tk::PullDownMenu(app::MenuDefinition, main, sub, places);
      EXPECT_EQ(main, menu) << keys[i];
      EXPECT_EQ(sub, static_cast<int>(keys.find(keys[i]) + 1)) << "menu " << menu << " key " << keys[i];
    }
  }
}

TEST_F(MenuTest, SettingsPicks) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    int menu;                        // pulled down on its highlighted item
    std::initializer_list<int> keys;
    std::vector<std::string> shown;  // the confirmations, in order
    std::string summary;
    uint16_t base;                   // the UART that the pick leaves open
    int lcr;                         // -1: the UART is not touched
    uint16_t divisor;
    app::MenuPosition back;          // where the menu comes back
  };
  const Case cases[] = {
      {"the hot key C of the Baud menu picks 1200", [] {}, 1, {'B', 'C'}, {"Baud is set to 1200"},
       "COM1 X   SL   1200 8 1 N  ", kCom1, 0x03, 96, {5, 3}},
      {"4800 by the arrows", [] {}, 5, {tk::kKeyUp, tk::kKeyEnter}, {"Baud is set to 4800"},
       "COM1 X   SL   4800 8 1 N  ", kCom1, 0x03, 24, {5, 5}},
      {"Parity Even at 8 bits falls back to 7", [] {}, 7, {'E'},
       {"Falling back to 7-bit word length.", "Parity is set to Even"}, "COM1 X   SL   9600 7 1 E  ", kCom1,
       0x1A, 12, {7, 3}},
      {"Space is confirmed as Null", [] { SevenBitsWithParity(app::kParityOdd); }, 7, {'S'},
       {"Parity is set to Null"}, "COM1 X   SL   9600 7 1 S  ", kCom1, 0x3A, 12, {7, 4}},
      {"Length 8 bits 2 stop under Odd falls back to item 7", [] { SevenBitsWithParity(app::kParityOdd); }, 6,
       {'H'}, {"Parity is not set to NONE! Falling back to 7-bit word length.", "Set 7 Bit Word with 2 Stop Bit"},
       "COM1 X   SL   9600 7 2 O  ", kCom1, 0x0E, 12, {6, 7}},
      {"Length 5 bits 2 stop", [] {}, 6, {'E'}, {"Set 5 Bit Word with 2 Stop Bit"}, "COM1 X   SL   9600 5 2 N  ",
       kCom1, 0x04, 12, {6, 5}},
      {"Com port 2", [] {}, 2, {'O'}, {"Port is set to COM2"}, "COM2 X   SL   9600 8 1 N  ", kCom2, 0x03, 12,
       {2, 2}},
      {"Ymodem-128 leaves the UART alone", [] {}, 3, {'Y'}, {"Protocol = YMODEM-128"},
       "COM1 Y C SL   9600 8 1 N  ", kCom1, -1, 12, {3, 3}},
      {"Xmodem crc", [] {}, 3, {'D'}, {"Protocol = XMODEM"}, "COM1 X C SL   9600 8 1 N  ", kCom1, -1, 12, {3, 5}},
      {"Xmodem-1k crc", [] {}, 3, {'E'}, {"Protocol = XMODEM-1k"}, "COM1 X1C SL   9600 8 1 N  ", kCom1, -1, 12,
       {3, 6}},
      {"Ymodem-1k", [] {}, 3, {'O'}, {"Protocol = YMODEM-1k"}, "COM1 Y1C SL   9600 8 1 N  ", kCom1, -1, 12,
       {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::ResetSharedState();
    MenuHighlight = {0, 1, 1, 1, 2, 6, 4, 1, 1};
    uint8_t port = 0;
    serial::ClosePort(port);
    app::OpenConfiguredPort();
    c.setup();
    pc.ClearLog();

    EXPECT_EQ(Pick(c.menu, c.keys), c.shown);
    EXPECT_EQ(SummaryOnScreen(), c.summary + "\"ESC for menu\"");
    EXPECT_EQ(settings.WordLengthCode, settings.DataBits - 5);
    EXPECT_EQ(settings.StopBitsCode, settings.StopBits - 1);
    if (c.lcr >= 0) {
      EXPECT_EQ(Lcr(c.base), c.lcr);
      EXPECT_EQ(pc.Divisor(c.base), c.divisor);
    } else {
      EXPECT_TRUE(pc.WritesTo(kCom1 + kLcr).empty()) << "the port was reopened";
    }
    EXPECT_EQ(MenuPick.menu, c.back.menu);
    EXPECT_EQ(MenuPick.item, c.back.item);

    // The next call opens the same menu on the same item: Enter picks it again.
    const std::vector<std::string> again = PickFromHere({tk::kKeyEnter});
    EXPECT_EQ(MenuPick.menu, c.back.menu);
    EXPECT_EQ(MenuPick.item, c.back.item);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back(), c.shown.back());
  }
}

TEST_F(MenuTest, ParityFallBackMovesTheLengthHighlight) {
  struct Case {
    int stop_bits;
    int length_item;
  } cases[] = {{1, 3}, {2, 7}};
  for (const Case& c : cases) {
    app::ResetSharedState();
    settings.StopBits = static_cast<int16_t>(c.stop_bits);
    settings.StopBitsCode = static_cast<uint8_t>(c.stop_bits - 1);
    Pick(7, {'O'});
    EXPECT_EQ(MenuHighlight[6], c.length_item) << c.stop_bits;
    // Pulled down from the bar, the Length menu opens on that item.
    MenuPick = app::MenuPosition{6, 0};
    PickFromHere({tk::kKeyDown, tk::kKeyEnter});
    EXPECT_EQ(MenuPick.menu, 6);
    EXPECT_EQ(MenuPick.item, c.length_item) << c.stop_bits;
  }
}

TEST_F(MenuTest, AComPickWhoseDeviceCouldNotBeOpenedSaysWhyAsStartUpDoes) {
  // COM3 has no device: start-up took its report and showed nothing of it.
  const std::string report = "COM3: cannot open /dev/ttyS2: No such file or directory";
  uint8_t port = settings.PortIndex;
  serial::ClosePort(port);
  pc.SetBiosComBase(2, 0);
  serial::InitSerial();  // the port table from the BIOS words again
  platform::dos::SetExitProc(nullptr);
  settings.PortIndex = 0;
  app::OpenConfiguredPort();
  app::ReportDevice(report);
  app::ShowStartupReports();
  ASSERT_TRUE(app::KeptMessages().empty());

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round == 1 ? "first pick" : "picked again");
    ScreenScript window(clock);
    window.Record(6);  // the report window's first line
    EXPECT_EQ(Pick(2, {'M'}), std::vector<std::string>{"Port is set to COM3"});
    window.Stop();
    EXPECT_EQ(window.Seen(), std::vector<std::string>{report});
    EXPECT_EQ(settings.PortIndex, 2) << "the setting changes all the same";
    EXPECT_FALSE(serial::PortIsOpen());
    EXPECT_EQ(screen::RowText(25).substr(0, 24), "COM3 could not be opened");
    EXPECT_EQ(SummaryOnScreen(), "COM3 X   SL   9600 8 1 N  \"ESC for menu\"");
    EXPECT_EQ(tk::OpenWindowCount(), 0);

    // Back to COM1, which opens: no window, and the status line's message
    // half is the confirmation's no more.
    ScreenScript none(clock);
    none.Record(6);
    EXPECT_EQ(Pick(2, {'C'}), std::vector<std::string>{"Port is set to COM1"});
    none.Stop();
    EXPECT_TRUE(none.Seen().empty()) << testing::PrintToString(none.Seen());
    EXPECT_TRUE(serial::PortIsOpen());
    EXPECT_EQ(screen::RowText(25).find("could not be opened"), std::string::npos);
  }
  // Kept once, to be printed again at the end (with the device lines after it).
  const std::vector<std::string> kept = app::KeptMessages();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept[0], report);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), report), 1);
}

TEST_F(MenuTest, WithQSInTheSettingsNothingIsConfirmedButTheSummaryChanges) {
  app::ApplySettingsLine("Q S");
  ASSERT_FALSE(settings.AnnounceChanges);
  const int64_t start = clock.Millis();
  EXPECT_EQ(Pick(7, {'E'}), std::vector<std::string>{});
  EXPECT_EQ(Pick(5, {'A'}), std::vector<std::string>{});
  EXPECT_EQ(Pick(4, {'M'}), std::vector<std::string>{});
  EXPECT_LT(clock.Millis() - start, 2000) << "no message was waited for";
  EXPECT_EQ(SummaryOnScreen(), "COM1 X   T     300 7 1 E  \"ESC for menu\"");
  EXPECT_EQ(Lcr(), 0x1A);
  EXPECT_EQ(pc.Divisor(kCom1), 384);
}

TEST_F(MenuTest, EmulateItemsSetModeLineFeedAndHandshake) {
  struct Case {
    int key;
    char mode;
    bool line_feed, handshake;
    std::string columns;  // summary columns 10-12
    std::string shown;
  } cases[] = {
      {'T', 'T', true, false, "TL ", "Terminal Mode = Terminal"},
      {'S', 'S', true, false, "SL ", "Terminal Mode = Server"},
      {'E', 'S', true, true, "SLH", "Terminal Mode = Server"},
      {'M', 'T', false, false, "T  ", "Terminal Mode = Terminal"},
      {'R', 'S', false, false, "S  ", "Terminal Mode = Server"},
      {'V', 'S', false, true, "S H", "Terminal Mode = Server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.key));
    settings.Handshake = !c.handshake;
    pc.ClearLog();
    EXPECT_EQ(Pick(4, {c.key}), std::vector<std::string>{c.shown});
    EXPECT_EQ(settings.Mode, c.mode);
    EXPECT_EQ(settings.AddLineFeed, c.line_feed);
    EXPECT_EQ(settings.Handshake, c.handshake);
    EXPECT_EQ(SummaryOnScreen().substr(9, 3), c.columns);
    EXPECT_TRUE(pc.log.empty()) << "the serial port is not touched";
  }
}

TEST_F(MenuTest, ServerWithHandshakeEmptiesAHalfReceivedCommandLine) {
  pc.Receive("X T HA");
  while (serial::ByteAvailable()) server::RunServerCommand();
  ASSERT_EQ(app::CommandLine, "X T HA");

  EXPECT_EQ(Pick(4, {'V'}), std::vector<std::string>{"Terminal Mode = Server"});
  EXPECT_EQ(app::CommandLine, "");
  EXPECT_EQ(SummaryOnScreen().substr(9, 3), "S H");

  // The next line from the peer is a command of its own, not the end of the
  // old one: HANDSHAKE E is answered with EOT.
  pc.transmitted.clear();
  pc.Receive("H E\r");
  for (int i = 0; i < 20 && pc.transmitted.find('\x04') == std::string::npos; ++i) server::RunServerCommand();
  EXPECT_NE(pc.transmitted.find('\x04'), std::string::npos) << pc.transmitted;
}

TEST_F(MenuTest, ClearCrtInTerminalModeWithLineFeed) {
  settings.Mode = 'T';
  settings.AddLineFeed = true;
  app::SummaryEmulation();
  serial::ShowStatus(app::SettingsSummary, 40);
  screen::ConsoleWrite("first line\r\nsecond line\r\nthird");
  const std::string status = screen::RowText(25);

  EXPECT_EQ(Pick(4, {'C'}), std::vector<std::string>{"Clearing the CRT"});
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(screen::RowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(screen::RowText(25), status);
  EXPECT_EQ(screen::CursorCol(), 1);
  EXPECT_EQ(screen::CursorRow(), 1);
  EXPECT_TRUE(screen::CursorShown());
  EXPECT_EQ(MenuPick.menu, 4);
  EXPECT_EQ(MenuPick.item, 1);

  // The menu reopens on "Terminal + LF", not on Clear CRT.
  EXPECT_EQ(PickFromHere({tk::kKeyEnter}), std::vector<std::string>{"Terminal Mode = Terminal"});
  EXPECT_EQ(MenuPick.item, 1);
}

TEST_F(MenuTest, ClearCrtReopensOnTheCurrentMode) {
  struct Case {
    char mode;
    bool line_feed, handshake;
    int item;
  } cases[] = {
      {'T', true, false, 1}, {'T', false, false, 4}, {'S', true, false, 2},
      {'S', true, true, 3},  {'S', false, false, 5}, {'S', false, true, 6},
  };
  for (const Case& c : cases) {
    settings.Mode = c.mode;
    settings.AddLineFeed = c.line_feed;
    settings.Handshake = c.handshake;
    app::CommandLine = "X T PART";
    Pick(4, {'C'});
    EXPECT_EQ(MenuPick.item, c.item) << c.mode << c.line_feed << c.handshake;
    EXPECT_EQ(MenuHighlight[4], c.item);
    EXPECT_EQ(app::CommandLine, "");
  }
}

TEST_F(MenuTest, EscLeavesAndQuitEnds) {
  Pick(5, {tk::kKeyEsc});
  EXPECT_EQ(MenuPick.menu, 0);
  EXPECT_EQ(settings.BaudCode, 7);

  std::optional<int> code = ExitCodeOf([this] { Pick(8, {'X'}); });
  EXPECT_EQ(code, 0);
}

TEST_F(MenuTest, EscAndTheRightButtonOpenTheMenuUntilItIsLeft) {
  for (int opener : {static_cast<int>(tk::kKeyEsc), static_cast<int>(tk::kMouseRightButton)}) {
    SCOPED_TRACE(opener);
    app::ResetSharedState();
    MenuHighlight = {0, 1, 1, 1, 2, 6, 4, 1, 1};
    settings.AnnounceChanges = false;
    // A pick, then the menu is back (on the Baud menu) for a second pick,
    // then Esc leaves it.
    ScreenScript script(clock);
    script.When("Method", [] { Keys({'B', 'C', 'D', tk::kKeyEsc}); });
    Keys({opener});
    app::KeyboardStep();
    EXPECT_EQ(settings.BaudCode, 5);  // 2400: the second pick
    EXPECT_EQ(MenuPick.menu, 0);
    EXPECT_FALSE(tk::KeyWaiting());
  }
}

TEST_F(MenuTest, FileItemsAndAltKeysOpenTheirDialogs) {
  struct Case {
    int item_key;   // hot key in the File menu
    int alt_key;    // the shortcut
    std::string shown;
    int leave;
  } cases[] = {
      {'R', tk::kKeyAltR, " File Pathname Input Screen ", tk::kKeyEsc},
      {'T', tk::kKeyAltT, " File Pathname Input Screen ", tk::kKeyEsc},
      {'G', tk::kKeyAltG, " File Pathname Input Screen ", tk::kKeyEsc},
      {'P', tk::kKeyAltP, " File Pathname Input Screen ", tk::kKeyEsc},
      {'E', tk::kKeyAltE, " File Pathname Input Screen ", tk::kKeyEsc},
      {'F', tk::kKeyAltF, " Change File Mask Input Screen ", tk::kKeyEsc},
      {'D', tk::kKeyAltD, "System Directory Listing", tk::kKeyEsc},
      {'C', tk::kKeyAltC, " Change Directory Input Screen ", tk::kKeyEsc},
      {'A', tk::kKeyAltA, "Press any key or wait for timeout", ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    for (bool from_menu : {true, false}) {
      bool seen = false;
      ScreenScript script(clock);
      script.When(c.shown, [&seen, &c] {
        seen = true;
        Keys({c.leave});
      });
      if (from_menu) {
        MenuPick = app::MenuPosition{1, 1};
        Keys({c.item_key});
        app::MainMenu();
        EXPECT_EQ(MenuPick.menu, 1);
      } else {
        Keys({c.alt_key});
        app::KeyboardStep();
      }
      EXPECT_TRUE(seen) << (from_menu ? "menu" : "Alt key");
      EXPECT_EQ(pc.transmitted, "") << "Esc ends the command before anything is sent";
      clock.ClearSchedule();
    }
  }
}

}  // namespace
}  // namespace app_test
