// The real program on terminals of the sizes people have (tmux): 80 x 24
// shows the status line and the menu; a smaller one shows the request to
// enlarge it while the server goes on (its last message shown), and Ctrl-C
// ends the program there as an interrupt does; and a storm of resizes
// during a 1 MiB transfer loses nothing and leaves the screen right.
// And how it ends: a wrong option with status 2 and its usage printed on
// the terminal, and a line whose peer closed and reopened it again and
// again as one line among what is printed at the end, with the count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench/peer_process.h"
#include "tests/app/e2e_support.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using e2e::QuolanInTmux;
using e2e::WaitFor;

const std::string kSummary = "COM1 X   SL   9600 8 1 N  \"ESC for menu\"";

class TerminalSizeEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveCommands({"tmux", "socat", "sb"})) GTEST_SKIP() << "tmux, socat and lrzsz are needed";
    char tmpl[] = "/tmp/quolan_size_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    work = dir / "work";
    fs::create_directory(work);
  }
  void TearDown() override {
    quolan.reset();
    relay.reset();
    pty.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }
  void Start(const fs::path& device, int columns = 80, int rows = 24, const std::string& args = "") {
    const std::string env = "QUOLAN_COM1='" + device.string() + "' PATH=/usr/bin:/bin";
    quolan = std::make_unique<QuolanInTmux>(dir, work, env, true, columns, rows, args);
  }
  // Leaves the About screen; the main screen's status line is then the
  // terminal's last row.
  void UpAndRunning(int last_row) {
    ASSERT_TRUE(WaitFor([this] { return quolan->ScreenHas("Press any key or wait for timeout"); }))
        << quolan->Row(1) << quolan->Stderr();
    ASSERT_TRUE(quolan->PassWaitingWindows());
    ASSERT_TRUE(WaitFor([&] { return quolan->Row(last_row).find("ESC for menu") != std::string::npos; }))
        << Shown();
  }
  std::string Shown() const {
    std::string text;
    for (const std::string& row : quolan->Screen()) text += row + "\n";
    return text;
  }
  std::string Bin() const { return std::string(std::getenv("QUOLAN_BINARY_DIR")); }

  fs::path dir, work;
  std::unique_ptr<e2e::PtyPair> pty;
  std::unique_ptr<peer::Relay> relay;
  std::unique_ptr<QuolanInTmux> quolan;
};

