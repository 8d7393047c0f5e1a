// A session with real peers running directly on the pty, as users run them
// ((printf 'X T name\r'; exec rx name) <pty >pty): what a transfer that was
// refused, cut short or cancelled leaves on the line never joins the next
// command, written at once; a line written during start-up never runs
// without its start; YMODEM to rb and from sb carries the time and mode of
// block 0, and the end of the batch does not hold the server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/server_fixture.h"
#include "tests/support/pty_pair.h"

namespace server_test {
namespace {

using testsupport::TtyCommand;
constexpr int kPeerMs = 30000;

std::string PythonReceiver() {
  return (fs::path(std::getenv("QUOLAN_SOURCE_DIR")) / "tests" / "xymodem" / "xmodem_peer.py").string();
}

class SessionEndToEnd : public ServerEndToEnd {
 protected:
  // A receiver on the peer's end of the line, in the peer's directory.
  std::vector<std::string> Receiver(const std::string& kind, const std::string& name) {
    if (kind == "rx") return {"rx", "-q", "-c", name};
    return {"/usr/bin/python3", PythonReceiver(), name, "crc"};
  }
  // Writes the command, runs the receiver on the pty: its exit status.
  int Get(const std::string& command, const std::string& kind, const std::string& name) {
    line_->Write(command + "\r");
    TtyCommand peer(pair_->b(), Receiver(kind, name), peer_dir_);
    return peer.Wait(kPeerMs);
  }
};

TEST_F(SessionEndToEnd, WhatAFailedTransferLeavesNeverJoinsTheNextCommand) {
  const std::string notes = RandomData(5000, 3);
  Place("NOTES.TXT", notes);
  Place("BIG.BIN", RandomData(8 << 20, 4));
  for (const std::string kind : {"py", "rx"}) {
    SCOPED_TRACE(kind);
    // Refused: python3-xmodem prompts once more as it gives up, rx answers
    // the CANs with its own and backspaces; the next get follows at once.
    EXPECT_NE(Get("X T NOSUCH.BIN", kind, "NOSUCH.BIN"), 0);
    fs::remove(peer_dir_ + "/NOTES.TXT");
    EXPECT_EQ(Get("X T NOTES.TXT", kind, "NOTES.TXT"), 0) << quolan_->Screen();
    EXPECT_EQ(WithoutPadding(Received("NOTES.TXT")), notes);

    // Cut short: the receiver is killed mid-file, the next get follows at
    // once, while the server still waits for an answer to its block.
    line_->Write("X1C T BIG.BIN\r");
    {
      TtyCommand peer(pair_->b(), Receiver(kind, "BIG.BIN"), peer_dir_);
      ASSERT_TRUE(quolan_->ScreenShows("Packet ", Ms(10000))) << quolan_->Screen();
      peer.Kill();
    }
    // What the killed receiver left unread stays on the tty: rx drops it as
    // it starts, python3-xmodem would read it first; the client drops it.
    tcflush(line_->fd, TCIFLUSH);
    fs::remove(peer_dir_ + "/NOTES.TXT");
    EXPECT_EQ(Get("X T NOTES.TXT", kind, "NOTES.TXT"), 0) << quolan_->Screen();
    EXPECT_EQ(WithoutPadding(Received("NOTES.TXT")), notes);
  }
  EXPECT_EQ(quolan_->ExitStatus(), -1) << "still running";
}

TEST_F(SessionEndToEnd, ACancelledPutLeavesTheNextCommandWhole) {
  const std::string notes = RandomData(3000, 5);
  Place("NOTES.TXT", notes);
  std::ofstream(peer_dir_ + "/UP.BIN", std::ios::binary) << RandomData(8 << 20, 6);
  line_->Write("X1C R UP.BIN\r");
  {
    TtyCommand sender(pair_->b(), {"sx", "-q", "-k", "UP.BIN"}, peer_dir_);
    ASSERT_TRUE(quolan_->ScreenShows("Packet ", Ms(10000))) << quolan_->Screen();
    kill(sender.pid(), SIGINT);  // sx cancels: CANs and backspaces
    EXPECT_GE(sender.Wait(5000), 0);
  }
  EXPECT_EQ(Get("X T NOTES.TXT", "rx", "NOTES.TXT"), 0) << quolan_->Screen();
  EXPECT_EQ(WithoutPadding(Received("NOTES.TXT")), notes);
  EXPECT_FALSE(fs::exists(work_ + "/UP.BIN")) << "nothing of the cancelled file is kept";
}

TEST_F(SessionEndToEnd, YmodemCarriesTimeAndModeAndTheBatchEndDoesNotHoldTheServer) {
  // Quolan -> rb on the pty: rb keeps the names as sent (a header without a
  // mode made it lower-case them), the mode and the time.
  Place("ONE.DAT", RandomData(3000, 7));
  chmod((work_ + "/ONE.DAT").c_str(), 0640);
  const struct timespec stamp[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, (work_ + "/ONE.DAT").c_str(), stamp, 0);
  line_->Write("Y T ONE.DAT\r");
  {
    TtyCommand rb(pair_->b(), {"rb", "-q"}, peer_dir_);
    EXPECT_EQ(rb.Wait(kPeerMs), 0);
  }
  struct stat st {};
  ASSERT_EQ(stat((peer_dir_ + "/ONE.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // rb may lose its last ACK as it ends: the server still serves within one
  // answer time-out (10 s), not after ten of them.
  const auto start = std::chrono::steady_clock::now();
  line_->Write("H E\r");
  EXPECT_NE(line_->Read(Ms(12000), "\x04").find('\x04'), std::string::npos) << quolan_->Screen();
  EXPECT_LT(std::chrono::steady_clock::now() - start, Ms(11000));
  line_->Write("H O\r");

  // sb -> Quolan: the received files take the time of block 0.
  std::ofstream(peer_dir_ + "/TWO.DAT", std::ios::binary) << RandomData(2000, 8);
  const struct timespec older[2] = {{1500000000, 0}, {1500000000, 0}};
  utimensat(AT_FDCWD, (peer_dir_ + "/TWO.DAT").c_str(), older, 0);
  line_->Write("Y R\r");
  {
    TtyCommand sb(pair_->b(), {"sb", "-q", "TWO.DAT"}, peer_dir_);
    EXPECT_EQ(sb.Wait(kPeerMs), 0);
  }
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(work_ + "/TWO.DAT"); }, Ms(3000)));
  ASSERT_EQ(stat((work_ + "/TWO.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1500000000);
}

class StartUpRace : public ServerEndToEnd {
 protected:
  void SetUp() override { Prepare(); }
};

TEST_F(StartUpRace, ALineWrittenDuringStartUpNeverRunsWithoutItsStart) {
  // "X D L" during the About screen once lost its X and deleted L.
  Place("L", "keep me");
  quolan_ = std::make_unique<QuolanUnderTmux>(binary_, work_, pair_->a());
  ASSERT_TRUE(quolan_->ScreenShows("Press any key", Ms(10000))) << quolan_->Screen();
  line_->Write("X D L\r");
  std::this_thread::sleep_for(Ms(100));
  for (int i = 0; i < 4 && !quolan_->ScreenLoses("Press any key", Ms(500)); ++i) quolan_->Keys("Space");
  EXPECT_TRUE(quolan_->ScreenShows("Syntax Error: Incomplete Command Line!")) << quolan_->Screen();
  EXPECT_TRUE(fs::exists(work_ + "/L"));
  EXPECT_TRUE(quolan_->ScreenLoses("Incomplete Command Line"));
  EXPECT_TRUE(Answers()) << quolan_->Screen();
}

}  // namespace
}  // namespace server_test
