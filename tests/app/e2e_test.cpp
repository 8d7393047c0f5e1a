// The real program on a real terminal (tmux) with a socat pty pair as COM1:
// the default summary on the status line, terminal mode both ways, and every
// way out (Alt-X, a signal in any state, a hang-up) putting the terminal and
// the serial device back.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/app/e2e_support.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using e2e::PtyPair;
using e2e::QuolanInTmux;
using e2e::WaitFor;

const std::string kDefaultSummary = "COM1 X   SL   9600 8 1 N  \"ESC for menu\"";

bool HaveTools() { return e2e::HaveCommands({"tmux", "socat"}); }

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "tmux and socat are needed";
    char tmpl[] = "/tmp/quolan_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    work = dir / "work";
    fs::create_directory(work);
    pty = std::make_unique<PtyPair>(dir);
    ASSERT_TRUE(pty->ok());
  }
  void TearDown() override {
    quolan.reset();
    pty.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }
  void Start(bool stderr_to_file = true) {
    const std::string env = "QUOLAN_COM1='" + pty->device().string() + "' PATH=/usr/bin:/bin";
    quolan = std::make_unique<QuolanInTmux>(dir, work, env, stderr_to_file);
  }
  // Waits for the first screen and leaves the About screen.
  void UpAndRunning() {
    ASSERT_TRUE(WaitFor([this] { return quolan->ScreenHas("Press any key or wait for timeout"); }))
        << quolan->Row(1) << quolan->Stderr();
    ASSERT_TRUE(quolan->PassWaitingWindows());
    ASSERT_TRUE(WaitFor([this] { return quolan->Row(25).find("ESC for menu") != std::string::npos; }))
        << quolan->Row(25) << quolan->Stderr();
  }
  void EndWithAltX() {
    quolan->Keys({"M-x"});
    ASSERT_TRUE(WaitFor([this] { return quolan->Exited(); })) << quolan->Row(17);
    EXPECT_EQ(quolan->ExitCode(), "0");
    std::string why;
    EXPECT_TRUE(quolan->TerminalPutBack(&why)) << why;
  }
  std::string DeviceSettings() const { return e2e::Run({"stty", "-F", pty->device().string(), "-g"}); }

  fs::path dir, work;
  std::unique_ptr<PtyPair> pty;
  std::unique_ptr<QuolanInTmux> quolan;
};

TEST_F(EndToEnd, ShowsTheDefaultSummaryAndEndsWithAltX) {
  e2e::Run({"sh", "-c", "echo old listing > '" + (work / "DIR.LST").string() + "'"});
  Start();
  UpAndRunning();
  EXPECT_EQ(quolan->Row(25).substr(39, 40), kDefaultSummary);
  EndWithAltX();
  EXPECT_FALSE(fs::exists(work / "DIR.LST"));
}

TEST_F(EndToEnd, TerminalModeShowsWhatArrivesAndSendsWhatIsTyped) {
  e2e::Run({"sh", "-c", "printf 'EMULATE TERMINAL\\n' > '" + (work / "QUOLAN.CFG").string() + "'"});
  Start();
  UpAndRunning();
  EXPECT_EQ(quolan->Row(25).substr(39, 40), "COM1 X   T    9600 8 1 N  \"ESC for menu\"");

  pty->Write("hello from the peer\r\nsecond line\n");
  ASSERT_TRUE(WaitFor([this] { return quolan->ScreenHas("second line"); }));
  EXPECT_TRUE(quolan->ScreenHas("hello from the peer"));

  quolan->Literal("typed text");
  quolan->Keys({"Enter"});
  EXPECT_EQ(pty->Read(11, 5.0), "typed text\n");
  EXPECT_TRUE(WaitFor([this] { return quolan->ScreenHas("typed text"); }));

  e2e::Run({"sh", "-c", "echo listing > '" + (work / "DIR.LST").string() + "'"});
  EndWithAltX();
  EXPECT_EQ(pty->Read(1, 0.2), "");  // Alt-X and nothing else reached the peer
  EXPECT_FALSE(fs::exists(work / "DIR.LST"));
}

