// What ends a wait of a transfer, on the real program under tmux in server
// mode over a socat pty pair: Esc and Ctrl-C while a peer does not answer,
// and the line pulled (socat killed) part-way through a get from rx, after
// which the line comes back and the next transfer goes through. The
// latencies themselves are measured by bench_wait_ends; the bounds here
// leave room for a loaded machine and tmux's own screen updates.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<Ms>(Clock::now() - t).count();
}

TEST_F(ServerEndToEnd, EscAndCtrlCEndAWaitForAPeerThatDoesNotAnswer) {
  Place("DATA.BIN", RandomData(3000, 40));
  struct Case {
    const char* command;
    const char* waiting;  // what the screen shows while the wait runs
    const char* key;
    const char* message;
    const char* status;   // the status line once it is over
  } cases[] = {
      // A get that no receiver answers: its send is blanked from the status
      // line when it fails, as every failed send is.
      {"X1C T DATA.BIN", "1K packets", "Escape", "Aborted by user", ""},
      {"X1C R UP.BIN", "Waiting for Sender", "C-c", "Canceled by user", "Canceled by user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    line_->Write(std::string(c.command) + "\r");
    ASSERT_TRUE(quolan_->ScreenShows(c.waiting)) << quolan_->Screen();
    std::this_thread::sleep_for(Ms(300));
    const auto pressed = Clock::now();
    quolan_->Keys(c.key);
    ASSERT_TRUE(quolan_->ScreenShows(c.message, Ms(5000))) << quolan_->Screen();
    EXPECT_LT(MsSince(pressed), 1000);
    // The window goes after 2 s; the server drops what the peer still
    // sends until the line has been quiet for 1 s, then serves again.
    std::this_thread::sleep_for(Ms(3300));
    const std::string screen = quolan_->Screen();
    const std::string messages = (Lines(screen).back() + std::string(39, ' ')).substr(0, 39);
    if (*c.status) {
      EXPECT_NE(messages.find(c.status), std::string::npos) << screen;
    } else {
      EXPECT_EQ(messages.find_first_not_of(' '), std::string::npos) << screen;
    }
    EXPECT_EQ(screen.find("Packet"), std::string::npos) << "no stale count: " << screen;
    line_->Drain();
    EXPECT_TRUE(Answers()) << quolan_->Screen();
  }
}

TEST_F(ServerEndToEnd, ALineThatGoesAwayEndsTheTransferAtOnceAndComesBack) {
  const std::string big = RandomData(4 << 20, 41);
  Place("BIG.BIN", big);
  const std::string part = peer_dir_ + "/BIG.BIN";
  line_->Write("X1C T BIG.BIN\r");
  std::this_thread::sleep_for(Ms(200));
  Clock::time_point pulled{};
  // socat is killed once rx has a quarter of the file: both ends hang up.
  line_->Run({"rx", "-q", "-c", "BIG.BIN"}, peer_dir_, Ms(30000), [&] {
    std::error_code ec;
    if (fs::file_size(part, ec) < big.size() / 4 || ec) return false;
    pair_->Kill();
    pulled = Clock::now();
    return true;
  });
  ASSERT_NE(pulled, Clock::time_point{}) << "rx never got a quarter of the file";
  ASSERT_TRUE(quolan_->ScreenShows("went away (hung up)", Ms(5000))) << quolan_->Screen();
  EXPECT_LT(MsSince(pulled), 2000);
  EXPECT_NE(quolan_->Screen().find("COM1: " + pair_->a() + " went away (hung up)"), std::string::npos)
      << quolan_->Screen();

  // The line back: a new socat on the same links, and a get goes through.
  pair_->Restart();
  line_ = std::make_unique<PeerLine>(pair_->b());
  ASSERT_TRUE(quolan_->ScreenShows("is back", Ms(5000))) << quolan_->Screen();
  Place("DATA.BIN", RandomData(3000, 42));
  ASSERT_EQ(Exchange("X1C T DATA.BIN", {"rx", "-q", "-c", "DATA.BIN"}), 0);
  EXPECT_EQ(WithoutPadding(Received("DATA.BIN")), RandomData(3000, 42));
}

}  // namespace
}  // namespace server_test
