// A recorded ending signal is acted on by the loops that may run without
// ever waiting, where no wait would see it: the main loop facing a peer that
// never stops talking, a transfer whose peer is always a block ahead or
// answers at once, and the dropping of a peer's leftovers that never go
// quiet. Each must end at its next turn or block, not once the peer stops.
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