TEST_F(EndToEnd, ASignalOrAHangUpStillPutsEverythingBack) {
  for (int sig : {SIGTERM, SIGHUP}) {
    const std::string device_before = DeviceSettings();
    Start();
    UpAndRunning();
    const pid_t pid = quolan->QuolanPid();
    ASSERT_GT(pid, 0);
    kill(pid, sig);
    ASSERT_TRUE(WaitFor([this] { return quolan->Exited(); })) << sig;
    EXPECT_EQ(quolan->ExitCode(), std::to_string(128 + sig));
    std::string why;
    EXPECT_TRUE(quolan->TerminalPutBack(&why)) << sig << " " << why;
    EXPECT_EQ(DeviceSettings(), device_before) << sig;
    quolan.reset();
    fs::remove(dir / "stty.after");
  }
}

// Wherever the program waits, a signal ends it within a second with
// everything put back: the menu, a dialog, the browser, a message that
// times out, the wait for a sender that does not come.
TEST_F(EndToEnd, ASignalInAnyStateEndsTheProgramWithinASecond) {
  fs::create_directory(work / "SUB");
  struct State {
    const char* name;
    std::vector<std::vector<std::string>> keys;  // send-keys calls in turn
    const char* shown;                           // what the state shows
    int sig;
  };
  const State states[] = {
      {"the menu", {{"Escape"}}, "Receive       Alt-R", SIGTERM},
      {"a dialog", {{"M-r"}}, "File Pathname Input Screen", SIGINT},
      {"the browser", {{"M-r"}, {"Enter"}}, "SUB", SIGHUP},
      {"a timed message", {{"Escape"}, {"B"}, {"C"}}, "Baud is set to 1200", SIGQUIT},
      {"the wait for a sender", {{"M-r"}, {"-l", "NEW.BIN"}, {"Enter"}}, "Waiting for Sender", SIGTERM},
  };
  for (const State& st : states) {
    SCOPED_TRACE(st.name);
    const std::string device_before = DeviceSettings();
    Start();
    UpAndRunning();
    for (const auto& k : st.keys) {
      quolan->Keys(k);
      poll(nullptr, 0, 100);
    }
    ASSERT_TRUE(WaitFor([&] { return quolan->ScreenHas(st.shown); }, 5.0)) << quolan->Row(25);
    const pid_t pid = quolan->QuolanPid();
    ASSERT_GT(pid, 0);
    const auto start = std::chrono::steady_clock::now();
    kill(pid, st.sig);
    ASSERT_TRUE(WaitFor([pid] { return kill(pid, 0) != 0; }, 5.0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_TRUE(WaitFor([this] { return quolan->Exited(); }));
    EXPECT_EQ(quolan->ExitCode(), std::to_string(128 + st.sig));
    std::string why;
    EXPECT_TRUE(quolan->TerminalPutBack(&why)) << why;
    EXPECT_EQ(DeviceSettings(), device_before);
    quolan.reset();
    fs::remove(dir / "stty.after");
  }
}

TEST_F(EndToEnd, AHangUpOfTheTerminalPutsTheSerialDeviceBack) {
  const std::string device_before = DeviceSettings();
  Start();
  UpAndRunning();
  const pid_t pid = quolan->QuolanPid();
  ASSERT_GT(pid, 0);
  quolan.reset();  // kills the tmux server: the terminal hangs up
  ASSERT_TRUE(WaitFor([pid] { return kill(pid, 0) != 0; }));
  EXPECT_EQ(DeviceSettings(), device_before);
}

TEST_F(EndToEnd, ARunTimeErrorPutsTheTerminalBackAndItsReportStaysReadable) {
  fs::create_directory(work / "QUOLAN.CFG");  // found, but cannot be read
  Start(/*stderr_to_file=*/false);
  ASSERT_TRUE(WaitFor([this] { return quolan->Exited(); }));
  EXPECT_EQ(quolan->ExitCode(), "5");
  std::string why;
  EXPECT_TRUE(quolan->TerminalPutBack(&why)) << why;
  // Written while the full screen was up, and still on the terminal after.
  EXPECT_TRUE(WaitFor([this] { return quolan->ScreenHas("Runtime error 5"); }, 2.0)) << quolan->Row(1);
}

}  // namespace
}  // namespace app_test
