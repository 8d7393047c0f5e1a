// The message windows, the colour schemes handed to the toolkit and the two
// waits, on the headless screen and the fake clock; and message boxes in a
// real terminal (a probe program in a tmux pane).
#include "ui/messages.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "tests/support/tmux_session.h"
#include "tests/ui/toolkit/base_fixture.h"
#include "ui/toolkit/fields.h"
#include "ui/toolkit/menu.h"
#include "ui/toolkit/picklist.h"
#include "ui/toolkit/writing.h"

namespace base_test {
namespace {

namespace tk = ui::toolkit;
using screen::MouseEvent;

// Every test starts from default settings and an initialised dialog layer. Times given to At count
// from the moment of the call, not from the start of the test, so they can be used again after the
// clock has moved on.
class MessagesTest : public BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    app::ResetSharedState();
    ui::InitDialogs();
  }

  // Runs `check` when the program has waited `after_ms` on the fake clock.
  void At(int64_t after_ms, std::function<void()> check) { clock_.Schedule(after_ms, std::move(check)); }
};

// The columns of the window of a text of length n.
int Left(int n) { return 38 - n / 2; }
// The division drops the remainder. A text of 7 gives columns 35 to 46, and one of 75 gives 1 to
// 80, the longest that this rule fits on the screen. Between the sides lie n + 3 columns.
int Right(int n) { return Left(n) + n + 4; }

TEST_F(MessagesTest, NoticeSpansTheColumnsAndRowsOfItsRule) {
  // An empty text, an odd and an even length, and the length whose window fills the whole width.
  for (int n : {0, 7, 10, 75}) {
    SCOPED_TRACE(n);
    FillPattern();
    Picture before = Take();
    std::string text(static_cast<std::size_t>(n), 'm');
    ui::NoticeWindow(15, text, 0);
    const int x1 = Left(n), x2 = Right(n);
    EXPECT_EQ(screen::CharAt(x1, 15), 0xD5);
    EXPECT_EQ(screen::CharAt(x2, 15), 0xB8);
    EXPECT_EQ(screen::CharAt(x1, 19), 0xD4);
    EXPECT_EQ(screen::CharAt(x2, 19), 0xBE);
    EXPECT_EQ(screen::CharAt(x1, 17), 0xB3);
    // Nothing outside the window changed.
    if (x1 > 1) {
      // The picture counts from 0: row 17 begins at 16 * 80, and column x1 - 1 has index x1 - 2.
      // The guard is needed for length 75, where no column is left outside the window.
      EXPECT_EQ(screen::CharAt(x1 - 1, 17), before[16 * 80 + x1 - 2].ch);
    }
    if (x2 < 80) {
      EXPECT_EQ(screen::CharAt(x2 + 1, 17), before[16 * 80 + x2].ch);
    }
    // The window covers rows 15 to 19, so rows 14 and 20 must still show the pattern.
    EXPECT_EQ(screen::CharAt(40, 14), before[13 * 80 + 39].ch);
    EXPECT_EQ(screen::CharAt(40, 20), before[19 * 80 + 39].ch);
    // The text centred on the middle row, the rows above and below it blank.
    if (n > 0) {
      EXPECT_EQ(Cols(17, 40 - n / 2, 40 - n / 2 + n - 1), text);
    }
    EXPECT_EQ(Cols(16, x1 + 1, x2 - 1), std::string(static_cast<std::size_t>(n + 3), ' '));
    EXPECT_EQ(Cols(18, x1 + 1, x2 - 1), std::string(static_cast<std::size_t>(n + 3), ' '));
    // Mode 2 closes the notice and puts back what it covered. The pictures can only match if that
    // includes every cell of the frame.
    ui::NoticeWindow(15, text, 2);
    EXPECT_EQ(Difference(before, Take()), "");
  }
}

