// The UART driver against the FakePc: the port table, the line settings,
// the exact register sequences of opening and closing, RxRing, the vector
// slots, the serial mouse's UART and the exit hooks.
#include "serial/serial_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serial_fixture.h"

namespace serial {
namespace {

using platform::pc::FakePc;
using platform::pc::FarPointer;
using Access = FakePc::Access;

// Drives the UART driver against a simulated PC and checks the registers, interrupt vectors and
// received or sent bytes that result. Tests run Start, which sets up the vector table and then the
// driver, and usually Open before they feed bytes with pc.Receive. The simulated PC logs port
// accesses in order, so a test calls ClearLog after the set-up and compares the rest with entries
// built by W and R. The driver, the current machine and app::settings are shared state, which is
// why closing a port also shows in settings.PortIndex.
Access W(uint16_t port, uint8_t value) { return Access{true, port, value}; }
// For a read, the value is what the simulated register returned, so an expected sequence fixes the
// UART's answers as well as the order.
Access R(uint16_t port, uint8_t value) { return Access{false, port, value}; }

// ---- port table -----------------------------------------------------------

struct PortCase {
  uint8_t port;
  uint16_t biosWord;  // what the BIOS word of that port says
  uint8_t vector;
  // A cleared bit lets an interrupt through: 0xB8 & 0xEF = 0xA8 opens IRQ4, which arrives at
  // vector 0x0C, and 0xB8 & 0xF7 = 0xB0 opens IRQ3 at vector 0x0B.
  uint8_t maskAfter;  // 0xB8 ANDed with the port's mask
};

TEST_F(SerialTest, OpenPortTakesBaseFromTheBiosWordAndVectorAndMaskFromTheTable) {
  // The BIOS words point at UARTs other than the classic ones, so a driver
  // that hard-codes the addresses programs the wrong UART.
  const PortCase cases[] = {
      {0, 0x2E8, 0x0C, 0xA8},
      {1, 0x3E8, 0x0B, 0xB0},
      {2, 0x2F8, 0x0C, 0xA8},
      {3, 0x3F8, 0x0B, 0xB0},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.port);
    pc.SetBiosComBase(c.port, c.biosWord);
    Start();
    Open(c.port);
    EXPECT_TRUE(PortIsOpen());
    // Open's default baud code 7 means divisor 12, 115200 / 12 = 9600 baud. The registers after it
    // hold 8 data bits without parity, then DTR, RTS and OUT2, then the receive interrupt.
    EXPECT_EQ(pc.Divisor(c.biosWord), 12);
    EXPECT_EQ(pc.Register(c.biosWord, 3), 0x03);
    EXPECT_EQ(pc.Register(c.biosWord, 4), 0x0B);
    EXPECT_EQ(pc.Register(c.biosWord, 1), 0x01);
    EXPECT_EQ(pc.PicMask(), c.maskAfter);
    const FarPointer v = pc.GetVector(c.vector);
    EXPECT_NE(v.segment, platform::pc::kBiosSegment);
    EXPECT_EQ(v.code, &ReceiveInterrupt);
    EXPECT_TRUE(pc.InterruptsEnabled());
    // ClosePort writes kNoPort back through its argument, so it gets a copy and not the constant
    // case.
    uint8_t index = c.port;
    ClosePort(index);
    EXPECT_EQ(pc.GetVector(c.vector).segment, platform::pc::kBiosSegment);
    // A new FakePc supplies the default base, so the next case starts with only its own port
    // moved.
    pc.SetBiosComBase(c.port, FakePc().BiosComBase(c.port));
  }
}

TEST_F(SerialTest, PortWithoutBiosBaseStaysClosedAndProgramsNothing) {
  pc.SetBiosComBase(1, 0);
  Start();
  pc.ClearLog();
  Open(1);
  EXPECT_FALSE(PortIsOpen());
  // An empty log shows that neither a UART nor the interrupt mask was touched. The later ClosePort
  // finds no open port and therefore leaves the index at 1.
  EXPECT_TRUE(pc.log.empty());
  SendByte('x');
  EXPECT_EQ(pc.transmitted, "");
  uint8_t index = 1;
  ClosePort(index);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(pc.GetVector(0x0B).segment, platform::pc::kBiosSegment);
}

// The line control byte is put together from three codes: length in bits 0 and 1, stop in bit 2,
// parity in bits 3 to 5. Odd parity with length 2 and stop 1 gives 0x08 + 0x02 + 0x04 = 0x0E.
struct LineCase {
  uint8_t parity, length, stop;
  uint8_t lcr;
};

TEST_F(SerialTest, LineControlFromParityLengthAndStopCodes) {
  const LineCase cases[] = {
      {app::kParityNone, 3, 0, 0x03},  {app::kParityEven, 2, 0, 0x1A}, {app::kParityOdd, 2, 1, 0x0E},
      {app::kParityMark, 2, 0, 0x2A},  {app::kParitySpace, 2, 0, 0x3A}, {app::kParityNone, 0, 1, 0x04},
      {app::kParityEven, 1, 1, 0x1D},
  };
  Start();
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.parity} << "/" << int{c.length} << "/" << int{c.stop});
    Open(0, 7, c.parity, c.length, c.stop);
    EXPECT_EQ(pc.Register(0x3F8, 3), c.lcr);
    ClosePort(app::settings.PortIndex);
  }
}

