// Damaged blocks, one test per kind of damage, in the manner of a log
// reader's corruption tests: a helper makes a good block, damages one thing
// in the first transmission (or in every one) and reports what the receiving
// side made of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/xymodem/scripted_peer.h"
#include "xymodem/packet.h"
#include "xymodem/wire.h"

namespace xytest {
namespace {

using namespace xymodem;

class DamageTest : public EngineTest {
 protected:
  using Damage = std::function<void(std::string& wire)>;

  // Block 3 of 1024 bytes in CRC mode (or 128 bytes with a checksum) is
  // sent after the receiver's prompt; `damaged` transmissions of it are
  // damaged by `damage`. Returns ReceivePacket's result.
  bool Receive(Damage damage, int damaged = 1, bool crc = true, int length = 1024) {
    data_ = Pattern(static_cast<std::size_t>(length), 3);
    peer_.Load({{WireBlock(3, data_, crc), true}});
    peer_.tamper = [=](std::size_t index, int attempt, std::string& wire) {
      if (index == 0 && attempt <= damaged) damage(wire);
    };
    bool mode = crc;
    if (!StartReceiver(mode)) return false;
    eof_ = false;
    return ReceivePacket(3, length_, buffer_, mode, eof_);
  }
  bool Received() const { return !eof_ && length_ == static_cast<int>(data_.size()) &&
                                 std::string(reinterpret_cast<const char*>(buffer_), data_.size()) == data_; }
  // The program's answers after its prompt: ACK, NAK, CAN bytes in order.
  std::string Answers() const { return Sent().substr(1); }

  SenderPeer peer_{pc, clock};
  std::string data_;
  uint8_t buffer_[1024] = {};
  int length_ = 0;
  bool eof_ = false;
};

void FlipDataBit(std::string& w) { w[3 + 100] = static_cast<char>(w[3 + 100] ^ 0x10); }
void WrongCheck(std::string& w) { w.back() = static_cast<char>(w.back() ^ 0x01); }
void ShortBlock(std::string& w) { w.resize(w.size() - 10); }
void WrongNumber(std::string& w) { w[1] = 9; }
void StrayByte(std::string& w) { w.insert(0, "\x7f"); }
void WrongComplement(std::string& w) { w[2] = 0; }

TEST_F(DamageTest, FlippedDataBitIsRefusedAndResent) {
  EXPECT_TRUE(Receive(FlipDataBit));
  EXPECT_TRUE(Received());
  EXPECT_EQ(Answers(), "\x15\x06");
  EXPECT_TRUE(messages.empty());
}

TEST_F(DamageTest, FlippedDataBitInChecksumMode) {
  EXPECT_TRUE(Receive(FlipDataBit, 1, false, 128));
  EXPECT_TRUE(Received());
  EXPECT_EQ(Answers(), "\x15\x06");
}

TEST_F(DamageTest, WrongCheckByteThreeTimesFails) {
  EXPECT_FALSE(Receive(WrongCheck, 3));
  EXPECT_EQ(Answers(), "\x15\x15\x15\x18\x18");
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"RX packet timeout"});
  EXPECT_EQ(peer_.cans, 2);
}

TEST_F(DamageTest, WrongCheckByteTwiceStillGetsThrough) {
  EXPECT_TRUE(Receive(WrongCheck, 2));
  EXPECT_TRUE(Received());
  EXPECT_EQ(Answers(), "\x15\x15\x06");
}

TEST_F(DamageTest, ShortBlockTimesOutInsideTheBlock) {
  const int64_t start = Now();
  EXPECT_FALSE(Receive(ShortBlock));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"timed out waiting for data for packet #"});
  EXPECT_GE(messages[0].at_ms - start, 1000);   // one byte's wait, not ten
  EXPECT_LT(messages[0].at_ms - start, 1500);
  EXPECT_EQ(Answers(), "\x18\x18");
}

TEST_F(DamageTest, WrongNumberIsRefusedAndCountsAsATry) {
  EXPECT_TRUE(Receive(WrongNumber));
  EXPECT_TRUE(Received());
  EXPECT_EQ(Answers(), "\x15\x06");
  EXPECT_FALSE(Receive(WrongNumber, 3));
  EXPECT_EQ(MessageTexts().back(), "RX packet timeout");
}

TEST_F(DamageTest, StrayByteBeforeTheHeaderEndsTheReceive) {
  EXPECT_FALSE(Receive(StrayByte));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Expecting SOH/STX/EOT/CAN not $7F"});
  EXPECT_EQ(Answers(), "\x18\x18");
}

TEST_F(DamageTest, WrongComplementIsNotLookedAt) {
  EXPECT_TRUE(Receive(WrongComplement));
  EXPECT_TRUE(Received());
  EXPECT_EQ(Answers(), "\x06");
}

TEST_F(DamageTest, RepeatOfThePreviousBlockIsAcknowledgedAndDropped) {
  // The sender missed our ACKs of block 2 and sends it twice more before
  // block 3 (as one does that found several prompts waiting).
  const std::string block2 = WireBlock(2, Pattern(1024, 2), true);
  data_ = Pattern(1024, 3);
  peer_.Load({{block2, true}, {block2, false}, {WireBlock(3, data_, true), false}});
  bool crc = true;
  ASSERT_TRUE(StartReceiver(crc));
  EXPECT_TRUE(ReceivePacket(3, length_, buffer_, crc, eof_));
  EXPECT_TRUE(Received());
  EXPECT_EQ(Answers(), "\x06\x06\x06");
  EXPECT_TRUE(messages.empty());
  // The repeats did not use up the tries: block 3 may still be refused twice.
  peer_.Load({{block2, true}, {block2, false}, {WireBlock(3, data_, true), false}});
  peer_.tamper = [](std::size_t index, int attempt, std::string& w) {
    if (index == 2 && attempt <= 2) WrongCheck(w);
  };
  pc.transmitted.clear();
  ASSERT_TRUE(StartReceiver(crc));
  EXPECT_TRUE(ReceivePacket(3, length_, buffer_, crc, eof_));
  EXPECT_EQ(Answers(), "\x06\x06\x15\x15\x06");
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

TEST_F(DamageTest, ThreeSilencesFail) {
  const int64_t start = Now();
  EXPECT_FALSE(ReceivePacket(3, length_, buffer_, true, eof_));
  EXPECT_EQ(Sent(), "\x15\x15\x15\x18\x18");
  ASSERT_EQ(MessageTexts(), std::vector<std::string>{"Timed out waiting for sender"});
  EXPECT_NEAR(static_cast<double>(messages[0].at_ms - start), 30000.0, 300.0);
}

TEST_F(DamageTest, EotAndCanAsTheFirstByte) {
  pc.Receive("\x04");
  int length = 0;
  bool eof = false;
  EXPECT_TRUE(ReceivePacket(1, length, buffer_, true, eof));
  EXPECT_TRUE(eof);
  EXPECT_EQ(Sent(), "\x06");

  pc.Receive("\x18\x18");
  eof = false;
  EXPECT_FALSE(ReceivePacket(1, length, buffer_, true, eof));
  EXPECT_FALSE(eof);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Canceled by remote"});
}

}  // namespace
}  // namespace xytest