TEST_F(MessagesTest, NoticeColoursFollowUseColour) {
  // Colour needs both a colour screen and the setting; with either one missing the monochrome
  // scheme is used.
  struct Case {
    bool colour_screen, colour_setting;
    int frame_fore, frame_back, text_fore, text_back;
  } cases[] = {{true, true, 11, 2, 15, 2}, {true, false, 7, 0, 15, 0}, {false, true, 7, 0, 15, 0}};
  for (const Case& c : cases) {
    screen::SetHeadlessColour(c.colour_screen);
    app::settings.Colour = c.colour_setting;
    EXPECT_EQ(ui::UseColour(), c.colour_screen && c.colour_setting);
    ui::NoticeWindow(15, "Reading Local Directory Listing", 0);
    // 31 is the length of the text in the call above, which puts the left side at 38 - 15 = 23.
    // Both must change together.
    const int x1 = Left(31);
    EXPECT_EQ(Fore(x1, 15), c.frame_fore);
    EXPECT_EQ(Back(x1, 15), c.frame_back);
    EXPECT_EQ(Back(x1 + 1, 16), c.frame_back);  // the blanked inside
    EXPECT_EQ(Fore(40, 17), c.text_fore);
    EXPECT_EQ(Back(40, 17), c.text_back);
    // The notice is closed before the next case, which opens its own in mode 0 with other colours.
    ui::NoticeWindow(15, "", 2);
  }
}

TEST_F(MessagesTest, NoticeModesOpenReplaceAndClose) {
  FillPattern();
  screen::SetCursor(9, 4);
  screen::ShowCursor(true);
  Picture before = Take();

  ui::NoticeWindow(15, "Erasing FIRST.TXT", 0);
  EXPECT_EQ(tk::OpenWindowCount(), 1);
  EXPECT_FALSE(screen::CursorShown());  // hidden while the notice is shown
  // Mode 1 swaps the text without adding a window. The first text has 17 characters and starts its
  // frame at column 30; this one has 14 and starts at 31. Column 30 therefore shows whether the
  // cells under the first window were given back.
  ui::NoticeWindow(15, "Erasing SECOND", 1);
  EXPECT_EQ(tk::OpenWindowCount(), 1);
  EXPECT_NE(screen::RowText(17).find("Erasing SECOND"), std::string::npos);
  // The wider first notice left nothing behind.
  EXPECT_EQ(screen::CharAt(Left(17), 17), before[16 * 80 + Left(17) - 1].ch);
  EXPECT_FALSE(screen::CursorShown());

  ui::NoticeWindow(15, "", 2);
  EXPECT_EQ(tk::OpenWindowCount(), 0);
  EXPECT_EQ(Difference(before, Take()), "");
  EXPECT_TRUE(screen::CursorShown());  // the caller's cursor comes back
  EXPECT_EQ(screen::CursorCol(), 9);
  EXPECT_EQ(screen::CursorRow(), 4);
}

TEST_F(MessagesTest, TextLongerThanTheScreenIsWrappedInsideItsWindow) {
  FillPattern();
  Picture before = Take();
  // 78 characters still fit one line between the frame's sides.
  const std::string fits(78, 'f');
  ui::NoticeWindow(15, fits, 0);
  EXPECT_EQ(Cols(17, 2, 79), fits);
  // The bottom corner is still on row 19, so a text of 78 characters has not been wrapped and the
  // window has its usual five rows.
  EXPECT_EQ(screen::CharAt(1, 19), 0xD4);
  ui::NoticeWindow(15, fits, 2);
  EXPECT_EQ(Difference(before, Take()), "");

  const std::string text = "COM1: cannot open /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0: "
                           "Permission denied (add yourself to the dialout group)";
  ui::NoticeWindow(15, text, 0);
  EXPECT_EQ(screen::CharAt(1, 15), 0xD5);
  EXPECT_EQ(screen::CharAt(80, 15), 0xB8);
  // A wrapped text has a blank on either side and so 76 columns for itself, two fewer than a text
  // that fits on one line. The argument is a copy because append changes it. It must not be longer
  // than 76, or the unsigned subtraction would wrap round.
  auto line = [](std::string t) { return " " + t.append(76 - t.size(), ' ') + " "; };  // columns 2-79
  EXPECT_EQ(screen::CharAt(1, 17), 0xB3);
  // The break comes early because the next word has 63 characters: 17 + 1 + 63 is more than 76,
  // and a word that fits on a line of its own is not cut.
  EXPECT_EQ(Cols(17, 2, 79), line("COM1: cannot open"));
  EXPECT_EQ(Cols(18, 2, 79), line("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0: Permission"));
  EXPECT_EQ(Cols(19, 2, 79), line("denied (add yourself to the dialout group)"));
  EXPECT_EQ(screen::CharAt(1, 21), 0xD4);  // one row taller per line beyond the first
  EXPECT_EQ(screen::CharAt(80, 21), 0xBE);
  ui::NoticeWindow(15, text, 2);
  EXPECT_EQ(Difference(before, Take()), "");

  // A MessageBox keeps its label on its own bottom edge; one that would
  // reach the status line is moved up.
  At(500, [] { screen::FeedKey({27, 1}); });
  std::string label;
  // The label is read at 100 ms, while the box is open, and the Esc scheduled above ends the box
  // at 500 ms. The times decide the order, not the order of the calls.
  At(100, [&label] { label = Cols(24, 34, 46); });
  ui::MessageBox(22, text + " " + text);
  EXPECT_EQ(label, " Press <Esc> ");
  EXPECT_EQ(Difference(before, Take()), "");
}

