// What a pty cannot show of the line settings: the termios flags for every
// kind of line control register value, and the speed for each divisor.
#include "platform/pc/tty_line.h"

#include <gtest/gtest.h>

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
