// The packet layer against the scripted peer, on the fake clock: retries,
// time-outs, start and end handshakes, and what goes to the peer on failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "tests/xymodem/scripted_peer.h"
#include "ui/toolkit/keys.h"
#include "xymodem/packet.h"
#include "xymodem/wire.h"

namespace xytest {
namespace {

using namespace xymodem;

const std::string kData = Pattern(128, 7);
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class SendPacketTest : public EngineTest {};

TEST_F(SendPacketTest, AnswersToABlock) {
  const std::vector<std::string> nak9(9, "\x15");
  auto then = [](std::vector<std::string> v, const std::string& last) {
    v.push_back(last);
    return v;
  };
  struct Case {
    const char* what;
    std::vector<std::string> answers;  // one per transmission
    bool first_of_phase;
    bool ok;
    int transmissions;
    const char* message;  // "" for none
  } cases[] = {
      {"ACK", {"\x06"}, false, true, 1, ""},
      {"NAK then ACK", {"\x15", "\x06"}, false, true, 2, ""},
      {"nine NAKs then ACK", then(nak9, "\x06"), false, true, 10, ""},
      {"ten NAKs", then(nak9, "\x15"), false, false, 10, "Packet timeout"},
      {"nine NAKs then a stray byte", then(nak9, "x"), false, false, 10, "Out of sync"},
      {"CAN", {"\x18"}, false, false, 1, "Canceled by remote"},
      {"a damaged answer, then ACK", {"\x07", "\x06"}, false, true, 2, ""},
      {"C on a later block counts as damaged", {"C", "\x06"}, false, true, 2, ""},
      {"a damaged answer, then the receiver cancels", {"\x07\x18\x18"}, false, false, 1, "Canceled by remote"},
      {"the receiver cancels", {"\x18\x18"}, false, false, 1, "Canceled by remote"},
      {"C on the first block", {"C", "\x06"}, true, true, 2, ""},
      {"C ten times on the first block", std::vector<std::string>(10, "C"), true, false, 10, "Packet timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReceiverPeer peer(pc, clock);
    peer.on_block = [&](const ReceiverPeer::Block&, int i) {
      return ReceiverPeer::Answer{c.answers[static_cast<std::size_t>(i)]};
    };
    messages.clear();
    EXPECT_EQ(SendPacket(5, 128, Bytes(kData), true, c.first_of_phase), c.ok);
    ASSERT_EQ(static_cast<int>(peer.blocks.size()), c.transmissions);
    for (const auto& b : peer.blocks) {
      EXPECT_TRUE(b.check_ok);
      EXPECT_EQ(b.number, 5);
      EXPECT_EQ(b.data, kData);
    }
    if (c.ok) {
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(peer.cans, 0);
    } else {
      EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
      // The peer is told, unless it cancelled itself (two CANs): CANs it
      // did not ask for would cancel its next transfer.
      const bool peer_cancelled = std::string(c.what).find("receiver cancels") != std::string::npos;
      EXPECT_EQ(peer.cans, peer_cancelled ? 0 : 2);
    }
    clock.Advance(10000);  // let the leftovers wait end before the next case
  }
}

TEST_F(SendPacketTest, TheWorkMeanwhileRunsOnceWithTheBlockOnTheLineAndBeforeItsAnswer) {
  // The sender prepares its next block while this one travels: the block is
  // whole on the line first, the answer is not yet read, and a block that
  // is refused goes again as it was without the work running again.
  ReceiverPeer peer(pc, clock);
  peer.on_block = [&](const ReceiverPeer::Block&, int i) { return ReceiverPeer::Answer{i == 0 ? "\x15" : "\x06"}; };
  uint8_t frame[kMaxBlockBytes];
  const int size = FrameBlock(5, 128, Bytes(kData), true, frame);
  int runs = 0;
  std::size_t blocks_then = 0;
  bool answer_waiting_then = true;
  const std::function<void()> meanwhile = [&] {
    ++runs;
    blocks_then = peer.blocks.size();
    answer_waiting_then = serial::ByteAvailable();
    std::fill(std::begin(frame), std::end(frame), uint8_t{0});  // what the next block's framing may do to its own buffer
  };
  std::array<uint8_t, kMaxBlockBytes> kept{};
  std::copy(frame, frame + size, kept.begin());
  EXPECT_TRUE(SendFrame(kept.data(), size, false, false, meanwhile));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(blocks_then, 1u);
  EXPECT_FALSE(answer_waiting_then);
  ASSERT_EQ(peer.blocks.size(), 2u);
  for (const auto& b : peer.blocks) {
    EXPECT_TRUE(b.check_ok);
    EXPECT_EQ(b.number, 5);
    EXPECT_EQ(b.data, kData);
  }
}

TEST_F(SendPacketTest, ADamagedAnswerIsSentAgainOnceTheLineIsQuiet) {
  // The answer 0x07 (an ACK with a flipped bit) and a byte after it: the
  // block goes again 1 s after the last of them.
  ReceiverPeer peer(pc, clock);
  std::vector<int64_t> sent_at;
  peer.on_block = [&](const ReceiverPeer::Block&, int i) {
    sent_at.push_back(Now());
    if (i == 0) {
      PeerSends("\x07", 10);
      PeerSends("\x99", 300);
    }
    return ReceiverPeer::Answer{i == 0 ? "" : "\x06"};
  };
  EXPECT_TRUE(SendPacket(5, 128, Bytes(kData), true));
  ASSERT_EQ(sent_at.size(), 2u);
  EXPECT_GE(sent_at[1] - sent_at[0], 1300);
  EXPECT_LT(sent_at[1] - sent_at[0], 1500);
}

TEST_F(SendPacketTest, ASecondRefusalInARowWaitsForTheLineToGoQuiet) {
  // The first NAK is answered at once. The second comes with another 100 ms
  // behind it, as from a receiver that lost its place in the block and NAKs
  // again once the rest has passed: the block goes again only after 1 s of
  // quiet, and the late NAK is not taken for the answer to it.
  ReceiverPeer peer(pc, clock);
  std::vector<int64_t> sent_at;
  peer.on_block = [&](const ReceiverPeer::Block&, int i) {
    sent_at.push_back(Now());
    if (i == 1) PeerSends("\x15", 100);
    return ReceiverPeer::Answer{i < 2 ? "\x15" : "\x06"};
  };
  EXPECT_TRUE(SendPacket(5, 1024, Bytes(Pattern(1024)), true));
  ASSERT_EQ(sent_at.size(), 3u);
  EXPECT_LT(sent_at[1] - sent_at[0], 50);
  EXPECT_GE(sent_at[2] - sent_at[1], 1100);
  EXPECT_LT(sent_at[2] - sent_at[1], 1300);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SendPacketTest, SilenceIsOutOfSyncAfterTenTries) {
  ReceiverPeer peer(pc, clock);
  peer.on_block = [](const ReceiverPeer::Block&, int) { return ReceiverPeer::Answer{}; };
  const int64_t start = Now();
  EXPECT_FALSE(SendPacket(1, 1024, Bytes(std::string(1024, 'q')), false));
  ASSERT_EQ(MessageTexts(), std::vector<std::string>{"Out of sync"});
  EXPECT_GE(messages[0].at_ms - start, 100000);
  EXPECT_LT(messages[0].at_ms - start, 101000);
  ASSERT_EQ(peer.blocks.size(), 10u);  // sent again after each 10 s of silence
  EXPECT_EQ(peer.blocks[0].header, kStx);
}

TEST_F(SendPacketTest, TheGiveUpNamesTheLastReason) {
  // Nine silences and a NAK: refused; nine NAKs and a silence: out of sync.
  for (bool nak_last : {true, false}) {
    SCOPED_TRACE(nak_last ? "NAK last" : "silence last");
    ReceiverPeer peer(pc, clock);
    peer.on_block = [&](const ReceiverPeer::Block&, int i) {
      const bool nak = (i == 9) == nak_last;
      return ReceiverPeer::Answer{nak ? "\x15" : ""};
    };
    messages.clear();
    EXPECT_FALSE(SendPacket(2, 128, Bytes(kData), true));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{nak_last ? "Packet timeout" : "Out of sync"});
    clock.Advance(10000);
  }
}

TEST_F(SendPacketTest, EscOrCtrlCStopsTheSenderAtTheNextBlockOrWait) {
  struct Case {
    const char* what;
    std::string key;
    int64_t at_ms;     // when the key is pressed; -1: before the block
    int transmissions;
  } cases[] = {
      {"Esc while the answer is awaited", "\x1b", 3000, 1},
      {"Ctrl-C while the answer is awaited", "\x03", 3000, 1},
      {"Esc before the block", "\x1b", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReceiverPeer peer(pc, clock);
    peer.on_block = [](const ReceiverPeer::Block&, int) { return ReceiverPeer::Answer{}; };
    messages.clear();
    if (c.at_ms < 0) {
      platform::screen::FeedText(c.key);
    } else {
      clock.Schedule(c.at_ms, [&] { platform::screen::FeedText(c.key); });
    }
    const int64_t start = Now();
    EXPECT_FALSE(SendPacket(4, 128, Bytes(kData), true));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Aborted by user"});
    EXPECT_LT(messages[0].at_ms - start, std::max<int64_t>(c.at_ms, 0) + 200);
    EXPECT_EQ(static_cast<int>(peer.blocks.size()), c.transmissions);
    EXPECT_EQ(peer.cans, 2);
    EXPECT_FALSE(platform::screen::KeyPressed());  // the key was taken
    clock.Advance(10000);
  }
}

TEST_F(SendPacketTest, AnotherKeyIsLeftForTheBatchAndTheBlockGoesOn) {
  ReceiverPeer peer(pc, clock);
  peer.on_block = [](const ReceiverPeer::Block&, int) { return ReceiverPeer::Answer{"\x06", 5000}; };
  clock.Schedule(1000, [] { platform::screen::FeedText("q"); });
  EXPECT_TRUE(SendPacket(4, 128, Bytes(kData), true));
  EXPECT_TRUE(ui::toolkit::KeyWaiting());
  EXPECT_TRUE(messages.empty());
}

class HandshakeTest : public EngineTest {};

TEST_F(HandshakeTest, StartReceiverPromptsCFourTimesThenNak) {
  bool crc = true;
  const int64_t start = Now();
  EXPECT_FALSE(StartReceiver(crc));
  EXPECT_EQ(Sent().substr(0, 20), std::string("CCCC") + std::string(16, '\x15'));
  EXPECT_FALSE(crc);
  EXPECT_EQ(PendingFirstByte, -1);
  ASSERT_EQ(MessageTexts(), std::vector<std::string>{"No response from sender"});
  EXPECT_NEAR(static_cast<double>(messages[0].at_ms - start), 20 * 3000.0, 400.0);
  EXPECT_EQ(Sent().substr(20), "\x18\x18");
}

TEST_F(HandshakeTest, StartReceiverInChecksumModeSendsOnlyNaks) {
  bool crc = false;
  PeerSends("\x01", 3000 * 2 + 500);  // during the third poll
  EXPECT_TRUE(StartReceiver(crc));
  EXPECT_EQ(Sent(), "\x15\x15\x15");
  EXPECT_EQ(PendingFirstByte, 1);
}

TEST_F(HandshakeTest, AnyAnswerToAPromptIsTheFirstByteOfTheBlock) {
  bool crc = true;
  PeerSends("A", 100);
  ASSERT_TRUE(StartReceiver(crc));
  EXPECT_TRUE(crc);
  EXPECT_EQ(PendingFirstByte, 'A');
  // Not a block's start: refused as a bad first byte, and the block that
  // the NAK asks for is taken.
  const std::string block = WireBlock(1, Pattern(128), true);
  pc.on_transmit = [&](uint8_t b) {
    if (b == kNak) PeerSends(block, 10);
  };
  int length = 0;
  bool eof = false;
  uint8_t buffer[1024];
  EXPECT_TRUE(ReceivePacket(1, length, buffer, crc, eof));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 128), Pattern(128));
  EXPECT_EQ(Sent().substr(1), "\x15\x06");
  EXPECT_EQ(PendingFirstByte, -1);
}

TEST_F(HandshakeTest, StartReceiverDropsWhatCameBefore) {
  pc.Receive("\x04stale");
  bool crc = true;
  PeerSends("\x04", 200);
  ASSERT_TRUE(StartReceiver(crc));
  EXPECT_EQ(PendingFirstByte, 4);
  EXPECT_FALSE(serial::ByteAvailable());
}

TEST_F(HandshakeTest, WaitForReceiverTakesTheModeItIsAskedFor) {
  for (auto [answer, want_crc] : {std::pair{'C', true}, std::pair{'\x15', false}}) {
    bool crc = !want_crc;
    pc.Receive("C\x15x");  // stale prompts and noise, flushed
    PeerSends(std::string("x") + answer, 4000);  // a stray byte, then the request
    EXPECT_TRUE(WaitForReceiver(crc));
    EXPECT_EQ(crc, want_crc);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(HandshakeTest, WaitForReceiverTakesTwoCansAsACancel) {
  bool crc = true;
  PeerSends("\x18x\x18", 100);  // CANs apart do not cancel
  PeerSends("\x18\x18\x18\b\b\b", 3000);
  const int64_t start = Now();
  EXPECT_FALSE(WaitForReceiver(crc));
  ASSERT_EQ(MessageTexts(), std::vector<std::string>{"Canceled by remote"});
  EXPECT_LT(messages[0].at_ms - start, 3200);
}

TEST_F(HandshakeTest, WaitForReceiverTakesARequestThatIsTheLastByteWaiting) {
  // A receiver that prompted while this side was getting ready still waits
  // for the answer to that prompt; what came before it is dropped.
  struct Case {
    const char* waiting;
    bool taken;
    bool crc;
  } cases[] = {{"C", true, true}, {"\x15", true, false}, {"xyC", true, true},
               {"C\x15", true, false}, {"Cx", false, true}, {"\x18", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.waiting)));
    pc.Receive(c.waiting);
    PeerSends("C", 3000);  // the receiver's next prompt
    bool crc = !c.crc;
    const int64_t start = Now();
    EXPECT_TRUE(WaitForReceiver(crc));
    EXPECT_EQ(crc, c.crc);
    EXPECT_EQ(Now() - start >= 3000, !c.taken);
    EXPECT_FALSE(serial::ByteAvailable());
    clock.Advance(3500);  // past the prompt not taken
    serial::FlushRx();
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(HandshakeTest, WaitForReceiverWithoutFlushKeepsAWaitingRequest) {
  pc.Receive("C");
  bool crc = false;
  const int64_t start = Now();
  EXPECT_TRUE(WaitForReceiver(crc, false));
  EXPECT_TRUE(crc);
  EXPECT_EQ(Now(), start);
}

TEST_F(HandshakeTest, WaitForReceiverGivesUpAfterTwentyPolls) {
  bool crc = true;
  const int64_t start = Now();
  EXPECT_FALSE(WaitForReceiver(crc));
  ASSERT_EQ(MessageTexts(), std::vector<std::string>{"No response from receiver"});
  EXPECT_NEAR(static_cast<double>(messages[0].at_ms - start), 60000.0, 400.0);
  EXPECT_EQ(Sent(), "\x18\x18");
}

TEST_F(HandshakeTest, AKeyStopsEitherStartBeforeTheNextPrompt) {
  struct Case {
    bool receiver;
    const char* message;
  } cases[] = {{true, "Canceled by user"}, {false, "Aborted by user"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    messages.clear();
    pc.transmitted.clear();
    clock.Schedule(4000, [] { platform::screen::FeedText("q"); });
    bool crc = true;
    EXPECT_FALSE(c.receiver ? StartReceiver(crc) : WaitForReceiver(crc));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_FALSE(platform::screen::KeyPressed());  // the key was read
    // The key was seen at the poll after it came (the second one at 6 s),
    // so the receiver prompted twice before giving up.
    EXPECT_EQ(Sent(), c.receiver ? std::string("CC\x18\x18") : std::string("\x18\x18"));
  }
}

TEST_F(HandshakeTest, SendEot) {
  // ACKed on the third EOT; a NAK or another byte sends EOT again.
  int n = 0;
  pc.on_transmit = [&](uint8_t b) {
    if (b != kEot) return;
    ++n;
    PeerSends(n == 1 ? "\x15" : n == 2 ? "z" : "\x06", 10);
  };
  EXPECT_TRUE(SendEot());
  EXPECT_EQ(Sent(), "\x04\x04\x04");
  EXPECT_TRUE(messages.empty());

  pc.on_transmit = nullptr;
  pc.transmitted.clear();
  const int64_t start = Now();
  EXPECT_FALSE(SendEot());
  EXPECT_EQ(Sent().substr(0, 11), std::string(11, '\x04'));
  EXPECT_NEAR(static_cast<double>(messages.at(0).at_ms - start), 11 * 3000.0, 200.0);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"EOT not acknowledged"});
  EXPECT_EQ(Sent().substr(11), "\x18\x18");
}

TEST_F(HandshakeTest, SendEotStopsOnACancelOrEsc) {
  struct Case {
    const char* what;
    std::function<void()> event;
    const char* message;
  } cases[] = {
      {"CAN", [this] { pc.Receive("\x18"); }, "Canceled by remote"},
      {"Esc", [] { platform::screen::FeedText("\x1b"); }, "Aborted by user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    pc.transmitted.clear();
    clock.Schedule(4000, c.event);  // during the second wait
    EXPECT_FALSE(SendEot());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(Sent(), "\x04\x04\x18\x18");
    clock.Advance(10000);
  }
}

}  // namespace
}  // namespace xytest