TEST_F(SerialTest, DivisorFromBaudCode) {
  // Each divisor is 115200 divided by the baud rate, so code 0 with 1047 is 110 baud, code 7 with
  // 12 is 9600 and code 11 with 1 is 115200.
  const uint16_t divisors[12] = {1047, 768, 384, 192, 96, 48, 24, 12, 6, 3, 2, 1};
  Start();
  for (uint8_t code = 0; code < 12; ++code) {
    SCOPED_TRACE(int{code});
    Open(0, code);
    EXPECT_EQ(pc.Divisor(0x3F8), divisors[code]);
    // While DLAB, bit 7, is set, the first two addresses reach the divisor latch, and data and
    // interrupt enable could not be accessed.
    EXPECT_EQ(pc.Register(0x3F8, 3) & 0x80, 0) << "DLAB left on";
    ClosePort(app::settings.PortIndex);
  }
}

// ---- the register sequences -----------------------------------------------

TEST_F(SerialTest, OpenPortWritesRegistersInOrder) {
  Start();
  pc.ClearLog();
  Open(0, 4 /* 1200: divisor 0x0060 */, app::kParityEven, 2, 0);
  // Ports 0x3F8 and 0x3F9 take the divisor only between the DLAB write and the line control write,
  // which clears DLAB; the later write to 0x3F9 thus reaches the interrupt enable register. The
  // interrupt is unmasked last, when the line is already set up.
  const std::vector<Access> expected = {
      R(0x3FA, 0x01),                   // DrainUart: nothing pending
      W(0x3FB, 0x80),                   // DLAB
      W(0x3F9, 0x00), W(0x3F8, 0x60),   // divisor high, then low
      W(0x3FB, 0x1A),                   // even, 7 bits, 1 stop
      W(0x3FC, 0x0B),                   // DTR RTS OUT2
      W(0x3F9, 0x01),                   // receive interrupt
      R(0x21, 0xB8), W(0x21, 0xA8),     // unmask IRQ4
  };
  EXPECT_EQ(pc.log, expected);
  // Nothing transmitted: the divisor's low byte went to the latch, not THR.
  EXPECT_EQ(pc.transmitted, "");
}

TEST_F(SerialTest, ClosePortWritesRegistersInOrderAndSetsVariableTo7) {
  Start();
  Open(1);
  pc.ClearLog();
  ClosePort(app::settings.PortIndex);
  // Dropping OUT2 first cuts the UART's interrupt line off from the PC. The mask then becomes 0xB0
  // | 0x18 = 0xB8, and draining comes last, when no new interrupt can be raised.
  const std::vector<Access> expected = {
      W(0x2FC, 0x00),                   // MCR: drop DTR, RTS, OUT2
      R(0x21, 0xB0), W(0x21, 0xB8),     // mask IRQ3 and IRQ4
      W(0x2F9, 0x00),                   // IER
      R(0x2FA, 0x01),                   // DrainUart
  };
  EXPECT_EQ(pc.log, expected);
  EXPECT_EQ(app::settings.PortIndex, app::kNoPort);
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(pc.GetVector(0x0B), (FarPointer{platform::pc::kBiosSegment, 0x0B * 4, nullptr}));
  EXPECT_TRUE(pc.InterruptsEnabled());
}

