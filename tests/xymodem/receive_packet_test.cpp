// Damaged blocks, one kind of damage at a time, in the manner of a log
// reader's corruption tests: a helper makes a good block 3, damages one
// thing in its first transmission (or in several) and reports what the
// receiving side made of it: its result, the block it kept, and its answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "tests/xymodem/scripted_peer.h"
#include "xymodem/packet.h"
#include "xymodem/wire.h"

namespace xytest {
namespace {

using namespace xymodem;

class DamageTest : public EngineTest {
 protected:
  using Damage = std::function<void(std::string& wire)>;

  // Block 3 of `length` bytes (1024 in CRC mode by default) is sent after
  // the receiver's prompt, its first `damaged` transmissions damaged by
  // `damage`. The buffer holds block 2, the one accepted before, of the
  // same length. Returns ReceivePacket's result.
  bool Receive(Damage damage, int damaged = 1, bool crc = true, int length = 1024) {
    data_ = Pattern(static_cast<std::size_t>(length), 3);
    HoldBlock2(length);
    peer_.Load({{WireBlock(3, data_, crc), true}});
    peer_.tamper = [=](std::size_t index, int attempt, std::string& wire) {
      if (index == 0 && attempt <= damaged) damage(wire);
    };
    bool mode = crc;
    if (!StartReceiver(mode)) return false;
    eof_ = false;
    return ReceivePacket(3, length_, buffer_, mode, eof_);
  }
  void HoldBlock2(int length) {
    const std::string block2 = Pattern(static_cast<std::size_t>(length), 2);
    std::copy(block2.begin(), block2.end(), buffer_);
    length_ = length;
  }
  bool Received() const {
    return !eof_ && length_ == static_cast<int>(data_.size()) &&
           std::string(reinterpret_cast<const char*>(buffer_), data_.size()) == data_;
  }
  // The program's answers after its prompt: ACK, NAK, CAN bytes in order.
  std::string Answers() const { return Sent().substr(1); }

