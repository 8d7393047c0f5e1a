// What ends a wait of a transfer, on the fake clock: Esc, Ctrl-C (behind
// another key too) and the line going away end every wait of the packet
// layer at once, with the message and the status line that say why; a
// batch between its files; and the keyboard is looked at once a block, not
// once a byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "server/batch_transfer.h"
#include "tests/xymodem/scripted_peer.h"
#include "ui/toolkit/keys.h"
#include "xymodem/packet.h"
#include "xymodem/receiver.h"
#include "xymodem/sender.h"
#include "xymodem/wire.h"

namespace xytest {
namespace {

using namespace xymodem;

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint8_t kLinesUp = 0xB0;  // DCD, DSR, CTS
const char* const kLost = "COM1: /dev/ttyUSB0 went away (hung up)";

class WaitEndsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    pc.line_lost_report = kLost;
    LineUp();
  }
  // The peer's modem lines up, as the program has seen them.
  void LineUp() {
    pc.SetModemLines(kCom1, kLinesUp);
    serial::LineLost();
  }
  // Notes when the program first sends CAN (its give-up), from now on.
  void WatchForCancel() {
    cancelled_at = -1;
    pc.on_transmit = [this](uint8_t b) {
      if (b == kCan && cancelled_at < 0) cancelled_at = Now();
    };
  }
  int64_t cancelled_at = -1;
};

// Every wait, each stopped at 1.5 s into it by each kind of stop.
TEST_F(WaitEndsTest, EveryWaitEndsAtOnceOnEscCtrlCOrALostLine) {
  uint8_t buffer[1024] = {};
  const std::string data = Pattern(128, 3);
  struct Wait {
    const char* what;
    bool sending;
    std::function<void()> before;  // what the peer does first
    std::function<bool()> run;
  } waits[] = {
      {"the sender's start", true, nullptr, [] { bool crc = true; return WaitForReceiver(crc); }},
      {"the receiver's start", false, nullptr, [] { bool crc = true; return StartReceiver(crc); }},
      {"the answer to a block", true, nullptr,
       [&] { return SendPacket(1, 128, reinterpret_cast<const uint8_t*>(data.data()), true); }},
      {"the next block", false, nullptr,
       [&] {
         int length = 0;
         bool eof = false;
         return ReceivePacket(1, length, buffer, true, eof);
       }},
      {"the rest of a block", false, [&] { PeerSends(WireBlock(1, data, true).substr(0, 60)); },
       [&] {
         int length = 0;
         bool eof = false;
         return ReceivePacket(1, length, buffer, true, eof);
       }},
      {"the end of a damaged block, on a line that babbles", false,
       [this] {
         for (int ms = 0; ms < 6000; ms += 30) PeerSends("z", ms);
       },
       [&] {
         int length = 0;
         bool eof = false;
         return ReceivePacket(1, length, buffer, true, eof);
       }},
      {"the answer to EOT", true, nullptr, [] { return SendEot(); }},
  };
  struct Stop {
    const char* what;
    std::function<void()> event;
    bool user;
  } stops[] = {
      {"Esc", [] { platform::screen::FeedText("\x1b"); }, true},
      {"Ctrl-C", [] { platform::screen::FeedText("\x03"); }, true},
      {"Esc behind another key", [] { platform::screen::FeedText("k\x1b"); }, true},
      {"the line pulled", [this] { pc.SetModemLines(kCom1, 0); }, false},
  };
  for (const Wait& w : waits) {
    for (const Stop& s : stops) {
      SCOPED_TRACE(std::string(w.what) + ", " + s.what);
      clock.Advance(20000);  // what is left of the last case passes
      messages.clear();
      serial::FlushRx();
      LineUp();
      WatchForCancel();
      if (w.before) w.before();
      const int64_t start = Now();
      clock.Schedule(1500, s.event);
      EXPECT_FALSE(w.run());
      ASSERT_GE(cancelled_at, 0) << "the peer is told";
      EXPECT_LT(cancelled_at - start - 1500, 200);
      const std::string text = s.user ? (w.sending ? "Aborted by user" : "Canceled by user") : kLost;
      EXPECT_EQ(MessageTexts(), std::vector<std::string>{text});
      EXPECT_EQ(StatusText(), text.substr(0, 39)) << "the status line says why, not a count";
      EXPECT_FALSE(ui::toolkit::KeyWaiting()) << "the stop key, and what was typed before it, are taken";
      if (!s.user) {
        EXPECT_LT(Now() - start - 1500, 2100) << "nothing is waited for on a lost line";
      }
    }
  }
}

