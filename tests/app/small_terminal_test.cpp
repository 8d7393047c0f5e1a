// Every screen of the program as a terminal of 80 x 24 shows it (the
// headless face pretending that size): the main screen with the menu
// pulled down, the About screen, a message box, an input screen with its
// cursor, the change-directory dialog's window down to row 24, the long
// serial-port report, and a notice with the progress box under it. In each
// the status line is the last row and the row folded away carries nothing
// to read (tests/support/folded_screen.h). On 80 x 25 nothing is folded.
#include <gtest/gtest.h>

#include <string>

#include "app/about.h"
#include "app/kept_messages.h"
#include "app/menu.h"
#include "app/port_report.h"
#include "app/settings.h"
#include "platform/screen/screen.h"
#include "serial/line_io.h"
#include "serial/transfer_progress.h"
#include "tests/app/app_fixture.h"
#include "tests/support/folded_screen.h"
#include "tests/ui/screen_script.h"
#include "ui/file_dialogs.h"
#include "ui/messages.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/writing.h"

namespace app_test {
namespace {

namespace screen = platform::screen;
namespace tk = ui::toolkit;
using dialog_test::ScreenScript;
using testsupport::ExpectNothingFoldedAway;

class SmallTerminal : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    tk::ResetWindows();
    app::DefineMenu();
    app::MenuHighlight = {0, 1, 1, 1, 2, 6, 4, 1, 1};
    app::OpenConfiguredPort();
    // The main screen as start-up leaves it.
    tk::WriteAt(1, 25, 0, 4, std::string(80, ' '));
    screen::SetTextColour(14, 1);
    screen::SetTextWindow(1, 1, 80, 24);
    screen::ClearTextWindow();
    serial::ShowStatus(app::SettingsSummary, 40);
    screen::SetHeadlessSize(80, 24);
  }
  void TearDown() override {
    clock.ClearSchedule();
    while (tk::KeyWaiting()) tk::WaitKey();
    EXPECT_EQ(tk::OpenWindowCount(), 0);
    AppTest::TearDown();
  }
  // The terminal's rows that hold `text`, as drawn last.
  static int DrawnRowWith(const std::string& text) {
    for (int row = 1; row <= 24; ++row) {
      if (screen::DrawnRowText(row).find(text) != std::string::npos) return row;
    }
    return 0;
  }
  // Runs `show` (which waits for a key) and, once the screen shows `text`,
  // checks it as a 24-row terminal shows it, runs `more`, then feeds `keys`.
  void Check(const std::string& what, const std::string& text, const std::function<void()>& show,
             const std::function<void()>& more, const std::string& keys) {
    ScreenScript script(clock);
    bool seen = false;
    script.When(text, [&] {
      seen = true;
      ExpectNothingFoldedAway(what);
      more();
      screen::FeedText(keys);
    });
    show();
    EXPECT_TRUE(seen) << what;
  }
};

TEST_F(SmallTerminal, TheMenuAndItsPullDownStayWhole) {
  Check("the File menu", "About Quolan  Alt-A", [] {
    app::MenuPick = app::MenuPosition{1, 1};
    app::MainMenu();
  }, [] {
    EXPECT_EQ(DrawnRowWith("File    Com    Method"), 1);
    EXPECT_EQ(DrawnRowWith("About Quolan  Alt-A"), 11);
    EXPECT_NE(screen::DrawnRowText(12).find("\xC8\xCD\xCD"), std::string::npos) << "the pull-down's bottom edge";
    EXPECT_NE(screen::DrawnRowText(24).find("ESC for menu"), std::string::npos);
  }, "\x1b");
}

TEST_F(SmallTerminal, TheAboutScreenKeepsItsTitlePromptAndFrame) {
  Check("About", "Press any key or wait for timeout", [] { app::ShowAbout(40); }, [] {
    EXPECT_EQ(DrawnRowWith("Quolan"), 1);
    EXPECT_EQ(DrawnRowWith("Press any key or wait for timeout"), 21);
    EXPECT_EQ(static_cast<uint8_t>(screen::DrawnRowText(23)[0]), 0xD4) << "the bottom edge, one row up";
  }, " ");
}