TEST(WrapText, BreaksAtBlanksAndNeverLosesAWord) {
  // The width is inclusive: "exactly 10" fits in 10. Runs of blanks between words shrink to one,
  // but blanks at the start are kept as an indent, repeated on each line and counted in the width.
  // A word longer than the width is cut, and its rest shares a line with what follows: "abcdefghij
  // x" in 6 gives "abcdef" and "ghij x". A text of blanks alone still gives one empty line.
  const struct {
    std::string text;
    std::size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 10, {""}},
      {"   ", 10, {""}},
      {"short", 10, {"short"}},
      {"exactly 10", 10, {"exactly 10"}},
      {"one two three", 7, {"one two", "three"}},
      {"one   two", 20, {"one two"}},
      {"abcdefghijklmnop", 6, {"abcdef", "ghijkl", "mnop"}},
      {"to abcdefghij x", 6, {"to", "abcdef", "ghij x"}},
      {"  /dev/serial/by-id/usb-x -> /dev/ttyUSB0", 20, {"  /dev/serial/by-id/", "  usb-x ->", "  /dev/ttyUSB0"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::WrapText(c.text, c.width), c.lines) << "'" << c.text << "' in " << c.width;
  }
}

TEST_F(MessagesTest, ANoticeThatCannotOpenClosesNothing) {
  // With every window slot in use, the notice below has no slot to open in.
  for (int i = 0; i < tk::kMaxWindows; ++i) ASSERT_TRUE(tk::OpenWindow(1, 1, 10, 5, 7, 0, 1));
  Picture full = Take();
  ui::NoticeWindow(15, "one too many", 0);
  EXPECT_EQ(Difference(full, Take()), "");
  // Closing must take account of the notice not having been opened. Otherwise it would close the
  // topmost window, which belongs to the caller.
  ui::NoticeWindow(15, "", 2);
  EXPECT_EQ(tk::OpenWindowCount(), tk::kMaxWindows);  // the caller's windows stay
}

TEST_F(MessagesTest, TimedMessageStaysItsSecondsAndLeavesKeysWaiting) {
  FillPattern();
  Picture before = Take();
  bool seen = false;
  // This looks 10 ms before the two seconds are over, after the key fed at 500 ms, and so shows
  // that a key does not cut the message short.
  At(1990, [&] {
    seen = true;
    EXPECT_EQ(tk::OpenWindowCount(), 1);
    EXPECT_NE(screen::RowText(17).find("Wildcard(s) not allowed in Xmodem"), std::string::npos);
  });
  At(500, [] { screen::FeedText("x"); });
  ui::TimedMessage(15, "Wildcard(s) not allowed in Xmodem", 2.0);
  EXPECT_TRUE(seen);
  EXPECT_GT(clock_.Millis(), 2000);
  EXPECT_LE(clock_.Millis(), 2060);
  EXPECT_EQ(tk::OpenWindowCount(), 0);
  EXPECT_EQ(Difference(before, Take()), "");
  // This has to be an ASSERT: WaitKey blocks until a key comes, so going on without one could hang
  // the test.
  ASSERT_TRUE(tk::KeyWaiting());
  EXPECT_EQ(tk::WaitKey(), 'x');
}

