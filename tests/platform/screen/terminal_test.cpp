// The terminal face in a real terminal: the probe program runs in a tmux pane
// and the pane is read back with capture-pane. It checks that frames come out
// as box-drawing characters in their colours, that keys sent to the pane
// reach the program as BIOS pairs, that the mouse and a resize are seen, and
// that the terminal is put back at both ways out (the exit chain and a fatal
// signal), and that a terminal that goes away ends the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tmux_session.h"

namespace {

using testsupport::HaveTmux;
using testsupport::RunProgram;

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    // A server of its own, with its socket in the test's directory so that
    // nothing is left behind.
    char dir[] = "/tmp/quolan-screen-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    tmux_ = std::make_unique<testsupport::TmuxSession>(dir_ + "/tmux.sock");
    tmux_->NewSession(100, 30, {"-e", "LANG=C.UTF-8", "-e", "LC_ALL=", "sh"});
    Tmux({"send-keys", "-l", "PS1='PROMPT$ '"});
    Tmux({"send-keys", "Enter"});
    WaitFor([](const std::string& s) { return s.find("PROMPT$") != std::string::npos; }, "the prompt");
    // Keep tmux from clipping the window to a client's size: there is none.
    Tmux({"set-option", "-g", "window-size", "manual"});
    Tmux({"send-keys", "-l",
          "stty -g > " + dir_ + "/before; " + std::string(SCREEN_PROBE_PATH) + "; echo EXIT=$?; stty -g > " +
              dir_ + "/after"});
    Tmux({"send-keys", "Enter"});
    WaitFor([](const std::string& s) { return s.find("keys show below") != std::string::npos; }, "the probe");
  }

  void TearDown() override {
    tmux_.reset();
    if (!dir_.empty()) RunProgram({"rm", "-rf", dir_});
  }

  std::string Tmux(const std::vector<std::string>& args) { return tmux_->Tmux(args); }
  std::string Capture(bool escapes = false) { return tmux_->Capture(escapes); }
  std::string Display(const std::string& format) { return tmux_->Display(format); }

  // Polls the pane until `ready` holds for its text, for at most 10 seconds.
  std::string WaitFor(const std::function<bool(const std::string&)>& ready, const std::string& what) {
    std::string text;
    if (!tmux_->WaitForPane(ready, std::chrono::seconds(10), &text)) {
      ADD_FAILURE() << "the pane never showed " << what << "; it shows:\n" << text;
    }
    return text;
  }

  std::string WaitForText(const std::string& needle) {
    return WaitFor([&](const std::string& s) { return s.find(needle) != std::string::npos; }, "'" + needle + "'");
  }

  std::string ReadFile(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // The checks that the terminal is as it was before the probe started.
  void ExpectTerminalPutBack(const std::string& exit_line) {
    std::string text = WaitForText(exit_line);
    WaitFor([](const std::string& s) { return s.rfind("PROMPT$") > s.find("EXIT="); }, "the prompt again");
    EXPECT_EQ(text.find("PROBE"), std::string::npos) << "the probe's screen is still shown";
    EXPECT_EQ(Display("#{alternate_on}"), "0") << "the alternate screen was not left";
    EXPECT_EQ(Display("#{cursor_flag}"), "1") << "the cursor was left hidden";
    EXPECT_EQ(Display("#{mouse_any_flag}#{mouse_standard_flag}#{mouse_button_flag}"), "000")
        << "mouse reporting was left on";
    EXPECT_EQ(Display("#{keypad_cursor_flag}"), "0") << "the cursor keys were left in application mode";
    WaitFor([&](const std::string&) { return !ReadFile("after").empty(); }, "the tty settings written");
    EXPECT_FALSE(ReadFile("before").empty());
    EXPECT_EQ(ReadFile("after"), ReadFile("before")) << "the tty settings were not restored";
  }

  std::unique_ptr<testsupport::TmuxSession> tmux_;
  std::string dir_;
  int count_ = 0;
};

TEST_F(TerminalTest, DrawsFramesAndGlyphsInTheirColours) {
  std::string text = Capture();
  EXPECT_NE(text.find(" ╒═════"), std::string::npos) << text;
  EXPECT_NE(text.find("═╕"), std::string::npos) << text;
  EXPECT_NE(text.find(" │ PROBE ↑↓ ►◄ √ "), std::string::npos) << text;
  EXPECT_NE(text.find(" ╘═════"), std::string::npos) << text;
  // Yellow (bright) on blue.
  std::string coloured = Capture(true);
  EXPECT_NE(coloured.find("\x1b[93m\x1b[44m╒"), std::string::npos) << coloured;
  EXPECT_EQ(Display("#{cursor_x},#{cursor_y}"), "0,23");
}

