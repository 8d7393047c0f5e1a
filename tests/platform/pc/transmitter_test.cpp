// The virtual UART's transmitter: order, the hand-overs (by the program, when
// full, by its own thread), and Finish, against a recording device whose
// writes the test can hold up.
#include "platform/pc/transmitter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::pc {
namespace {

// So long that the transmitter's own thread never hands over during a test
// that looks at the other hand-overs.
constexpr int kNeverMs = 600000;

// A device that records every write; while held, a write waits until the
// test lets go.
class Device {
 public:
  void Write(const uint8_t* data, std::size_t n) {
    std::unique_lock<std::mutex> lock(m_);
    ++entered_;
    cv_.notify_all();
    cv_.wait(lock, [this] { return !held_; });
    bytes_.append(reinterpret_cast<const char*>(data), n);
    writes_.push_back(n);
    cv_.notify_all();
  }
  void Hold() {
    std::lock_guard<std::mutex> lock(m_);
    held_ = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_);
    held_ = false;
    cv_.notify_all();
  }
  // Waits until `n` writes have started (they may be held).
  void WaitForWrites(int n) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return entered_ >= n; });
  }
  // Waits until `n` bytes have been written.
  void WaitForBytes(std::size_t n) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return bytes_.size() >= n; });
  }
  std::string Bytes() {
    std::lock_guard<std::mutex> lock(m_);
    return bytes_;
  }
  std::vector<std::size_t> Writes() {
    std::lock_guard<std::mutex> lock(m_);
    return writes_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool held_ = false;
  int entered_ = 0;
  std::string bytes_;
  std::vector<std::size_t> writes_;
};

std::string Pattern(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
  return s;
}

void PutAll(Transmitter& tx, const std::string& bytes) {
  for (char c : bytes) tx.Put(static_cast<uint8_t>(c));
}

// The program's flushes and the thread's hand-overs interleave; every byte
// still arrives once and in order.
TEST(Transmitter, EveryByteArrivesOnceAndInOrder) {
  Device device;
  Transmitter tx([&](const uint8_t* d, std::size_t n) { device.Write(d, n); });
  const std::string sent = Pattern(100000);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    tx.Put(static_cast<uint8_t>(sent[i]));
    if (i % 1029 == 1028) tx.Flush();
  }
  tx.Finish();
  EXPECT_EQ(device.Bytes(), sent);
  EXPECT_EQ(tx.Waiting(), 0u);
}

// What gathered before the program waits goes in one write: a block is one
// system call, not one a byte.
TEST(Transmitter, ABlockGoesInOneWriteWhenTheProgramFlushes) {
  Device device;
  Transmitter tx([&](const uint8_t* d, std::size_t n) { device.Write(d, n); }, kNeverMs);
  const std::string block = Pattern(1029);
  PutAll(tx, block);
  EXPECT_TRUE(device.Writes().empty());
  tx.Flush();
  EXPECT_EQ(device.Writes(), (std::vector<std::size_t>{1029}));
  EXPECT_EQ(device.Bytes(), block);
  tx.Flush();  // nothing waits: no write
  EXPECT_EQ(device.Writes().size(), 1u);
}

// A full queue is handed over by the Put that filled it.
TEST(Transmitter, AFullQueueIsHandedOverAtOnce) {
  Device device;
  Transmitter tx([&](const uint8_t* d, std::size_t n) { device.Write(d, n); }, kNeverMs);
  const std::string sent = Pattern(Transmitter::kQueueLimit + 10);
  PutAll(tx, sent);
  EXPECT_EQ(device.Writes(), (std::vector<std::size_t>{Transmitter::kQueueLimit}));
  EXPECT_EQ(tx.Waiting(), 10u);
  tx.Finish();
  EXPECT_EQ(device.Bytes(), sent);
}

// Bytes the program leaves without waiting afterwards (terminal mode while
// the peer keeps talking) still reach the device, by the thread.
TEST(Transmitter, BytesLeftWaitingAreHandedOverByTheThread) {
  Device device;
  Transmitter tx([&](const uint8_t* d, std::size_t n) { device.Write(d, n); });
  PutAll(tx, "AT\r");
  device.WaitForBytes(3);
  EXPECT_EQ(device.Bytes(), "AT\r");
}

// Finish returns only once the device has every byte, those of a write in
// progress on the thread included: settings changed after it apply to later
// bytes only.
TEST(Transmitter, FinishWaitsForTheWriteInProgress) {
  Device device;
  Transmitter tx([&](const uint8_t* d, std::size_t n) { device.Write(d, n); });
  device.Hold();
  PutAll(tx, "ABC");
  device.WaitForWrites(1);  // the thread took them and is writing
  EXPECT_EQ(tx.Waiting(), 0u);
  std::thread releaser([&] { device.Release(); });
  tx.Finish();
  EXPECT_EQ(device.Bytes(), "ABC");
  releaser.join();
}

// A transmitter that never sent starts no thread, and ending it returns.
TEST(Transmitter, OneThatNeverSentEndsAtOnce) {
  Device device;
  { Transmitter tx([&](const uint8_t* d, std::size_t n) { device.Write(d, n); }); }
  EXPECT_TRUE(device.Writes().empty());
}

}  // namespace
}  // namespace platform::pc
