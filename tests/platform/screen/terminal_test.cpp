// The terminal face in a real terminal: the probe program runs in a tmux pane
// and the pane is read back with capture-pane. It checks that frames come out
// as box-drawing characters in their colours, that keys sent to the pane
// reach the program as BIOS pairs, that the mouse and a resize are seen, and
// that the terminal is put back at both ways out (the exit chain and a fatal
// signal), that a lone Esc ends a wait on the clock's keyboard source, and
// that a terminal that goes away ends the program.
//
// The checks wait on what the pane shows, up to 10 seconds each, so that a
// slow machine only makes them slower; a key that came wrong is reported and
// the count of keys is taken again from the probe, so that one fault does not
// turn every later key into a time-out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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
    tmux_->NewSession(100, 30, {"-e", "LANG=" + Locale(), "-e", "LC_ALL=", "sh"});
    SendKeys({"-l", "PS1='PROMPT$ '"});
    SendKeys({"Enter"});
    WaitFor([](const std::string& s) { return s.find("PROMPT$") != std::string::npos; }, "the prompt");
    // Keep tmux from clipping the window to a client's size: there is none.
    Tmux({"set-option", "-g", "window-size", "manual"});
    SendKeys({"-l", "stty -g > " + dir_ + "/before; " + std::string(SCREEN_PROBE_PATH) + "; echo EXIT=$?; stty -g > " +
                        dir_ + "/after"});
    SendKeys({"Enter"});
    WaitFor([](const std::string& s) { return s.find("keys show below") != std::string::npos; }, "the probe");
  }

  // The locale the probe runs in.
  virtual std::string Locale() const { return "C.UTF-8"; }

  void TearDown() override {
    tmux_.reset();
    if (!dir_.empty()) RunProgram({"rm", "-rf", dir_});
  }

  std::string Tmux(const std::vector<std::string>& args) { return tmux_->Tmux(args); }
  std::string Capture(bool escapes = false) { return tmux_->Capture(escapes); }
  std::string Display(const std::string& format) { return tmux_->Display(format); }

  // Sends keys to the pane; a send that tmux did not carry out is a failure
  // of its own, not a key the probe missed.
  void SendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    int status = -1;
    tmux_->Tmux(args, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "tmux send-keys " << keys.back() << " failed";
  }

  // The number of the last key the probe shows, 0 before the first.
  static int LastCount(const std::string& text) {
    size_t at = text.find("LAST #");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 6);
  }

  // Sends one key and checks the BIOS pair the probe shows for it. False
  // when the probe never counted the key: it reads no more keys, and every
  // later key would only wait out its time too.
  bool ExpectKey(const std::vector<std::string>& send, int ch, int scan) {
    SendKeys(send);
    ++count_;
    const std::string expected = "LAST #" + std::to_string(count_) + " KEY " + std::to_string(ch) + " " +
                                 std::to_string(scan) + ".";
    std::string text = WaitFor([&](const std::string& s) { return LastCount(s) >= count_; }, "key " + send.back());
    if (LastCount(text) < count_) return false;
    EXPECT_NE(text.find(expected), std::string::npos) << "sent " << send.back() << ", expected " << expected;
    count_ = LastCount(text);
    return true;
  }

  // Polls the pane until `ready` holds for its text, for at most 10 seconds.
  std::string WaitFor(const std::function<bool(const std::string&)>& ready, const std::string& what) {
    std::string text;
    if (!tmux_->WaitForPane(ready, std::chrono::seconds(10), &text)) {
      ADD_FAILURE() << "the pane never showed " << what << "; it shows:\n" << text << OtherReaders();
    }
    return text;
  }

  // Keys that never reach the pane's program may have been read by another
  // process that has the pane's terminal open (a program that reopened a
  // pseudo-terminal's name after its number was given to this pane): names
  // every process outside the pane's session that holds it.
  std::string OtherReaders() {
    const std::string tty = Display("#{pane_tty}");
    const std::string pane_pid = Display("#{pane_pid}");
    if (tty.empty()) return "";
    auto session_of = [](const std::string& pid) {
      std::ifstream in("/proc/" + pid + "/stat");
      std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      size_t close = stat.rfind(')');
      if (close == std::string::npos) return std::string();
      std::istringstream rest(stat.substr(close + 2));
      std::string state, ppid, pgrp, session;
      rest >> state >> ppid >> pgrp >> session;
      return session;
    };
    const std::string own_session = session_of(pane_pid);
    std::string found;
    for (const auto& proc : std::filesystem::directory_iterator("/proc")) {
      const std::string pid = proc.path().filename();
      if (pid.find_first_not_of("0123456789") != std::string::npos || session_of(pid) == own_session) continue;
      std::error_code ec;
      for (const auto& fd : std::filesystem::directory_iterator(proc.path() / "fd", ec)) {
        if (std::filesystem::read_symlink(fd.path(), ec) != tty) continue;
        std::ifstream cmd(proc.path() / "cmdline");
        std::string line((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
        for (char& c : line) c = c == '\0' ? ' ' : c;
        found += "\n  " + pid + " " + line.substr(0, 160);
        break;
      }
    }
    return found.empty() ? "" : "\nother processes have " + tty + " open:" + found;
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

// Without a UTF-8 locale: frames, arrows and triangles from the terminal's
// line-drawing set (tmux's own terminal has all of them; the capture shows
// their VT100 letters between Shift Out and Shift In), the tag mark as '*',
// and not one byte beyond ASCII on the terminal.
class TerminalWithoutUtf8Test : public TerminalTest {
 protected:
  std::string Locale() const override { return "C"; }
};

TEST_F(TerminalWithoutUtf8Test, DrawsWithTheLineDrawingSetAndAscii) {
  Tmux({"pipe-pane", "-O", "cat > '" + dir_ + "/drawn'"});
  SendKeys({"C-l"});  // a key makes the probe draw again, now recorded
  WaitForText("LAST #1 KEY 12");
  const std::string text = Capture();
  EXPECT_NE(text.find(" lqqqqq"), std::string::npos) << text;
  EXPECT_NE(text.find(" x PROBE -. +, * "), std::string::npos) << text;
  EXPECT_NE(text.find(" mqqqqq"), std::string::npos) << text;
  const std::string coloured = Capture(true);
  EXPECT_NE(coloured.find("\x0elqqqqq"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("PROBE \x0e-.\x0f \x0e+,\x0f * "), std::string::npos) << coloured;
  SendKeys({"q"});
  WaitForText("EXIT=0");
  const std::string drawn = ReadFile("drawn");
  EXPECT_FALSE(drawn.empty());
  for (char c : drawn) {
    ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "a byte beyond ASCII was written";
  }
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
    ASSERT_TRUE(ExpectKey(c.send, c.ch, c.scan)) << "the keys after " << c.send.back() << " were not sent";
  }
}

// A program may wait on the clock's keyboard source itself (a wait on the
// serial line that also listens for keys does). A lone Esc sends no byte
// after it, so something must end such a wait when the Esc falls due;
// otherwise the Esc, and the program with it, waits for the next key.
TEST_F(TerminalTest, ALoneEscEndsAWaitOnTheKeyboardSource) {
  ASSERT_TRUE(ExpectKey({"w"}, 'w', 17));
  WaitForText("waits on the clock");
  ASSERT_TRUE(ExpectKey({"Escape"}, 27, 1));
  ASSERT_TRUE(ExpectKey({"M-r"}, 0, 19));
  ASSERT_TRUE(ExpectKey({"Escape"}, 27, 1));
  ASSERT_TRUE(ExpectKey({"F1"}, 0, 59));
  ASSERT_TRUE(ExpectKey({"Escape"}, 27, 1));
}

TEST_F(TerminalTest, MouseWheelAndButtons) {
  ASSERT_NE(Capture().find("mouse: yes"), std::string::npos);
  // What a terminal sends for mouse events in the mode the probe asked for:
  // ESC [ M, the button plus 32, the column and row plus 32.
  const std::pair<const char*, const char*> events[] = {
      {"60", "MOUSE WHEELUP"}, {"61", "MOUSE WHEELDOWN"}, {"20", "MOUSE LEFTBUTTON"},
      {"22", "MOUSE RIGHTBUTTON"}};
  for (auto [button, shown] : events) {
    SendKeys({"-H", "1b", "5b", "4d", button, "25", "25"});
    SendKeys({"-H", "1b", "5b", "4d", "23", "25", "25"});  // the release
    WaitForText(shown);
  }
  // None of it came as a key.
  EXPECT_EQ(Capture().find("LAST #"), std::string::npos) << Capture();
}

TEST_F(TerminalTest, ASmallTerminalGetsARequestToEnlargeIt) {
  Tmux({"resize-window", "-x", "60", "-y", "20"});
  std::string text = WaitForText("Please enlarge the terminal");
  EXPECT_NE(text.find("at least 80 x 24"), std::string::npos);
  EXPECT_NE(text.find("60 x 20"), std::string::npos);
  EXPECT_NE(text.find("Alt-X ends Quolan, Ctrl-C at once."), std::string::npos);
  EXPECT_EQ(text.find("PROBE"), std::string::npos);
  // 80 x 24 shows the screen, folded: the box whole, no request.
  Tmux({"resize-window", "-x", "80", "-y", "24"});
  text = WaitForText("PROBE");
  EXPECT_EQ(text.find("enlarge"), std::string::npos);
  EXPECT_NE(text.find(" ╒═════"), std::string::npos);
  EXPECT_NE(text.find(" ╘═════"), std::string::npos);
  // Keys still come through after the resizes.
  SendKeys({"M-x"});
  WaitForText("LAST #1 KEY 0 45.");
}

TEST_F(TerminalTest, TheExitChainPutsTheTerminalBack) {
  SendKeys({"q"});
  ExpectTerminalPutBack("EXIT=0");
}

TEST_F(TerminalTest, AFatalSignalPutsTheTerminalBack) {
  SendKeys({"k"});
  ExpectTerminalPutBack("EXIT=143");  // ended as SIGTERM would end it
}

// The probe on a pty of its own, started and then cut off by closing the
// pty's far side. With `controlling`, the pty is the probe's controlling
// terminal, so the close also sends it SIGHUP, as closing a terminal window
// does; otherwise only its input reports the hang-up.
class ProbeOnPty {
 public:
  explicit ProbeOnPty(bool controlling) {
    struct winsize ws {};
    ws.ws_row = 30;
    ws.ws_col = 100;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (controlling) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
      }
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
  }

  ~ProbeOnPty() {
    if (master_ >= 0) close(master_);
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }

  // Reads what the probe draws until `needle` was drawn, for at most 10
  // seconds.
  bool WaitForOutput(const std::string& needle) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shown_.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      struct pollfd p {master_, POLLIN, 0};
      if (poll(&p, 1, 100) == 1) {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;
        shown_.append(buf, static_cast<size_t>(n));
      }
    }
    return shown_.find(needle) != std::string::npos;
  }

  void Send(const std::string& bytes) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    (void)n;
  }

  // Closes the far side; true when the probe then ended within 10 seconds,
  // with its wait status in `status`.
  bool HangUpAndWait(int& status) {
    close(master_);
    master_ = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended_ = done == pid_;
    return ended_;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string shown_;
};