TEST_F(TerminalTest, KeysArriveAsBiosPairs) {
  struct Case {
    std::vector<std::string> send;  // arguments of send-keys
    int ch, scan;
  };
  const Case cases[] = {
      {{"M-x"}, 0, 45},     {{"F10"}, 0, 68},   {{"Up"}, 0, 72},      {{"Escape"}, 27, 1},
      {{"M-r"}, 0, 19},     {{"F1"}, 0, 59},    {{"F12"}, 0, 134},    {{"Home"}, 0, 71},
      {{"End"}, 0, 79},     {{"PPage"}, 0, 73}, {{"NPage"}, 0, 81},   {{"IC"}, 0, 82},
      {{"DC"}, 0, 83},      {{"Left"}, 0, 75},  {{"Right"}, 0, 77},   {{"Down"}, 0, 80},
      {{"C-Left"}, 0, 115}, {{"C-Up"}, 0, 141}, {{"BTab"}, 0, 15},    {{"BSpace"}, 8, 14},
      {{"Enter"}, 13, 28},  {{"Tab"}, 9, 15},   {{"M-1"}, 0, 120},    {{"a"}, 'a', 30},
      {{"C-c"}, 3, 46},     {{"-l", "é"}, 130, 0}, {{"M-g"}, 0, 34},  {{"Escape"}, 27, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), c.send.begin(), c.send.end());
    Tmux(args);
    ++count_;
    std::string expected = "LAST #" + std::to_string(count_) + " KEY " + std::to_string(c.ch) + " " +
                           std::to_string(c.scan) + ".";
    std::string text = WaitFor(
        [&](const std::string& s) { return s.find("LAST #" + std::to_string(count_) + " ") != std::string::npos; },
        "key " + c.send.back());
    EXPECT_NE(text.find(expected), std::string::npos) << "sent " << c.send.back() << ", expected " << expected;
  }
}

TEST_F(TerminalTest, MouseWheelAndButtons) {
  ASSERT_NE(Capture().find("mouse: yes"), std::string::npos);
  // What a terminal sends for mouse events in the mode the probe asked for:
  // ESC [ M, the button plus 32, the column and row plus 32.
  const std::pair<const char*, const char*> events[] = {
      {"60", "MOUSE WHEELUP"}, {"61", "MOUSE WHEELDOWN"}, {"20", "MOUSE LEFTBUTTON"},
      {"22", "MOUSE RIGHTBUTTON"}};
  for (auto [button, shown] : events) {
    Tmux({"send-keys", "-H", "1b", "5b", "4d", button, "25", "25"});
    Tmux({"send-keys", "-H", "1b", "5b", "4d", "23", "25", "25"});  // the release
    WaitForText(shown);
  }
  // None of it came as a key.
  EXPECT_EQ(Capture().find("LAST #"), std::string::npos) << Capture();
}

TEST_F(TerminalTest, ASmallTerminalGetsARequestToEnlargeIt) {
  Tmux({"resize-window", "-x", "60", "-y", "20"});
  std::string text = WaitForText("Please enlarge the terminal");
  EXPECT_NE(text.find("at least 80 x 25"), std::string::npos);
  EXPECT_NE(text.find("60 x 20"), std::string::npos);
  EXPECT_EQ(text.find("PROBE"), std::string::npos);
  Tmux({"resize-window", "-x", "80", "-y", "25"});
  text = WaitForText("PROBE");
  EXPECT_EQ(text.find("enlarge"), std::string::npos);
  EXPECT_NE(text.find(" ╒═════"), std::string::npos);
  // Keys still come through after the resizes.
  Tmux({"send-keys", "M-x"});
  WaitForText("LAST #1 KEY 0 45.");
}

TEST_F(TerminalTest, TheExitChainPutsTheTerminalBack) {
  Tmux({"send-keys", "q"});
  ExpectTerminalPutBack("EXIT=0");
}

TEST_F(TerminalTest, AFatalSignalPutsTheTerminalBack) {
  Tmux({"send-keys", "k"});
  ExpectTerminalPutBack("EXIT=143");  // ended as SIGTERM would end it
}

// A terminal whose far side closes without a SIGHUP (the probe runs on a pty
// that is not its controlling terminal) must end the program, not leave it
// waking for ever on the dead input.
TEST(TerminalHangUpTest, AClosedTerminalEndsTheProgram) {
  int master = -1, slave = -1;
  struct winsize ws {};
  ws.ws_row = 30;
  ws.ws_col = 100;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    execl(SCREEN_PROBE_PATH, SCREEN_PROBE_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  // Read what it draws until the screen is up.
  std::string shown;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (shown.find("keys show below") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    struct pollfd p {master, POLLIN, 0};
    if (poll(&p, 1, 100) == 1) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      shown.append(buf, static_cast<size_t>(n));
    }
  }
  EXPECT_NE(shown.find("keys show below"), std::string::npos);
  close(master);
  int status = 0;
  pid_t done = 0;
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the probe went on running on a closed terminal";
  }
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) ||
              (WIFEXITED(status) && WEXITSTATUS(status) != 0))
      << "status " << status;
}

}  // namespace