TEST_F(MessagesTest, MessageBoxEndsOnlyOnEscOrTheRightButton) {
  struct Case {
    const char* what;
    std::function<void()> end;
  } cases[] = {
      {"Esc", [] { screen::FeedText("\x1b"); }},
      {"right button", [] { screen::FeedMouse(MouseEvent::kRightButton); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillPattern();
    Picture before = Take();
    const std::string text = "Transfer aborted";
    bool seen = false;
    // The clock is not set back between the cases, so the time is measured from here.
    const int64_t start = clock_.Millis();
    // None of these inputs may end the box, and none may be left in the queue. The check at 200 ms
    // finds the box still open, and the 'n' read at the end must be the first key waiting.
    At(100, [] {
      screen::FeedText("\r q");
      screen::FeedKey(screen::Key{0, 68});
      screen::FeedMouse(MouseEvent::kLeftButton);
    });
    At(200, [&] {
      seen = true;
      EXPECT_EQ(tk::OpenWindowCount(), 1);  // still shown after Enter and the rest
      EXPECT_EQ(Cols(19, 34, 46), " Press <Esc> ");
      EXPECT_EQ(Fore(34, 19), 7);
      EXPECT_EQ(Back(34, 19), 4);
      EXPECT_EQ(Fore(Left(16), 15), 11);
      EXPECT_EQ(Back(40, 17), 4);
      c.end();
    });
    // The box has ended at 200 ms, so this event is still pending when MessageBox returns. It
    // arrives while WaitKey below lets the clock run.
    At(300, [] { screen::FeedText("n"); });  // after the end: for the next reader
    ui::MessageBox(15, text);
    EXPECT_TRUE(seen);
    EXPECT_EQ(clock_.Millis() - start, 200);
    EXPECT_EQ(Difference(before, Take()), "");
    EXPECT_EQ(tk::WaitKey(), 'n');
    EXPECT_FALSE(tk::KeyWaiting());
  }
}

TEST_F(MessagesTest, ShortMessageBoxKeepsItsLabelInsideAndGivesAllBack) {
  FillPattern();
  Picture before = Take();
  // The Esc is already waiting when the box opens, so the box ends at once and must still restore
  // everything.
  screen::FeedText("\x1b");
  ui::MessageBox(15, "Done");
  EXPECT_EQ(Difference(before, Take()), "");

  // By the usual rule four characters give columns 36 to 44, too narrow for the label of 13. The
  // box is widened to 13 columns and two corners, 33 to 47, while the text stays centred at 40 - 2
  // = 38.
  At(1, [] {
    // Wide enough for the label with both bottom corners kept.
    EXPECT_EQ(screen::CharAt(33, 19), 0xD4);
    EXPECT_EQ(screen::CharAt(47, 19), 0xBE);
    EXPECT_EQ(Cols(19, 34, 46), " Press <Esc> ");
    EXPECT_EQ(Cols(17, 38, 41), "Done");
    screen::FeedText("\x1b");
  });
  ui::MessageBox(15, "Done");
  EXPECT_EQ(Difference(before, Take()), "");
}

TEST_F(MessagesTest, WaitSecondsOrKeyEndsEarlyAtAKeyAndConsumesIt) {
  At(1000, [] { screen::FeedText("a"); });
  ui::WaitSecondsOrKey(15);
  // The wait ends at the moment the key arrives, with no delay after it.
  EXPECT_EQ(clock_.Millis(), 1000);
  EXPECT_FALSE(tk::KeyWaiting());

  At(300, [] { screen::FeedMouse(MouseEvent::kLeftButton); });
  ui::WaitSecondsOrKey(15);
  EXPECT_EQ(clock_.Millis(), 1300);
  EXPECT_FALSE(tk::KeyWaiting());
  // The click that ended the wait is used up as well and is not seen by the next reader.
  EXPECT_EQ(tk::MouseState(), 0);

  // A skipped key, a wheel turn and a move pass; the time-out ends the wait.
  At(100, [] {
    screen::FeedKey(screen::Key{0, 1});
    screen::FeedMouse(MouseEvent::kWheelDown);
    screen::FeedMouse(MouseEvent::kLeft);
  });
  ui::WaitSecondsOrKey(2.5);
  // The events at 100 ms neither end the wait nor start it again, and none of them is left as a
  // waiting key.
  EXPECT_GT(clock_.Millis(), 1300 + 2500);
  EXPECT_LE(clock_.Millis(), 1300 + 2560);
  EXPECT_FALSE(tk::KeyWaiting());
}

TEST_F(MessagesTest, WaitSecondsBlocksAcrossMidnight) {
  // This clock starts in the last second of the day, so the time of day falls back to zero during
  // the wait. A deadline compared by time of day alone would go wrong here.
  platform::dos::FakeClock late({23, 59, 59, 50});
  platform::dos::SetClock(&late);
  // Unlike WaitSecondsOrKey, WaitSeconds is not ended by a key, and it leaves the key for the next
  // reader.
  late.Schedule(300, [] { screen::FeedText("k"); });
  int64_t waits = late.waits();
  ui::WaitSeconds(2.0);
  EXPECT_GT(late.Millis(), 2000);
  EXPECT_LE(late.Millis(), 2060);
  EXPECT_LE(late.waits() - waits, 4);  // a few blocking waits, no polling
  EXPECT_EQ(late.Now().hour, 0);
  EXPECT_TRUE(tk::KeyWaiting());  // the key was not taken
  // The clock is a local object, so the fixture's clock has to be in force again before it goes
  // out of scope. The checks above are EXPECTs, which do not leave the function, so this line is
  // reached even when one fails.
  platform::dos::SetClock(&clock_);
}

TEST_F(MessagesTest, WaitSecondsTakesFractions) {
  // 5/18 of a second is about 277.8 ms. Rounding down to whole seconds would end the wait at once.
  ui::WaitSeconds(5.0 / 18.0);
  EXPECT_GT(clock_.Millis(), 277);
  EXPECT_LE(clock_.Millis(), 300);
  int64_t start = clock_.Millis();
  ui::WaitSeconds(0);
  EXPECT_LE(clock_.Millis() - start, 20);
}

TEST_F(MessagesTest, SchemesHandTheTableToTheToolkit) {
  app::settings.Colour = true;
  ui::MenuColours();
  ui::ListColours();
  ui::FieldColours();
  // These references are kept and read again after the switch to monochrome below. The test relies
  // on the toolkit changing the scheme in place and returning a reference to it, not to a copy.
  const tk::MenuColourScheme& m = tk::MenuColoursInForce();
  // Comparing whole arrays reports all the values of a scheme in one failure.
  EXPECT_EQ((std::array{m.text_fore, m.text_back, m.hot_fore, m.high_fore, m.high_back, m.frame_fore,
                        m.frame_back, m.frame_style}),
            (std::array{14, 1, 11, 14, 4, 3, 1, 2}));
  const tk::ListColourScheme& l = tk::ListColoursInForce();
  EXPECT_EQ((std::array{l.frame_fore, l.frame_back, l.item_fore, l.item_back, l.high_fore, l.high_back}),
            (std::array{3, 0, 7, 0, 15, 4}));
  const tk::FieldColourScheme& f = tk::FieldColoursInForce();
  EXPECT_EQ((std::array{f.edit_fore, f.edit_back, f.other_fore, f.other_back, f.hint_fore, f.hint_back}),
            (std::array{14, 1, 0, 7, 14, 4}));

  // The setting alone changes nothing in the toolkit. The three calls have to be made again to
  // hand over the other scheme.
  app::settings.Colour = false;
  ui::MenuColours();
  ui::ListColours();
  ui::FieldColours();
  EXPECT_EQ((std::array{m.text_fore, m.text_back, m.hot_fore, m.high_fore, m.high_back, m.frame_fore,
                        m.frame_back, m.frame_style}),
            (std::array{7, 0, 15, 0, 7, 7, 0, 2}));
  EXPECT_EQ((std::array{l.frame_fore, l.frame_back, l.item_fore, l.item_back, l.high_fore, l.high_back}),
            (std::array{15, 0, 7, 0, 15, 0}));
  EXPECT_EQ((std::array{f.edit_fore, f.edit_back, f.other_fore, f.other_back, f.hint_fore, f.hint_back}),
            (std::array{15, 0, 0, 15, 15, 0}));
}

TEST_F(MessagesTest, InitDialogsSetsTheTerminators) {
  // Both values start as something else, so the test shows that InitDialogs overwrites them
  // whatever they held.
  app::settings.LineTerminator = "\r\n";
  app::SavedTerminator = "x";
  ui::InitDialogs();
  EXPECT_EQ(app::settings.LineTerminator, "\n");
  EXPECT_EQ(app::SavedTerminator, "\n");
  EXPECT_EQ(ui::kCrLf, "\r\n");
}

// ---- in a real terminal -------------------------------------------------

class MessagesInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp leaves out the test body, but TearDown still runs. That is why it has to
    // cope with an empty dir_ and no session.
    if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    char dir[] = "/tmp/quolan-messages-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    // The socket lies in the temporary directory, so the test has a tmux server of its own, apart
    // from any session the user is running.
    tmux_ = std::make_unique<testsupport::TmuxSession>(dir_ + "/tmux.sock");
    // The shell prints the probe's exit status after it ends, and the sleep keeps the pane open
    // long enough for that text to be read.
    tmux_->NewSession(80, 25, {"-e", "LANG=C.UTF-8", "-e", "LC_ALL=",
                               std::string(MESSAGES_PROBE_PATH) + "; echo EXIT=$?; sleep 30"});
    Tmux({"set-option", "-g", "window-size", "manual"});
    WaitForText("Press <Esc>");
  }
  void TearDown() override {
    // The session goes first because its socket lies in the directory that is removed next.
    tmux_.reset();
    if (!dir_.empty()) testsupport::RunProgram({"rm", "-rf", dir_});
  }

  std::string Tmux(const std::vector<std::string>& args) { return tmux_->Tmux(args); }
  // Row r (1-based) of the pane.
  std::string PaneRow(const std::string& pane, int r) {
    // Steps over r - 1 line ends to find the start of the row. A pane with fewer rows gives an
    // empty string. In a last row without a line end the length passed to substr is very large,
    // and substr stops at the end of the text.
    std::size_t start = 0;
    for (int i = 1; i < r && start != std::string::npos; ++i) {
      start = pane.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "";
    return pane.substr(start, pane.find('\n', start) - start);
  }
  // Looks at the pane until it shows `needle`, for at most 10 seconds.
  std::string WaitForText(const std::string& needle) {
    std::string pane;
    // A time-out is recorded as a failure but does not stop the test. The caller gets the last
    // pane seen, so the checks after it still run.
    if (!tmux_->WaitForText(needle, std::chrono::seconds(10), &pane)) {
      ADD_FAILURE() << "the pane never showed '" << needle << "'; it shows:\n" << pane;
    }
    return pane;
  }

  std::string dir_;
  std::unique_ptr<testsupport::TmuxSession> tmux_;
};

TEST_F(MessagesInTerminal, MessageBoxesEndOnALoneEscAndOnTheRightButton) {
  std::string pane = WaitForText("First probe message");
  // The style-4 frame, drawn with box characters, the label on its bottom edge.
  EXPECT_NE(PaneRow(pane, 15).find("╒══"), std::string::npos) << pane;
  // The text has 19 characters, so the frame runs from 38 - 9 = 29 to 29 + 19 + 4 = 52. The label
  // ends at column 46, which leaves five edge characters before the corner at 52.
  EXPECT_NE(PaneRow(pane, 19).find("═ Press <Esc> ═════╛"), std::string::npos) << pane;

  // Enter and other keys are dropped; a lone Esc ends the first box although
  // no key follows it.
  Tmux({"send-keys", "Enter", "x", "M-x"});
  Tmux({"send-keys", "Escape"});
  pane = WaitForText("Second probe message");
  // The probe writes this between its two boxes, so it shows that the first call returned before
  // the second box opened.
  EXPECT_NE(pane.find("FIRST ENDED"), std::string::npos) << pane;

  // The right button (press and release) ends the second; then the window's
  // cells are back.
  Tmux({"send-keys", "-H", "1b", "5b", "4d", "22", "30", "30"});
  Tmux({"send-keys", "-H", "1b", "5b", "4d", "23", "30", "30"});
  pane = WaitForText("SECOND ENDED");
  // The probe filled rows 1 to 24 with colons before the boxes. Rows 15 and 19 held the frame's
  // edges, so full rows of colons show that they were restored.
  EXPECT_EQ(PaneRow(pane, 15), std::string(80, ':')) << pane;
  EXPECT_EQ(PaneRow(pane, 19), std::string(80, ':')) << pane;

  // Nothing pressed during the boxes was left over; the key reader goes on.
  Tmux({"send-keys", "M-x"});
  pane = WaitForText("CODE ");
  // The probe numbers each key that WaitKey returns. A key left over from the boxes would have
  // taken #1 and this one would have a higher number.
  EXPECT_NE(pane.find("CODE 173 #1."), std::string::npos) << pane;
  Tmux({"send-keys", "q"});
  WaitForText("EXIT=0");
}

}  // namespace
}  // namespace base_test