TEST_F(SerialTest, ClosePortWithoutOpenPortLeavesVariableAlone) {
  Start();
  pc.ClearLog();
  uint8_t index = 2;
  ClosePort(index);
  // The index is set to kNoPort only when a port was really closed.
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(pc.log.empty());
}

TEST_F(SerialTest, DrainUartReadsUntilNothingIsPending) {
  Start();
  pc.Receive(std::string("ab"));  // IER is off: the bytes wait in the UART
  pc.SetPendingInterrupt(0x3F8, true);
  pc.ClearLog();
  Open(0);
  // Draining two bytes takes 5 accesses each, and one last read finds nothing pending, which makes
  // 11; the rest of the log is the ordinary opening.
  const std::vector<Access> head(pc.log.begin(), pc.log.begin() + 11);
  // Each round reads the interrupt identification, line status, modem status and data registers
  // and then sends the end of interrupt to port 0x20. Identification 0x04 means received data, and
  // 0x01 means nothing is pending and ends the loop.
  const std::vector<Access> expected = {
      R(0x3FA, 0x04), R(0x3FD, 0x61), R(0x3FE, 0x00), R(0x3F8, 'a'), W(0x20, 0x20),
      R(0x3FA, 0x04), R(0x3FD, 0x61), R(0x3FE, 0x00), R(0x3F8, 'b'), W(0x20, 0x20),
      R(0x3FA, 0x01),
  };
  EXPECT_EQ(head, expected);
  EXPECT_FALSE(ByteAvailable()) << "drained bytes must not reach the ring";
}

// ---- receiving ------------------------------------------------------------

TEST_F(SerialTest, ReceiveHandlerReadsOnlyRbrAndSendsEoi) {
  Start();
  Open(0);
  pc.ClearLog();
  pc.Receive('Q');
  // The handler takes the byte without asking for the interrupt's cause, which is enough because
  // only the receive interrupt is enabled. Without the end of interrupt the controller would hold
  // back later ones.
  const std::vector<Access> expected = {R(0x3F8, 'Q'), W(0x20, 0x20)};
  EXPECT_EQ(pc.log, expected);
  ASSERT_TRUE(ByteAvailable());
  EXPECT_EQ(ReadByte(), 'Q');
  EXPECT_FALSE(ByteAvailable());
}

TEST_F(SerialTest, RingHolds2048InOrderAndDropsBeyond) {
  Start();
  Open(0);
  std::string block;
  // The pattern repeats every 251 bytes, which does not divide 2048, so a block shifted by the
  // ring's length would not compare equal. Of the 2053 bytes the last 5 find no room.
  for (int i = 0; i < 2048 + 5; ++i) block.push_back(static_cast<char>(i % 251));
  pc.Receive(block);
  std::string got;
  while (ByteAvailable()) got.push_back(static_cast<char>(ReadByte()));
  EXPECT_EQ(got, block.substr(0, 2048));
  // The ring works on across its wrap, and the dropped bytes stay gone.
  pc.Receive(std::string("after"));
  got.clear();
  while (ByteAvailable()) got.push_back(static_cast<char>(ReadByte()));
  EXPECT_EQ(got, "after");
}

TEST_F(SerialTest, RingWrapsWithoutLoss) {
  Start();
  Open(0);
  // Fill and empty it in portions that do not divide 2049, many times round.
  std::string sent, got;
  for (int round = 0; round < 12; ++round) {
    std::string part;
    // Each portion starts 7 higher than the one before, so bytes left over from an earlier round
    // would show. 1500 fit into the ring at once, and 12 rounds pass 18000 bytes through it.
    for (int i = 0; i < 1500; ++i) part.push_back(static_cast<char>((round * 7 + i) & 0xFF));
    pc.Receive(part);
    sent += part;
    while (ByteAvailable()) got.push_back(static_cast<char>(ReadByte()));
  }
  EXPECT_EQ(got, sent);
}