// The start handshakes stop on any key, as before, but at their next poll;
// a key that is not a stop key leaves the other waits alone.
TEST_F(WaitEndsTest, AnotherKeyStopsOnlyAStartHandshakeAndOnlyAtItsNextPoll) {
  ReceiverPeer peer(pc, clock);
  peer.on_block = [](const ReceiverPeer::Block&, int) { return ReceiverPeer::Answer{"\x06", 2000}; };
  clock.Schedule(500, [] { platform::screen::FeedText("k"); });
  const std::string data = Pattern(128, 5);
  EXPECT_TRUE(SendPacket(1, 128, reinterpret_cast<const uint8_t*>(data.data()), true));
  EXPECT_EQ(Now(), 2000);
  EXPECT_TRUE(ui::toolkit::KeyWaiting());

  bool crc = true;
  EXPECT_FALSE(WaitForReceiver(crc));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Aborted by user"});
  EXPECT_FALSE(ui::toolkit::KeyWaiting());
}

// The keyboard and the line are looked at once a block, whether the peer
// answers at once or a little later; a byte costs no look. (The fixture's
// sampling of message windows wakes a wait every 50 ms of fake time, and a
// wait looks after such a wake: those looks are allowed for.)
TEST_F(WaitEndsTest, TheKeyboardIsLookedAtOnceABlock) {
  const int kBlocks = 64;
  const std::string data = Pattern(kBlocks * 1024, 9);
  for (int64_t delay : {0, 30}) {
    SCOPED_TRACE("answers after " + std::to_string(delay) + " ms");
    {
      WriteFile("out.bin", data);
      ReceiverPeer peer(pc, clock);
      peer.on_block = [delay](const ReceiverPeer::Block&, int) { return ReceiverPeer::Answer{"\x06", delay}; };
      peer.Prompt(true);
      const int64_t looks = platform::screen::InputLookCount();
      const int64_t start = Now();
      EXPECT_TRUE(SendFile("out.bin", TransferBuffer.data(), true, false));
      EXPECT_LE(platform::screen::InputLookCount() - looks, kBlocks + 4 + (Now() - start) / 50) << "sending";
    }
    {
      SenderPeer peer(pc, clock);
      peer.delay_ms = delay;
      peer.Load(SenderPeer::Xmodem(data, 1024, true));
      std::string name = "in.bin";
      const int64_t looks = platform::screen::InputLookCount();
      const int64_t start = Now();
      EXPECT_TRUE(ReceiveFiles(name, TransferBuffer.data(), true, false));
      EXPECT_LE(platform::screen::InputLookCount() - looks, kBlocks + 4 + (Now() - start) / 50) << "receiving";
      EXPECT_EQ(ReadFile("in.bin"), data);
    }
  }
}

// Between the files of a YMODEM receive batch Esc stops the batch as during
// a file; another key ends it after the file, as designed.
TEST_F(WaitEndsTest, EscBetweenTheFilesOfAReceiveBatchCancelsIt) {
  for (const char* key : {"\x1b", "k"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(key)));
    const bool stop = key[0] == '\x1b';
    clock.Advance(20000);
    messages.clear();
    ASSERT_TRUE(app::SelectProtocol("Y"));
    std::vector<SenderPeer::Frame> frames = SenderPeer::Ymodem("one", "3", "one", 128, true);
    for (const auto& f : SenderPeer::Ymodem("two", "3", "two", 128, true)) frames.push_back(f);
    SenderPeer peer(pc, clock);
    peer.Load(frames);
    peer.delay_ms = 100;
    // Typed while the first file's EOT is acknowledged: the key is there
    // when the file is done.
    pc.on_transmit = [&, key, inner = pc.on_transmit](uint8_t b) {
      if (b == kAck && peer.next == 2) platform::screen::FeedText(key);  // frame 2: the first EOT
      inner(b);
    };
    server::ReceiveBatch();
    EXPECT_EQ(ReadFile("one"), "one");
    EXPECT_FALSE(Exists("two"));
    EXPECT_EQ(app::TransferOk, !stop);
    EXPECT_EQ(peer.cans, stop ? 2 : 0) << "the sender is told of a stop";
    EXPECT_EQ(MessageTexts(), stop ? std::vector<std::string>{"Canceled by user"} : std::vector<std::string>{});
    EXPECT_EQ(ui::toolkit::KeyWaiting(), !stop) << "another key is left for the main loop";
    while (ui::toolkit::KeyWaiting()) ui::toolkit::WaitKey();
    std::remove("one");
  }
}

}  // namespace
}  // namespace xytest
