// The FakePc's interrupt line: a received byte reaches the handler in the
// vector of the port's IRQ only while IER bit 0, MCR OUT2, the 8259 mask and
// the interrupt flag all allow it, and waits in the UART until they do.
#include "platform/pc/fake_pc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace platform::pc {
namespace {

FakePc* the_pc = nullptr;
std::string got;
int depth = 0, max_depth = 0;

void Handler() {
  ++depth;
  if (depth > max_depth) max_depth = depth;
  the_pc->DisableInterrupts();
  got.push_back(static_cast<char>(the_pc->In(0x2F8)));
  the_pc->EnableInterrupts();  // must not let the next byte in before the return
  the_pc->Out(kPicCommand, kEndOfInterrupt);
  --depth;
}

struct Gate {
  const char* name;
  std::function<void(FakePc&)> close;
  std::function<void(FakePc&)> open;
};

TEST(FakePcTest, ReceiveWaitsUntilEveryGateIsOpen) {
  const Gate gates[] = {
      {"IER", [](FakePc& pc) { pc.Out(0x2F9, 0); }, [](FakePc& pc) { pc.Out(0x2F9, 1); }},
      {"OUT2", [](FakePc& pc) { pc.Out(0x2FC, 0x03); }, [](FakePc& pc) { pc.Out(0x2FC, 0x0B); }},
      {"mask", [](FakePc& pc) { pc.Out(kPicMask, 0xB8); }, [](FakePc& pc) { pc.Out(kPicMask, 0xB0); }},
      {"cli", [](FakePc& pc) { pc.DisableInterrupts(); }, [](FakePc& pc) { pc.EnableInterrupts(); }},
  };
  for (const Gate& g : gates) {
    SCOPED_TRACE(g.name);
    FakePc pc;
    the_pc = &pc;
    got.clear();
    max_depth = 0;
    pc.SetVector(0x0B, FarPointer{0x1000, 0x10, Handler});
    pc.Out(0x2F9, 1);
    pc.Out(0x2FC, 0x0B);
    pc.Out(kPicMask, 0xB0);
    g.close(pc);
    pc.Receive(std::string("abc"), 0x2F8);
    EXPECT_EQ(got, "");
    EXPECT_EQ(pc.In(0x2FD) & 0x01, 0x01) << "LSR shows a waiting byte";
    g.open(pc);
    EXPECT_EQ(got, "abc");
    EXPECT_EQ(max_depth, 1) << "handlers never nest";
    EXPECT_EQ(pc.EndOfInterrupts(), 3);
    EXPECT_EQ(pc.In(0x2FD), 0x60);
  }
}

TEST(FakePcTest, IrqOfEachPortAndDivisorLatch) {
  FakePc pc;
  the_pc = &pc;
  got.clear();
  // COM1's UART raises IRQ4: a handler on vector 0x0B must not see it.
  pc.SetVector(0x0B, FarPointer{0x1000, 0x10, Handler});
  pc.Out(0x3F9, 1);
  pc.Out(0x3FC, 0x08);
  pc.Out(kPicMask, 0x00);
  pc.Receive('x', 0x3F8);
  EXPECT_EQ(got, "");
  EXPECT_EQ(pc.In(0x3FA) & 0x01, 0) << "IIR shows the pending byte";

  pc.Out(0x3FB, 0x80);
  pc.Out(0x3F8, 0x17);
  pc.Out(0x3F9, 0x04);
  EXPECT_EQ(pc.Divisor(0x3F8), 0x0417);
  EXPECT_EQ(pc.In(0x3F8), 0x17);
  pc.Out(0x3FB, 0x03);
  EXPECT_EQ(pc.transmitted, "") << "latch writes are not transmitted";
  EXPECT_EQ(pc.Register(0x3F8, 1), 1) << "IER kept apart from the latch";
  pc.Out(0x3F8, 'T');
  EXPECT_EQ(pc.transmitted, "T");
  EXPECT_EQ(pc.In(0x3F8), 'x');
  EXPECT_EQ(pc.In(0x3FA) & 0x01, 1);
}

}  // namespace
}  // namespace platform::pc