// ReadWaiting takes what waits as ReadByte would, one by one: no more than
// asked, across the ring's wrap, nothing when nothing waits.
TEST_F(SerialTest, ReadWaitingTakesWhatWaitsAcrossTheWrap) {
  Start();
  Open(0);
  uint8_t buf[2048];
  EXPECT_EQ(ReadWaiting(buf, 10), 0);
  struct Case {
    int passed;   // bytes through the ring first, to move its indices
    int waiting;  // then waiting
    int most;
  };
  int seed = 0;
  // The port stays open, so the ring's indices move on from case to case. The first case passes
  // 2040 bytes to bring its 20 near the wrap, the third fills the ring completely, and the second
  // and fourth leave 15 and 476 bytes behind.
  for (const Case c : {Case{2040, 20, 100}, Case{0, 20, 5}, Case{1000, 2048, 2048}, Case{300, 1500, 1024}}) {
    pc.Receive(std::string(static_cast<std::size_t>(c.passed), 'x'));
    while (ByteAvailable()) ReadByte();
    std::string sent;
    for (int i = 0; i < c.waiting; ++i) sent.push_back(static_cast<char>((seed++ * 13) & 0xFF));
    pc.Receive(sent);
    const int n = ReadWaiting(buf, c.most);
    ASSERT_EQ(n, std::min(c.waiting, c.most)) << c.passed << " " << c.waiting;
    // What ReadWaiting left is read byte by byte and joined on, so a lost, doubled or misplaced
    // byte at the seam makes the result differ from what was sent.
    std::string got(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    while (ByteAvailable()) got.push_back(static_cast<char>(ReadByte()));
    EXPECT_EQ(got, sent) << c.passed << " " << c.waiting;
  }
}

TEST_F(SerialTest, FlushRxDiscardsWaitingBytes) {
  Start();
  Open(0);
  pc.Receive(std::string("stale"));
  FlushRx();
  EXPECT_FALSE(ByteAvailable());
  // A byte received after the flush must come out alone, which shows that the emptied ring goes on
  // working.
  pc.Receive('n');
  ASSERT_TRUE(ByteAvailable());
  EXPECT_EQ(ReadByte(), 'n');
  EXPECT_FALSE(ByteAvailable());
}

TEST_F(SerialTest, BytesGivenBackAreReadFirstAndFlushedWithTheRest) {
  Start();
  Open(0);
  pc.Receive(std::string("X T a\r"));
  std::string looked;
  while (looked.size() < 3) looked += static_cast<char>(ReadByte());
  // The three bytes read first, "X T", go back in front of " a\r", which still waits in the ring,
  // and the '!' received later stays last.
  PutBack(looked);
  pc.Receive('!');
  std::string all;
  while (ByteAvailable()) all += static_cast<char>(ReadByte());
  EXPECT_EQ(all, "X T a\r!");
  // Taken in runs too: what was given back, then the ring, in their order.
  pc.Receive(std::string("ring"));
  PutBack("back");
  uint8_t buf[16];
  // Only the sum of the three calls is checked: the second may stop at the end of the given-back
  // bytes or go on into the ring, and the third takes the rest.
  int n = ReadWaiting(buf, 2);
  n += ReadWaiting(buf + n, 4);
  n += ReadWaiting(buf + n, 16);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n)), "backring");
  PutBack("held");
  pc.Receive(std::string("ring"));
  FlushRx();
  EXPECT_FALSE(ByteAvailable());
}

TEST_F(SerialTest, ReopeningEmptiesTheRing) {
  Start();
  Open(0);
  pc.Receive(std::string("old"));
  ClosePort(app::settings.PortIndex);
  // Opening starts with an empty ring, so bytes of the earlier session are not read as part of the
  // new one.
  Open(0);
  EXPECT_FALSE(ByteAvailable());
}

