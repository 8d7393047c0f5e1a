// The real program on four kinds of terminal at once, each in a tmux pane of
// its own: with a locale that is not UTF-8 it writes no byte beyond ASCII
// and draws its frames with the terminal's line-drawing set; with UTF-8 the
// frames are Unicode; a terminal with an alternate screen gets the shell's
// earlier output back at the end, one without is left cleared with the
// cursor on a fresh line at its top.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/e2e_support.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using e2e::WaitFor;

struct TerminalCase {
  std::string term;
  std::string lang;
  bool utf8;
  bool alternate_screen;
};

const TerminalCase kTerminals[] = {
    {"vt100", "C", false, false},
    {"linux", "C.UTF-8", true, false},
    {"xterm-256color", "C", false, true},
    {"xterm-256color", "C.UTF-8", true, true},
};

// One pane: the shell prints a mark, waits for Enter (so that what the pane
// is sent can be recorded from the start), then runs quolan.
struct Pane {
  Pane(const fs::path& dir, int n, const TerminalCase& c)
      : terminal(c), output(dir / ("out" + std::to_string(n))),
        tmux((dir / ("tmux" + std::to_string(n) + ".sock")).string()) {
    const std::string script = "cd '" + dir.string() + "' && echo BEFORE-MARK && read go && env TERM=" + c.term +
                               " LANG=" + c.lang + " LC_ALL= LC_CTYPE= QUOLAN_COM1=pty PATH=/usr/bin:/bin '" +
                               e2e::QuolanProgram() + "'; echo EXIT=$?; exec cat";
    tmux.NewSession(100, 30, {"sh", "-c", script});
    tmux.WaitForText("BEFORE-MARK", std::chrono::seconds(10));
    tmux.Tmux({"pipe-pane", "-O", "cat > '" + output.string() + "'"});
    tmux.SendKeys({"Enter"});
  }
  std::string Where() const { return terminal.term + " LANG=" + terminal.lang; }

  TerminalCase terminal;
  fs::path output;
  testsupport::TmuxSession tmux;
};

bool Shows(const Pane& p, const std::string& text) { return p.tmux.Capture().find(text) != std::string::npos; }

class TerminalsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveCommands({"tmux"})) GTEST_SKIP() << "tmux is needed";
    char tmpl[] = "/tmp/quolan_terms_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    panes.clear();
    if (!dir.empty()) fs::remove_all(dir);
  }
  fs::path dir;
  std::vector<std::unique_ptr<Pane>> panes;
};

TEST_F(TerminalsEndToEnd, FramesFitTheLocaleAndTheScreenIsLeftClean) {
  int n = 0;
  for (const TerminalCase& c : kTerminals) panes.push_back(std::make_unique<Pane>(dir, ++n, c));

  for (const auto& p : panes) {
    ASSERT_TRUE(WaitFor([&] { return Shows(*p, "Press any key or wait for timeout"); })) << p->Where();
    // The About window's frame: double across, single down.
    const std::string pane = p->tmux.Capture(/*escapes=*/true);
    if (p->terminal.utf8) {
      EXPECT_NE(pane.find("╒═══"), std::string::npos) << p->Where() << "\n" << pane;
    } else {
      // Shift Out: the line-drawing set's corner and lines (l, q), back to
      // ASCII for the title.
      EXPECT_NE(pane.find("\x0elqqq"), std::string::npos) << p->Where() << "\n" << pane;
      EXPECT_NE(pane.find("\x0f Quolan"), std::string::npos) << p->Where() << "\n" << pane;
    }
  }
  // Past the About screen and the pseudo-terminal's report, to the main
  // screen, then out with Alt-X.
  for (const auto& p : panes) {
    ASSERT_TRUE(WaitFor([&] {
      if (Shows(*p, "Press any key or wait for timeout")) p->tmux.SendKeys({"Space"});
      return Shows(*p, "ESC for menu") && !Shows(*p, "Press any key");
    })) << p->Where() << "\n" << p->tmux.Capture();
    p->tmux.SendKeys({"M-x"});
  }
  for (const auto& p : panes) {
    std::string shown;
    ASSERT_TRUE(p->tmux.WaitForText("EXIT=0", std::chrono::seconds(10), &shown)) << p->Where() << "\n" << shown;
    EXPECT_EQ(shown.find("ESC for menu"), std::string::npos) << p->Where() << ": the status line stayed\n" << shown;
    EXPECT_EQ(shown.find("Terminating"), std::string::npos) << p->Where() << "\n" << shown;
    if (p->terminal.alternate_screen) {
      EXPECT_EQ(shown.find("BEFORE-MARK"), 0u) << p->Where() << ": the shell's output is back\n" << shown;
    } else {
      // Cleared, and what was printed after the end starts at the top left:
      // the kept report, then the shell's line.
      EXPECT_EQ(shown.find("COM1 is the pseudo-terminal"), 0u) << p->Where() << "\n" << shown;
    }
    const std::string bytes = e2e::ReadFile(p->output);
    EXPECT_FALSE(bytes.empty()) << p->Where();
    if (!p->terminal.utf8) {
      std::size_t high = 0;
      for (char b : bytes) high += static_cast<unsigned char>(b) >= 0x80 ? 1 : 0;
      EXPECT_EQ(high, 0u) << p->Where() << ": bytes beyond ASCII written without a UTF-8 locale";
    }
  }
}

}  // namespace
}  // namespace app_test