TEST_F(TerminalSizeEndToEnd, At80x24TheMenuShowsAndASmallerTerminalKeepsServing) {
  pty = std::make_unique<e2e::PtyPair>(dir);
  ASSERT_TRUE(pty->ok());
  Start(pty->device(), 80, 24);
  UpAndRunning(24);
  EXPECT_EQ(quolan->Row(24).substr(39, 40), kSummary);
  quolan->Keys({"Escape"});
  ASSERT_TRUE(WaitFor([this] { return quolan->ScreenHas("About Quolan  Alt-A"); })) << Shown();
  EXPECT_NE(quolan->Row(1).find("File    Com    Method"), std::string::npos) << Shown();
  EXPECT_NE(quolan->Row(12).find("╚═════"), std::string::npos) << Shown();
  EXPECT_EQ(quolan->Row(24).substr(39, 40), kSummary);
  quolan->Keys({"Escape"});
  ASSERT_TRUE(WaitFor([this] { return !quolan->ScreenHas("About Quolan  Alt-A"); }));

  quolan->Resize(60, 20);
  ASSERT_TRUE(WaitFor([this] { return quolan->ScreenHas("(it is 60 x 20)"); })) << Shown();
  EXPECT_TRUE(quolan->ScreenHas("Quolan goes on serving the line."));
  EXPECT_TRUE(quolan->ScreenHas("Alt-X ends Quolan, Ctrl-C at once."));
  // The server goes on behind it, and what it says shows: a file fetched
  // as the README fetches one.
  fs::create_directory(dir / "got");
  { std::ofstream(work / "notes.txt") << "notes for the calculator\n"; }
  int status = -1;
  e2e::Run({"sh", "-c",
            "cd '" + (dir / "got").string() + "' && (printf 'X T notes.txt\\n'; exec rx -X notes.txt) < '" +
                (dir / "peer").string() + "' > '" + (dir / "peer").string() + "'"},
           &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(e2e::WithoutPadding(e2e::ReadFile(dir / "got" / "notes.txt")), "notes for the calculator\n");
  ASSERT_TRUE(WaitFor([this] { return quolan->ScreenHas("Transfer completed"); })) << Shown();
  EXPECT_TRUE(quolan->ScreenHas("Its last message:"));

  quolan->Keys({"C-c"});
  ASSERT_TRUE(WaitFor([this] { return quolan->Exited(); })) << Shown();
  EXPECT_EQ(quolan->ExitCode(), "130") << "ended as an interrupt ends a program";
  std::string why;
  EXPECT_TRUE(quolan->TerminalPutBack(&why)) << why;
}

// 50 resizes between 60 x 20 and 120 x 40 in 5 s while a 1 MiB YMODEM file
// comes in at 200 kB/s: the file arrives whole, and at the end the screen is
// the main screen at the size it was left at.
TEST_F(TerminalSizeEndToEnd, AResizeStormDuringATransferLosesNothing) {
  const fs::path source = dir / "from";
  fs::create_directory(source);
  const std::string data = e2e::Data(1 << 20, 22);
  { std::ofstream(source / "STORM.BIN", std::ios::binary) << data; }
  const fs::path com1 = dir / "com1";
  relay = std::make_unique<peer::Relay>(
      Bin() + "/bench/bench_line_relay",
      std::vector<std::string>{"--wait-go", "--baud", "2000000", "pty:" + com1.string(),
                               "exec:cd " + peer::Quote(source.string()) +
                                   " && printf 'Y R\\n' && sleep 0.5 && exec sb -q STORM.BIN 2>/dev/null"});
  Start(com1, 80, 24);
  UpAndRunning(24);
  relay->Go();
  ASSERT_TRUE(WaitFor([this] { return quolan->ScreenHas("STORM.BIN"); }, 10.0)) << Shown();
  const struct {
    int columns, rows;
  } sizes[] = {{60, 20}, {120, 40}, {80, 24}, {100, 30}, {79, 24}, {80, 25}};
  for (int i = 0; i < 50; ++i) {
    quolan->Resize(sizes[i % 6].columns, sizes[i % 6].rows);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  quolan->Resize(80, 24);
  ASSERT_TRUE(relay->Wait(30000)) << "the transfer never ended";
  ASSERT_EQ(relay->statuses.size(), 1u);
  EXPECT_EQ(relay->statuses[0], 0) << "sb reported a failure";
  EXPECT_TRUE(e2e::ReadFile(work / "STORM.BIN") == data) << "the file differs";
  // The relay closed the line as it ended: the status line says so.
  ASSERT_TRUE(WaitFor([this] { return quolan->Row(24).substr(39, 40) == "COM1 Y C SL   9600 8 1 N  \"ESC for menu\""; }))
      << Shown();
  EXPECT_FALSE(quolan->ScreenHas("enlarge")) << Shown();
  for (int row = 19; row <= 23; ++row) EXPECT_EQ(quolan->Row(row), std::string(80, ' ')) << row << "\n" << Shown();
  EXPECT_EQ(quolan->Screen().size(), 25u) << "24 rows and the one before the first";
}

// How the program ends: the same terminal and line.
class ExitEndToEnd : public TerminalSizeEndToEnd {};

TEST_F(ExitEndToEnd, AWrongOptionEndsWithStatusTwoAndTheUsage) {
  Start("/dev/null", 80, 24, "X");
  ASSERT_TRUE(WaitFor([this] { return quolan->Exited(); }));
  EXPECT_EQ(quolan->ExitCode(), "2");
  EXPECT_NE(quolan->Stderr().find("USAGE: \"QUOLAN [option] ... \""), std::string::npos) << quolan->Stderr();
}

TEST_F(ExitEndToEnd, ALineClosedAndReopenedIsOneLineAtTheEnd) {
  Start("pty");
  ASSERT_TRUE(WaitFor([this] { return quolan->ScreenHas("Press any key or wait for timeout"); }));
  quolan->Keys({"Space"});  // the About screen; the report of the new pty follows
  std::string pts;
  ASSERT_TRUE(WaitFor([&] {
    std::smatch m;
    for (const std::string& row : quolan->Screen()) {
      if (std::regex_search(row, m, std::regex("/dev/pts/[0-9]+"))) pts = m.str();
    }
    return !pts.empty() && quolan->ScreenHas("Press any key or wait for timeout");
  })) << quolan->Stderr();
  ASSERT_TRUE(quolan->PassWaitingWindows());
  ASSERT_TRUE(WaitFor([this] { return quolan->Row(24).find("ESC for menu") != std::string::npos; }));
  // The peer opens its end and closes it, five times, and opens it once
  // more; each close and each reopen shows on the status line as it comes.
  int fd = -1;
  for (int i = 0; i <= 5; ++i) {
    fd = open(pts.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << pts;
    if (i > 0) {
      ASSERT_TRUE(WaitFor([this] { return quolan->Row(24).find("a program opened") != std::string::npos; }));
    }
    if (i == 5) break;
    close(fd);
    ASSERT_TRUE(WaitFor([this] { return quolan->Row(24).find("the peer closed") != std::string::npos; }));
  }
  quolan->Keys({"M-x"});
  ASSERT_TRUE(WaitFor([this] { return quolan->Exited(); }));
  close(fd);
  EXPECT_EQ(quolan->ExitCode(), "0");
  EXPECT_EQ(quolan->Stderr(), "COM1 is the pseudo-terminal " + pts + "\nCOM1: the peer closed and reopened " + pts +
                                  " 5 times\n");
}

}  // namespace
}  // namespace app_test