  SenderPeer peer_{pc, clock};
  std::string data_;
  uint8_t buffer_[1024] = {};
  int length_ = 0;
  bool eof_ = false;
};

// Block 3 as block 2 goes on the wire, with block 2's own data (a sound
// repeat) or with block 3's.
std::string AsBlock2(bool own_data, bool crc = true) {
  return WireBlock(2, own_data ? Pattern(1024, 2) : Pattern(1024, 3), crc);
}

TEST_F(DamageTest, EachDamageIsRefusedAndTheResentBlockTaken) {
  struct Case {
    const char* what;
    Damage damage;
  } cases[] = {
      // The number flipped to the one before, the complement left: the check
      // over the data stays good, so only the complement shows it.
      {"number 3 flipped to 2", [](std::string& w) { w[1] = 2; }},
      {"number of another block", [](std::string& w) { w[1] = 9; w[2] = static_cast<char>(255 - 9); }},
      {"complement", [](std::string& w) { w[2] = 0; }},
      {"a data byte", [](std::string& w) { w[3 + 100] = static_cast<char>(w[3 + 100] ^ 0x10); }},
      {"the CRC's high byte", [](std::string& w) { w[w.size() - 2] = static_cast<char>(w[w.size() - 2] ^ 1); }},
      {"the CRC's low byte", [](std::string& w) { w.back() = static_cast<char>(w.back() ^ 0x80); }},
      {"a repeat with other data", [](std::string& w) { w = AsBlock2(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc.transmitted.clear();
    EXPECT_TRUE(Receive(c.damage));
    EXPECT_TRUE(Received());
    EXPECT_EQ(Answers(), "\x15\x06");
    EXPECT_EQ(peer_.naks, 1);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(DamageTest, ChecksumModeRefusesADamagedDataOrCheckByte) {
  for (int at : {3 + 5, 3 + 128}) {
    SCOPED_TRACE(at);
    pc.transmitted.clear();
    EXPECT_TRUE(Receive([=](std::string& w) { w[at] = static_cast<char>(w[at] ^ 4); }, 1, false, 128));
    EXPECT_TRUE(Received());
    EXPECT_EQ(Answers(), "\x15\x06");
  }
}

TEST_F(DamageTest, ARepeatWithTheSameDataIsAcknowledgedAndDropped) {
  // The sender missed our ACKs of block 2 and sends it twice more before
  // block 3 (as one does that found several prompts waiting).
  data_ = Pattern(1024, 3);
  HoldBlock2(1024);
  peer_.Load({{AsBlock2(true), true}, {AsBlock2(true), false}, {WireBlock(3, data_, true), false}});
  bool crc = true;
  ASSERT_TRUE(StartReceiver(crc));
  EXPECT_TRUE(ReceivePacket(3, length_, buffer_, crc, eof_));
  EXPECT_TRUE(Received());
  EXPECT_EQ(Answers(), "\x06\x06\x06");
  EXPECT_TRUE(messages.empty());
}

TEST_F(DamageTest, ARepeatIsOnlyARepeatOfTheBlockHeld) {
  // Nothing held (the first block of a file), or one of another length
  // held: a block numbered one less is a bad block.
  for (int held : {0, 128}) {
    SCOPED_TRACE(held);
    data_ = Pattern(1024, 3);
    length_ = held;
    peer_.Load({{WireBlock(3, data_, true), true}});
    peer_.tamper = [](std::size_t, int attempt, std::string& w) {
      if (attempt == 1) w = AsBlock2(true);
    };
    pc.transmitted.clear();
    bool crc = true;
    ASSERT_TRUE(StartReceiver(crc));
    EXPECT_TRUE(ReceivePacket(3, length_, buffer_, crc, eof_));
    EXPECT_TRUE(Received());
    EXPECT_EQ(Answers(), "\x15\x06");
  }
}

TEST_F(DamageTest, RepeatsDoNotUseUpTheTries) {
  data_ = Pattern(1024, 3);
  HoldBlock2(1024);
  std::vector<SenderPeer::Frame> frames(5, {AsBlock2(true), false});
  frames[0].needs_prompt = true;
  frames.push_back({WireBlock(3, data_, true), false});
  peer_.Load(frames);
  peer_.tamper = [](std::size_t index, int attempt, std::string& w) {
    if (index == 5 && attempt <= 9) w.back() = static_cast<char>(w.back() ^ 1);
  };
  bool crc = true;
  ASSERT_TRUE(StartReceiver(crc));
  EXPECT_TRUE(ReceivePacket(3, length_, buffer_, crc, eof_));
  EXPECT_TRUE(Received());
  EXPECT_EQ(Answers(), std::string(5, '\x06') + std::string(9, '\x15') + "\x06");
}

TEST_F(DamageTest, TenBadTriesFailWithTheLastReason) {
  struct Case {
    const char* what;
    Damage damage;
    const char* message;
  } cases[] = {
      {"bad check", [](std::string& w) { w.back() = static_cast<char>(w.back() ^ 1); }, "RX packet timeout"},
      {"wrong number", [](std::string& w) { w[1] = 9; w[2] = static_cast<char>(255 - 9); }, "RX packet timeout"},
      {"short block", [](std::string& w) { w.resize(w.size() - 10); }, "timed out waiting for data for packet #"},
      {"no CRC", [](std::string& w) { w.resize(w.size() - 2); }, "timed out waiting for 1st CRC byte"},
      {"damaged header", [](std::string& w) { w[0] = 0x03; }, "Expecting SOH/STX/EOT/CAN not $03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc.transmitted.clear();
    messages.clear();
    EXPECT_FALSE(Receive(c.damage, 10));
    EXPECT_EQ(Answers(), std::string(10, '\x15') + "\x18\x18");
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(peer_.cans, 2);
    clock.Advance(10000);
  }
}

TEST_F(DamageTest, NineBadTriesStillGetThrough) {
  EXPECT_TRUE(Receive([](std::string& w) { w.back() = static_cast<char>(w.back() ^ 1); }, 9));
  EXPECT_TRUE(Received());
  EXPECT_EQ(Answers(), std::string(9, '\x15') + "\x06");
  EXPECT_TRUE(messages.empty());
}

TEST_F(DamageTest, TheNakWaitsUntilTheLineHasBeenQuietForASecond) {
  struct Case {
    const char* what;
    Damage damage;
    int64_t latest_ms;  // the NAK comes from 1 s after the block until this
  } cases[] = {
      // STX turned into 0x03: the rest of the block passes, then 1 s of
      // quiet, then NAK.
      {"a damaged header", [](std::string& w) { w[0] = 0x03; }, 1300},
      // One data byte lost: the receiver waits 1 s for the last one, and
      // NAKs at once (the line has been quiet for that second).
      {"a lost byte", [](std::string& w) { w.erase(500, 1); }, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int64_t> naks;
    auto live = pc.on_transmit;
    pc.on_transmit = [&](uint8_t b) {
      if (b == kNak) naks.push_back(Now());
      live(b);
    };
    pc.transmitted.clear();
    const int64_t start = Now();
    EXPECT_TRUE(Receive(c.damage));
    EXPECT_TRUE(Received());
    ASSERT_EQ(naks.size(), 1u);
    EXPECT_GE(naks[0] - start, 1000);
    EXPECT_LT(naks[0] - start, c.latest_ms);
    EXPECT_EQ(Answers(), "\x15\x06");
    pc.on_transmit = live;
  }
}

TEST_F(DamageTest, EotOrCanFollowedAtOnceByMoreIsABadFirstByte) {
  // A dropped header makes the block number the first byte: block 4 starts
  // with EOT, block 24 with CAN. Neither ends the file.
  for (const char* start : {"\x04", "\x18"}) {
    SCOPED_TRACE(static_cast<int>(start[0]));
    pc.transmitted.clear();
    EXPECT_TRUE(Receive([=](std::string& w) { w[0] = start[0]; }));
    EXPECT_TRUE(Received());
    EXPECT_EQ(Answers(), "\x15\x06");
  }
}

TEST_F(DamageTest, SilenceBeforeTheBlockIsAnsweredWithNak) {
  // The block (or our ACK of the one before) was lost: the sender waits.
  // The receiver asks again after 10 s and the resend gets through.
  data_ = Pattern(128, 5);
  peer_.Load({{WireBlock(3, data_, true), true}});
  const int64_t start = Now();
  EXPECT_TRUE(ReceivePacket(3, length_, buffer_, true, eof_));
  EXPECT_TRUE(Received());
  EXPECT_EQ(Sent(), "\x15\x06");
  EXPECT_GE(Now() - start, 10000);
  EXPECT_LT(Now() - start, 10300);
}

TEST_F(DamageTest, TenSilencesFail) {
  const int64_t start = Now();
  EXPECT_FALSE(ReceivePacket(3, length_, buffer_, true, eof_));
  EXPECT_EQ(Sent(), std::string(10, '\x15') + "\x18\x18");
  ASSERT_EQ(MessageTexts(), std::vector<std::string>{"Timed out waiting for sender"});
  EXPECT_NEAR(static_cast<double>(messages[0].at_ms - start), 100000.0, 1000.0);
}

TEST_F(DamageTest, EotAndCanAsTheFirstByte) {
  pc.Receive("\x04");
  int length = 0;
  bool eof = false;
  EXPECT_TRUE(ReceivePacket(1, length, buffer_, true, eof));
  EXPECT_TRUE(eof);
  EXPECT_EQ(Sent(), "\x06");

  // A lone CAN (nothing after it), or two.
  for (const char* cancel : {"\x18", "\x18\x18"}) {
    messages.clear();
    pc.Receive(cancel);
    eof = false;
    EXPECT_FALSE(ReceivePacket(1, length, buffer_, true, eof));
    EXPECT_FALSE(eof);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Canceled by remote"});
    clock.Advance(10000);
  }
}

TEST_F(DamageTest, AnEotIsLookedBehindUnlessTheFileHasAllItsBytes) {
  // A lone EOT waits out the settling look for the rest of a block; one
  // that is due (every declared byte in) is answered at once, so that a
  // batch of small files does not wait at each end. Bytes already waiting
  // behind it still make it a damaged block start.
  struct Case {
    bool due;
    int64_t least_ms, most_ms;
  } cases[] = {{false, 50, 200}, {true, 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.due);
    pc.transmitted.clear();
    pc.Receive("\x04");
    int length = 0;
    bool eof = false;
    const int64_t start = Now();
    EXPECT_TRUE(ReceivePacket(1, length, buffer_, true, eof, c.due));
    EXPECT_TRUE(eof);
    EXPECT_EQ(Sent(), "\x06");
    EXPECT_GE(Now() - start, c.least_ms);
    EXPECT_LE(Now() - start, c.most_ms);
  }
  pc.transmitted.clear();
  data_ = Pattern(128, 1);
  std::string wire = WireBlock(1, data_, true);
  wire[0] = '\x04';
  pc.Receive(wire);
  peer_.Load({{WireBlock(1, data_, true), true}});
  bool eof = false;
  EXPECT_TRUE(ReceivePacket(1, length_, buffer_, true, eof, true));
  EXPECT_FALSE(eof);
  EXPECT_TRUE(Received());
}

TEST_F(DamageTest, EscOrCtrlCStopsTheReceiverWhileItWaits) {
  for (const char* key : {"\x1b", "\x03"}) {
    SCOPED_TRACE(static_cast<int>(key[0]));
    messages.clear();
    pc.transmitted.clear();
    clock.Schedule(4000, [=] { platform::screen::FeedText(key); });
    const int64_t start = Now();
    EXPECT_FALSE(ReceivePacket(3, length_, buffer_, true, eof_));
    ASSERT_EQ(MessageTexts(), std::vector<std::string>{"Canceled by user"});
    EXPECT_LT(messages[0].at_ms - start, 4200);
    EXPECT_EQ(Sent(), "\x18\x18");
    EXPECT_FALSE(platform::screen::KeyPressed());
    clock.Advance(10000);
  }
}

}  // namespace
}  // namespace xytest