TEST_F(SerialTest, NothingArrivesWhileThePortIsClosed) {
  Start();
  Open(0);
  ClosePort(app::settings.PortIndex);
  // Closing turned the receive interrupt off and gave the vector back, so no handler runs to put
  // these bytes into the ring.
  pc.Receive(std::string("late"));
  EXPECT_FALSE(ByteAvailable());
}

// ---- transmitting ---------------------------------------------------------

TEST_F(SerialTest, SendByteWritesThrWithInterruptsDisabled) {
  Start();
  SendByte('z');  // no port open: nothing
  EXPECT_EQ(pc.transmitted, "");
  Open(0);
  std::vector<bool> enabled;
  // The hook runs as a byte is transmitted and so records the interrupt flag at that moment, not
  // before or after SendByte.
  pc.on_transmit = [&](uint8_t) { enabled.push_back(pc.InterruptsEnabled()); };
  SendByte('a');
  SendByte(0);
  SendByte(0xFF);
  // The length is given because the text contains a zero byte, at which a plain literal would end.
  EXPECT_EQ(pc.transmitted, std::string("a\0\xFF", 3));
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(pc.InterruptsEnabled());
}

TEST_F(SerialTest, SendByteWaitsForTheTransmitterWithABound) {
  Start();
  Open(0);
  pc.SetTransmitterBusy(0x3F8, true);
  // The transmitter is freed by an event on the fake clock, so SendByte has to let that clock run
  // while it waits.
  clock.Schedule(40, [this] { pc.SetTransmitterBusy(0x3F8, false); });
  SendByte('a');
  EXPECT_EQ(clock.Millis(), 40) << "waits until the holding register is empty";
  EXPECT_EQ(pc.transmitted, "a");
  // A transmitter that never gets ready holds the program a bounded time:
  // more than a character at 110 baud, far less than forever.
  pc.SetTransmitterBusy(0x3F8, true);
  SendByte('b');
  // An 11-bit character at 110 baud takes 100 ms, so a shorter bound could give up on a working
  // slow line. After the time-out the byte is written all the same, hence "ab".
  EXPECT_GE(clock.Millis() - 40, 100);
  EXPECT_LE(clock.Millis() - 40, 300);
  EXPECT_EQ(pc.transmitted, "ab");
}

TEST_F(SerialTest, ByteArrivingWhileTransmittingIsDeliveredAfterwards) {
  Start();
  Open(0);
  // This byte arrives while SendByte has interrupts disabled, so its handler can run only once
  // they are enabled again; it must be delayed and not lost.
  pc.on_transmit = [&](uint8_t b) { pc.Receive(static_cast<uint8_t>(b + 1)); };
  SendByte('a');
  ASSERT_TRUE(ByteAvailable());
  EXPECT_EQ(ReadByte(), 'b');
}

// ---- vector slots ---------------------------------------------------------

void OtherHandler() {}

TEST_F(SerialTest, HookVectorRefusesBadAndBusySlots) {
  Start();
  const FarPointer before = pc.GetVector(0x1C);
  // Slots count from 1 to kVectorSlots. A refused call must leave the vector as it was.
  EXPECT_FALSE(HookVector(0x1C, 0, OtherHandler));
  EXPECT_FALSE(HookVector(0x1C, kVectorSlots + 1, OtherHandler));
  EXPECT_EQ(pc.GetVector(0x1C), before);

  EXPECT_TRUE(HookVector(0x1C, 1, OtherHandler));
  EXPECT_EQ(pc.GetVector(0x1C).code, &OtherHandler);
  // Slot 1 still holds the saved vector 0x1C; taking it a second time would lose that saved value,
  // and 0x1C could not be restored.
  EXPECT_FALSE(HookVector(0x1D, 1, OtherHandler));
  EXPECT_EQ(pc.GetVector(0x1D).code, nullptr);
  // Unhooking restores the vector and also frees the slot, so the same slot can then take 0x1D.
  UnhookVector(1);
  EXPECT_EQ(pc.GetVector(0x1C), before);
  EXPECT_TRUE(HookVector(0x1D, 1, OtherHandler));
  UnhookVector(0);
  UnhookVector(21);
  UnhookAllVectors();
  EXPECT_EQ(pc.GetVector(0x1D).segment, platform::pc::kBiosSegment);
}