bool EndedByHangUp(int status) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

// A terminal whose far side closes without a SIGHUP (the probe runs on a pty
// that is not its controlling terminal) must end the program, not leave it
// waking for ever on the dead input.
TEST(TerminalHangUpTest, AClosedTerminalEndsTheProgram) {
  ProbeOnPty probe(false);
  ASSERT_TRUE(probe.started());
  EXPECT_TRUE(probe.WaitForOutput("keys show below"));
  int status = 0;
  ASSERT_TRUE(probe.HangUpAndWait(status)) << "the probe went on running on a closed terminal";
  EXPECT_TRUE(EndedByHangUp(status)) << "status " << status;
}

// Closing the controlling terminal while the program waits for a key: the
// SIGHUP comes just as the wait wakes for the hang-up of its input, and the
// program must end by it, whatever the wait was doing at that moment. The
// two races are run several times over, in both ways of waiting.
TEST(TerminalHangUpTest, AHangUpWhileWaitingEndsTheProgram) {
  for (int round = 0; round < 16; ++round) {
    const bool on_clock = round % 2 == 1;
    SCOPED_TRACE(std::string("round ") + std::to_string(round) + (on_clock ? ", waiting on the clock" : ""));
    ProbeOnPty probe(true);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.WaitForOutput("keys show below"));
    if (on_clock) {
      probe.Send("w");
      ASSERT_TRUE(probe.WaitForOutput("waits on the clock"));
    }
    int status = 0;
    ASSERT_TRUE(probe.HangUpAndWait(status)) << "the probe hung instead of ending on the hang-up";
    EXPECT_TRUE(EndedByHangUp(status)) << "status " << status;
  }
}

}  // namespace
