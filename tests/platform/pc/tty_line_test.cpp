// What a pty cannot show of the line settings: the termios flags for every
// kind of line control register value, and the speed for each divisor.
#include "platform/pc/tty_line.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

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