TEST_F(SerialTest, OpenPortGoesOnWhenSlot1IsTaken) {
  Start();
  ASSERT_TRUE(HookVector(0x1C, 1, OtherHandler));
  Open(0);
  EXPECT_EQ(pc.Divisor(0x3F8), 12);
  EXPECT_EQ(pc.Register(0x3F8, 4), 0x0B);
  // Vector 0x0C keeps its BIOS entry because the slot is busy, yet the UART has been programmed: a
  // refused hook does not stop OpenPort.
  EXPECT_EQ(pc.GetVector(0x0C).segment, platform::pc::kBiosSegment);
}

// ---- mouse ----------------------------------------------------------------

struct MouseCase {
  bool driver;
  bool irq3Hooked, irq4Hooked;
  uint8_t mousePort;
};

TEST_F(SerialTest, FindMousePortByWhichIrqTheDriverOwns) {
  // Without a driver the vectors do not count, even when both are hooked. With a driver, IRQ3
  // points to COM2 and IRQ4 to COM1; IRQ4 wins when both are hooked, and neither means the mouse
  // is elsewhere.
  const MouseCase cases[] = {
      {false, true, true, kNoMouse},  {true, false, false, kMouseElsewhere},
      {true, true, false, kMouseOnCom2}, {true, false, true, kMouseOnCom1},
      {true, true, true, kMouseOnCom1},
  };
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.driver << c.irq3Hooked << c.irq4Hooked);
    // A new machine for each case keeps vectors hooked by an earlier case out of the result.
    FakePc fresh;
    platform::pc::SetMachine(&fresh);
    fresh.SetMouse(c.driver);
    if (c.irq3Hooked) fresh.SetVector(0x0B, FarPointer{0xC800, 0x200, nullptr});
    if (c.irq4Hooked) fresh.SetVector(0x0C, FarPointer{0xC800, 0x300, nullptr});
    Start();
    EXPECT_EQ(MousePort, c.mousePort);
  }
  // Each case's machine ends with its loop round, so the fixture's own must be put in force again
  // before anything else uses it.
  platform::pc::SetMachine(&pc);
}

class SerialMouseTest : public SerialTest {
 protected:
  // A mouse driver owning IRQ4, its mouse on COM1 at 1200 baud, 7 bits.
  void SetUp() override {
    SerialTest::SetUp();
    pc.SetMouse(true);
    pc.SetVector(0x0C, mouse_vector);
    // 0x82 is 7 data bits with DLAB set, so the next two writes go to the divisor, 115200 / 96 =
    // 1200 baud; writing 0x02 then clears DLAB. Start must come after this, because start-up saves
    // the mouse's line as it finds it.
    pc.Out(0x3FB, 0x82);
    pc.Out(0x3F8, 96);
    pc.Out(0x3F9, 0);
    pc.Out(0x3FB, 0x02);
    Start();
  }
  const FarPointer mouse_vector{0xC800, 0x0123, nullptr};
};

TEST_F(SerialMouseTest, StartUpSavesTheMouseLine) {
  EXPECT_EQ(MousePort, kMouseOnCom1);
  EXPECT_EQ(MouseUartSave.base, 0x3F8);
  EXPECT_EQ(MouseUartSave.lcr, 0x02);
  EXPECT_EQ(MouseUartSave.divisorLow, 96);
  EXPECT_EQ(MouseUartSave.divisorHigh, 0);
  // The divisor can be read only with DLAB set, so saving it changes the line control register for
  // a moment.
  EXPECT_EQ(pc.Register(0x3F8, 3), 0x02) << "the mouse's LCR is put back";
}

