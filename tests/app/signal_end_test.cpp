// A recorded ending signal is acted on by the loops that may run without
// ever waiting, where no wait would see it: the main loop facing a peer that
// never stops talking, a transfer whose peer is always a block ahead or
// answers at once, and the dropping of a peer's leftovers that never go
// quiet. Each must end at its next turn or block, not once the peer stops;
// and an end in the middle of a transfer tells the peer (CAN twice), where
// an end between transfers sends nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/settings.h"
#include "platform/dos/signals.h"
#include "serial/serial_port.h"
#include "tests/app/app_fixture.h"
#include "server/command_interpreter.h"
#include "xymodem/leftovers.h"
#include "xymodem/packet.h"
#include "xymodem/receiver.h"
#include "xymodem/sender.h"
#include "xymodem/underway.h"
#include "xymodem/wire.h"

namespace app_test {
namespace {

constexpr int kEndCode = 128 + SIGTERM;
constexpr int kBlocks = 200;
constexpr int kSignalAtBlock = 20;

class SignalEndOfLoops : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    serial::OpenPort(0, 7, app::kParityNone, 3, 0);
    xymodem::InstallCancelAtEnd();
  }
  bool PeerToldLast() const {
    const std::string& sent = pc.transmitted;
    return sent.size() >= 2 && sent.compare(sent.size() - 2, 2, "\x18\x18") == 0;
  }

  // Block `b` of a file of 1k blocks by XMODEM CRC, as the wire carries it;
  // EOT after the last.
  static std::string XmodemBlock(int b, int count) {
    if (b > count) return "\x04";
    std::vector<uint8_t> data(xymodem::kLongBlock), frame(xymodem::kMaxBlockBytes);
    for (int i = 0; i < xymodem::kLongBlock; ++i) data[i] = static_cast<uint8_t>(b * 7 + i);
    const int n = xymodem::FrameBlock(static_cast<uint32_t>(b), xymodem::kLongBlock, data.data(), true, frame.data());
    return std::string(reinterpret_cast<const char*>(frame.data()), static_cast<std::size_t>(n));
  }
};

TEST_F(SignalEndOfLoops, TheMainLoopEndsWhileThePeerNeverStopsTalking) {
  app::settings.Mode = 'T';
  pc.Receive(std::string(100000, 'x'));
  platform::dos::RecordEndingSignal(SIGTERM);
  EXPECT_EQ(ExitCodeOf([] { app::MainLoop(); }), kEndCode);
  EXPECT_TRUE(serial::ByteAvailable());  // it did not read on until the peer stopped
  EXPECT_EQ(pc.transmitted, "") << "no transfer, nothing to cancel";
}

// A transfer of kBlocks blocks whose peer is always ahead (receiving: the
// next block is on the line as the ACK of the one before goes; sending: each
// block is acknowledged as its last byte goes), with the signal recorded at
// block kSignalAtBlock.
TEST_F(SignalEndOfLoops, AReceiveEndsAtTheNextBlockWhenItNeverHasToWait) {
  int acked = 0;
  bool started = false;
  pc.on_transmit = [&](uint8_t b) {
    if (b == xymodem::kCrcRequest && !started) {
      started = true;
      pc.Receive(XmodemBlock(1, kBlocks));
    }
    if (b != xymodem::kAck) return;
    if (++acked == kSignalAtBlock) platform::dos::RecordEndingSignal(SIGTERM);
    pc.Receive(XmodemBlock(acked + 1, kBlocks));
  };
  std::string name = "got.bin";
  EXPECT_EQ(ExitCodeOf([&] { xymodem::ReceiveFiles(name, xymodem::TransferBuffer.data(), true, false); }), kEndCode);
  EXPECT_LE(acked, kSignalAtBlock + 1);
  EXPECT_TRUE(PeerToldLast());
}

TEST_F(SignalEndOfLoops, ASendEndsAtTheNextBlockWhenItNeverHasToWait) {
  int acked = 0;
  std::size_t sent = 0;
  WriteFile(dir / "big.bin", std::string(kBlocks * xymodem::kLongBlock, 'b'));
  clock.Schedule(10, [this] { pc.Receive(std::string(1, static_cast<char>(xymodem::kCrcRequest))); });
  pc.on_transmit = [&](uint8_t) {
    if (++sent % xymodem::kMaxBlockBytes != 0) return;
    if (++acked == kSignalAtBlock) platform::dos::RecordEndingSignal(SIGTERM);
    pc.Receive(std::string(1, static_cast<char>(xymodem::kAck)));
  };
  EXPECT_EQ(ExitCodeOf([] { xymodem::SendFile("big.bin", xymodem::TransferBuffer.data(), true, false); }), kEndCode);
  EXPECT_LE(acked, kSignalAtBlock + 1);
  EXPECT_TRUE(PeerToldLast());
}

// A receiver that got the CANs in one piece with the block before them
// drops them as it makes ready for the next block (lrzsz's rx does), and
// then acknowledges the block: that answer gets the CANs again. A peer that
// answers with a cancel of its own, or not at all, has understood.
TEST_F(SignalEndOfLoops, APeerThatAnswersAfterTheCansIsCancelledAgain) {
  WriteFile(dir / "big.bin", std::string(kBlocks * xymodem::kLongBlock, 'b'));
  const struct {
    std::string answer;  // to the first two CANs
    int cans;            // sent in all
  } cases[] = {{"\x06", 4}, {"\x18\x18", 2}, {"", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answer));
    clock.Schedule(10, [this] { pc.Receive(std::string(1, static_cast<char>(xymodem::kCrcRequest))); });
    std::size_t sent = 0;
    int acked = 0, cans = 0;
    pc.on_transmit = [&](uint8_t b) {
      if (acked == kSignalAtBlock) {  // ending: the block's answer follows the first CANs
        if (b == xymodem::kCan && ++cans == 2 && !c.answer.empty()) pc.Receive(c.answer);
        return;
      }
      if (++sent % xymodem::kMaxBlockBytes != 0) return;
      if (++acked == kSignalAtBlock) {
        platform::dos::RecordEndingSignal(SIGTERM);
        return;
      }
      pc.Receive(std::string(1, static_cast<char>(xymodem::kAck)));
    };
    EXPECT_EQ(ExitCodeOf([] { xymodem::SendFile("big.bin", xymodem::TransferBuffer.data(), true, false); }),
              kEndCode);
    EXPECT_EQ(cans, c.cans);
    pc.on_transmit = nullptr;
    serial::FlushRx();
    xymodem::InstallCancelAtEnd();  // the end took the hook out of the chain
  }
}

TEST_F(SignalEndOfLoops, DroppingLeftoversEndsWhileThePeerNeverGoesQuiet) {
  // The drop within a transfer, the drop of a transfer's tail (a receiver
  // that prompts on and on) and the drop when the server starts listening.
  const struct {
    const char* what;
    char byte;
    void (*drop)();
  } cases[] = {
      {"within a transfer", '\x55', [] { xymodem::DropLeftovers(); }},
      {"a transfer's tail", '\x15', [] { xymodem::DropTransferTail(); }},
      {"when listening starts", '\x55', [] { server::StartListening(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    serial::FlushRx();
    pc.Receive(std::string(100000, c.byte));
    platform::dos::RecordEndingSignal(SIGTERM);
    EXPECT_EQ(ExitCodeOf(c.drop), kEndCode);
    EXPECT_TRUE(serial::ByteAvailable());
  }
}

}  // namespace
}  // namespace app_test
