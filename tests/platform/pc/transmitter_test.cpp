// The virtual UART's transmitter queue: order, one write a hand-over, the
// hand-over of a full queue, and the first-byte signal its owner relies on
// to get a busy program's bytes out. (Who hands over when, with the
// interrupt flag, is the virtual PC's part: tests/serial/virtual_line_test.)
#include "platform/pc/transmitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::pc {
namespace {

// Records every write.
struct Device {
  std::string bytes;
  std::vector<std::size_t> writes;
  Transmitter::WriteFn Fn() {
    return [this](const uint8_t* d, std::size_t n) {
      bytes.append(reinterpret_cast<const char*>(d), n);
      writes.push_back(n);
    };
  }
};

std::string Pattern(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
  return s;
}

// Puts every byte; how many of them found the queue empty.
int PutAll(Transmitter& tx, const std::string& bytes) {
  int first = 0;
  for (char c : bytes) first += tx.Put(static_cast<uint8_t>(c)) ? 1 : 0;
  return first;
}

// What gathered goes in one write, in order; a hand-over with nothing
// waiting writes nothing; blocks handed over in turn arrive once each.
TEST(Transmitter, EachHandOverIsOneWriteInOrder) {
  Device device;
  Transmitter tx(device.Fn());
  const std::string sent = Pattern(100 * 1029);
  for (std::size_t at = 0; at < sent.size(); at += 1029) {
    PutAll(tx, sent.substr(at, 1029));
    EXPECT_EQ(tx.Waiting(), 1029u);
    tx.HandOver();
    tx.HandOver();  // nothing waits: no write
  }
  EXPECT_EQ(device.bytes, sent);
  EXPECT_EQ(device.writes, std::vector<std::size_t>(100, 1029));
  EXPECT_EQ(tx.Waiting(), 0u);
}

// A full queue is handed over by the Put that filled it.
TEST(Transmitter, AFullQueueIsHandedOverAtOnce) {
  Device device;
  Transmitter tx(device.Fn());
  const std::string sent = Pattern(2 * Transmitter::kQueueLimit + 10);
  PutAll(tx, sent);
  EXPECT_EQ(device.writes, (std::vector<std::size_t>{Transmitter::kQueueLimit, Transmitter::kQueueLimit}));
  EXPECT_EQ(tx.Waiting(), 10u);
  tx.HandOver();
  EXPECT_EQ(device.bytes, sent);
}

// Put says when the queue was empty before it: once a hand-over, so that
// the owner wakes whoever hands over at most once for a block.
TEST(Transmitter, PutTellsTheFirstByteAfterEachHandOver) {
  Device device;
  Transmitter tx(device.Fn());
  EXPECT_EQ(PutAll(tx, Pattern(1029)), 1);
  EXPECT_EQ(PutAll(tx, "more"), 0);
  tx.HandOver();
  EXPECT_EQ(PutAll(tx, "AT\r"), 1);
  // The Put that fills the queue hands it over; the next byte is a first.
  EXPECT_EQ(PutAll(tx, Pattern(Transmitter::kQueueLimit - 3)), 0);
  EXPECT_EQ(tx.Waiting(), 0u);
  EXPECT_TRUE(tx.Put('x'));
}

}  // namespace
}  // namespace platform::pc