TEST_F(SmallTerminal, AMessageBoxAndAnInputScreen) {
  Check("a message box", "Press <Esc>", [] { ui::MessageBox(15, "Invalid Drive or Path was entered!"); }, [] {
    EXPECT_EQ(DrawnRowWith("Invalid Drive or Path was entered!"), 17);
    EXPECT_EQ(DrawnRowWith("Press <Esc>"), 19);
  }, "\x1b");
  bool aborted = false;
  Check("the file pathname screen", "File Pathname Input Screen", [&aborted] { ui::AskFileName(aborted); }, [] {
    ASSERT_TRUE(screen::CursorShown());
    EXPECT_EQ(DrawnRowWith("Filename :"), screen::CursorRow()) << "the field being edited is in view";
    EXPECT_EQ(DrawnRowWith("Enter a pathname or a blank line"), 23);
  }, "\x1b");
  EXPECT_TRUE(aborted);
}

TEST_F(SmallTerminal, TheChangeDirectoryWindowReachesRow24) {
  fs::create_directory(dir / "SUB");
  bool picking = false;
  ScreenScript script(clock);
  script.When("Change Directory Input Screen", [&] {
    if (!picking) screen::FeedText("\r");  // a blank path: the picker
  });
  script.When("System Directory Listing", [&] {
    picking = true;
    ExpectNothingFoldedAway("the change-directory picker");
    EXPECT_EQ(static_cast<uint8_t>(screen::DrawnRowText(23)[2]), 0xD4) << "its window's bottom edge";
    EXPECT_NE(DrawnRowWith("SUB"), 0);
    screen::FeedText("\x1b");
    script.When("Enter <F10> to Change Directory", [] { screen::FeedText("\x1b"); });
  });
  ui::AskChangeDirectory();
  EXPECT_TRUE(picking);
}

TEST_F(SmallTerminal, ALongPortReportKeepsItsLines) {
  for (int i = 1; i <= 30; ++i) app::ReportDevice("COM1: report line " + std::to_string(i));
  Check("the serial-port report", "Serial ports", [] { app::ShowPortReport(); }, [] {
    EXPECT_NE(DrawnRowWith("report line 1 "), 0);
    EXPECT_NE(DrawnRowWith("more lines: they are printed when Quolan ends"), 0);
  }, " ");
}

TEST_F(SmallTerminal, ANoticeWithTheProgressBox) {
  ui::NoticeWindow(15, "Getting GAME.LIB", 0);
  {
    serial::FileProgress progress;
    progress.Moved("GAME.LIB", 0, 102400);
    clock.Advance(25000);
    progress.Moved("GAME.LIB", 51200, 102400);
    serial::ShowProgress("Packet 51 of 100 1K packets", 1);
    ExpectNothingFoldedAway("a notice and the progress box");
    EXPECT_EQ(DrawnRowWith("Getting GAME.LIB"), 17);
    EXPECT_EQ(DrawnRowWith("\xCD GAME.LIB \xCD"), 20);
    EXPECT_NE(DrawnRowWith("51,200 of 102,400 bytes   2.05 kB/s   0:25 left"), 0);
    EXPECT_NE(DrawnRowWith("50%"), 0);
    EXPECT_EQ(screen::DrawnRowText(24).substr(0, 27), "Packet 51 of 100 1K packets");
  }
  ui::NoticeWindow(15, "", 2);

  // The same on 80 x 25: nothing folded, the screen as it is.
  screen::SetHeadlessSize(80, 25);
  screen::Refresh();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen::DrawnRowText(row), screen::RowText(row)) << row;
}

}  // namespace
}  // namespace app_test