TEST_F(SerialMouseTest, OpeningTheMousePortStopsMousePollingUntilClosed) {
  Open(0);
  EXPECT_FALSE(ui::toolkit::MouseInUse);
  EXPECT_EQ(pc.Divisor(0x3F8), 12);
  pc.ClearLog();
  ClosePort(app::settings.PortIndex);
  EXPECT_TRUE(ui::toolkit::MouseInUse);
  // The first five accesses are an ordinary closing. Only then are the saved divisor and line
  // control written back, and the mouse's interrupt is enabled and unmasked last, 0xB8 & 0xEF =
  // 0xA8.
  const std::vector<Access> expected = {
      W(0x3FC, 0x00), R(0x21, 0xA8), W(0x21, 0xB8), W(0x3F9, 0x00), R(0x3FA, 0x01),
      W(0x3FB, 0x80), W(0x3F9, 0), W(0x3F8, 96), W(0x3FB, 0x02),  // the mouse's line back
      W(0x3FC, 0x0B), W(0x3F9, 0x01), R(0x21, 0xB8), W(0x21, 0xA8),  // its interrupt on
  };
  EXPECT_EQ(pc.log, expected);
  EXPECT_EQ(pc.Divisor(0x3F8), 96);
  EXPECT_EQ(pc.Register(0x3F8, 3), 0x02);
  EXPECT_EQ(pc.GetVector(0x0C), mouse_vector);
  EXPECT_EQ(MousePort, kMouseElsewhere);
  EXPECT_EQ(app::settings.PortIndex, app::kNoPort);

  // From now on the mouse's port is an ordinary one.
  Open(0);
  EXPECT_TRUE(ui::toolkit::MouseInUse);
  ClosePort(app::settings.PortIndex);
  // The saved line is used once: MousePort is kMouseElsewhere after the first closing, so this one
  // leaves the divisor of the last opening in place.
  EXPECT_EQ(pc.Divisor(0x3F8), 12) << "no mouse line restored a second time";
  EXPECT_EQ(MousePort, kMouseElsewhere);
}

TEST_F(SerialMouseTest, AnotherPortLeavesTheMouseAlone) {
  Open(1);
  EXPECT_TRUE(ui::toolkit::MouseInUse);
  ClosePort(app::settings.PortIndex);
  // COM2 has its own UART and uses vector 0x0B, so the divisor and the vector of the mouse on COM1
  // stay as they were.
  EXPECT_EQ(pc.Divisor(0x3F8), 96);
  EXPECT_EQ(pc.GetVector(0x0C), mouse_vector);
}

// ---- exit hooks -----------------------------------------------------------

bool previous_hook_ran = false;
void PreviousHook() { previous_hook_ran = true; }

TEST_F(SerialTest, ProgramEndByRunTimeErrorClosesThePortAndRestoresVectors) {
  previous_hook_ran = false;
  // This hook is set before Start, so the driver's exit hooks are put in front of it and have to
  // pass control on to it.
  platform::dos::SetExitProc(PreviousHook);
  Start();
  Open(0);
  // A second hook in another slot shows that the program's end restores vectors other than the
  // port's own.
  ASSERT_TRUE(HookVector(0x1C, 5, OtherHandler));
  // Throwing in place of halting lets the test go on and look at the state the exit hooks left
  // behind.
  platform::dos::SetHaltHandler(platform::dos::ThrowHaltCalled);
  EXPECT_THROW(platform::dos::RunError(204, "test"), platform::dos::HaltCalled);
  platform::dos::SetHaltHandler(nullptr);
  EXPECT_EQ(pc.Register(0x3F8, 4), 0x00);
  EXPECT_EQ(pc.Register(0x3F8, 1), 0x00);
  // Bits 3 and 4 are IRQ3 and IRQ4; both set means both are masked.
  EXPECT_EQ(pc.PicMask() & 0x18, 0x18);
  EXPECT_EQ(pc.GetVector(0x0C).segment, platform::pc::kBiosSegment);
  EXPECT_EQ(pc.GetVector(0x1C).segment, platform::pc::kBiosSegment);
  EXPECT_EQ(app::settings.PortIndex, app::kNoPort);
  EXPECT_TRUE(previous_hook_ran);
}

TEST_F(SerialTest, ExitHookLeavesAClosedPortAlone) {
  Start();
  pc.ClearLog();
  platform::dos::ExitProc chain = platform::dos::GetExitProc();
  // The fixture cleared the exit chain before Start, so a hook found here was registered by the
  // driver's start-up.
  ASSERT_NE(chain, nullptr);
  chain();
  EXPECT_TRUE(pc.log.empty());
}

}  // namespace
}  // namespace serial
