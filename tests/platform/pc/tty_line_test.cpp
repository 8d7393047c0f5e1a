// What a pty cannot show of the line settings: the termios flags for every
// kind of line control register value, and the speed for each divisor; a
// device that is opened again only through a new link; and a write that
// waits for room: a signal does not cut it short, an ending one does.
#include "platform/pc/tty_line.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/dos/exit.h"
#include "platform/dos/signals.h"

namespace platform::pc {
namespace {

struct FlagCase {
  uint8_t lcr;
  tcflag_t flags;  // of CSIZE, PARENB, PARODD, CMSPAR, CSTOPB
};

TEST(TtyLineTest, LineControlToTermiosFlags) {
  const FlagCase cases[] = {
      {0x03, CS8},                              // 8N1
      {0x1A, CS7 | PARENB},                     // 7E1
      {0x0E, CS7 | PARENB | PARODD | CSTOPB},   // 7O2
      {0x2A, CS7 | PARENB | PARODD | CMSPAR},   // 7M1
      {0x3A, CS7 | PARENB | CMSPAR},            // 7S1
      {0x04, CS5 | CSTOPB},                     // 5N2
      {0x01, CS6},                              // 6N1
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(int{c.lcr});
    termios t{};
    t.c_cflag = CS8 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;  // all to be replaced
    LineFlags(c.lcr, t);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.flags);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | CRTSCTS), static_cast<tcflag_t>(CLOCAL | CREAD));
  }
}

TEST(TtyLineTest, DivisorToNearestStandardSpeed) {
  const std::pair<uint16_t, int> cases[] = {{1047, 110}, {768, 150}, {384, 300}, {96, 1200}, {12, 9600},
                                            {3, 38400},  {2, 57600}, {1, 115200}, {0, 115200}, {5, 19200}};
  for (const auto& [divisor, rate] : cases) {
    int got = 0;
    SpeedForDivisor(divisor, &got);
    EXPECT_EQ(got, rate) << divisor;
  }
  EXPECT_EQ(SpeedForDivisor(12), B9600);
}

// A pty in raw mode that nobody reads yet: a write of more than it holds
// waits for room.
class FullPty : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    std::string reason;
    ASSERT_TRUE(line_.OpenDevice(name, reason)) << reason;
  }
  void TearDown() override {
    line_.Close();
    close(slave_);
    close(master_);
  }
  // Reads from the far side until `n` bytes came or a second passed without any.
  std::size_t Drain(std::size_t n) {
    std::size_t got = 0;
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    while (got < n && poll(&p, 1, 1000) > 0) {
      const ssize_t r = read(master_, buf, sizeof buf);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    return got;
  }

  int master_ = -1, slave_ = -1;
  TtyLine line_;
  const std::string data_ = std::string(64 * 1024, 'q');
};

void NoOp(int) {}

TEST_F(FullPty, ASignalDuringTheWaitForRoomIsNoStall) {
  struct sigaction sa {}, old {};
  sa.sa_handler = NoOp;  // no SA_RESTART: the wait sees EINTR, as with a resize of the terminal
  sigemptyset(&sa.sa_mask);
  sigaction(SIGUSR1, &sa, &old);
  const pthread_t writer = pthread_self();
  std::size_t received = 0;
  std::thread reader([&] {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pthread_kill(writer, SIGUSR1);
    }
    received = Drain(data_.size());
  });
  const TtyLine::Written w = line_.Write(reinterpret_cast<const uint8_t*>(data_.data()), data_.size());
  reader.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(w, TtyLine::Written::kOk);
  EXPECT_EQ(received, data_.size());
}

TEST_F(FullPty, AnEndingSignalEndsTheWaitForRoomAtOnce) {
  platform::dos::InstallFatalSignalHandlers();
  platform::dos::SetHaltHandler(platform::dos::ThrowHaltCalled);
  const pthread_t writer = pthread_self();
  std::thread other([writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(writer, SIGTERM);
  });
  const auto start = std::chrono::steady_clock::now();
  const TtyLine::Written w = line_.Write(reinterpret_cast<const uint8_t*>(data_.data()), data_.size());
  const auto took = std::chrono::steady_clock::now() - start;
  other.join();
  EXPECT_EQ(w, TtyLine::Written::kDropped);
  EXPECT_LT(took, std::chrono::milliseconds(kWriteBoundMs / 2));  // not the whole bound
  EXPECT_THROW(platform::dos::EndIfSignalled(), platform::dos::HaltCalled);  // and the end is still due
  platform::dos::SetHaltHandler(nullptr);
  platform::dos::RestoreSignalActions();
}

}  // namespace
}  // namespace platform::pc

// A pty's number goes to the next terminal that opens one: a line whose
// device went away is opened again only through a link made anew since
// (a peer that came back), never through the stale link or the bare path,
// which may now name somebody else's terminal.
TEST(TtyLineTest, AGoneDeviceIsReopenedOnlyThroughANewLink) {
  char dir_template[] = "/tmp/quolan_ttyline_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string link = dir + "/com1";
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  ASSERT_EQ(symlink(name, link.c_str()), 0);

  platform::pc::TtyLine line;
  std::string reason;
  ASSERT_TRUE(line.OpenDevice(link, reason)) << reason;
  line.MarkGone();
  EXPECT_FALSE(line.Reopen()) << "the stale link was followed";

  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink(name, link.c_str()), 0);
  EXPECT_TRUE(line.Reopen()) << "a link made anew is the peer coming back";
  line.Close();

  platform::pc::TtyLine bare;
  ASSERT_TRUE(bare.OpenDevice(name, reason)) << reason;
  bare.MarkGone();
  EXPECT_FALSE(bare.Reopen()) << "a bare pty path was opened again";
  bare.Close();

  close(slave);
  close(master);
  unlink(link.c_str());
  rmdir(dir.c_str());
}
