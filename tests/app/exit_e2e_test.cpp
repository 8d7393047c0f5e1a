// How the real program ends (tmux, a real terminal): a wrong option ends it
// with status 2 and its usage printed on the terminal, and a line whose peer
// closed and reopened it again and again is one line among what is printed
// at the end, with the count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <string>

#include "tests/app/e2e_support.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using e2e::QuolanInTmux;
using e2e::WaitFor;

class ExitEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveCommands({"tmux", "socat"})) GTEST_SKIP() << "tmux and socat are needed";
    char tmpl[] = "/tmp/quolan_exit_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    work = dir / "work";
    fs::create_directory(work);
  }
  void TearDown() override {
    quolan.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }
  void Start(const std::string& device, const std::string& args = "") {
    quolan = std::make_unique<QuolanInTmux>(dir, work, "QUOLAN_COM1='" + device + "' PATH=/usr/bin:/bin", true, 80,
                                            24, args);
  }
  fs::path dir, work;
  std::unique_ptr<QuolanInTmux> quolan;
};

TEST_F(ExitEndToEnd, AWrongOptionEndsWithStatusTwoAndTheUsage) {
  Start("/dev/null", "X");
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
