// The virtual UART's transmitter: order, gathering, back-pressure and
// Finish, against a recording device whose writes the test can hold up.
#include "platform/pc/transmitter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::pc {
namespace {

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
  // Waits until a write has started (it may be held).
  void WaitForWrites(int n) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return entered_ >= n; });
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

TEST(Transmitter, EveryByteArrivesOnceAndInOrder) {
  Device device;
  Transmitter tx([&](const uint8_t* d, std::size_t n) { device.Write(d, n); });
  const std::string sent = Pattern(100000);
  for (char c : sent) tx.Put(static_cast<uint8_t>(c));
  EXPECT_TRUE(tx.Finish());
  EXPECT_EQ(device.Bytes(), sent);
  EXPECT_EQ(tx.Waiting(), 0u);
}

// While the device is busy with one write, what the program sends gathers
// and goes in one write afterwards: a block is not one write a byte.
TEST(Transmitter, BytesSentDuringAWriteGoInTheNextOne) {
  Device device;
  Transmitter tx([&](const uint8_t* d, std::size_t n) { device.Write(d, n); });
  device.Hold();
  tx.Put(1);
  device.WaitForWrites(1);
  const std::string block = Pattern(1029);
  for (char c : block) tx.Put(static_cast<uint8_t>(c));
  device.Release();
  EXPECT_TRUE(tx.Finish());
  EXPECT_EQ(device.Writes(), (std::vector<std::size_t>{1, 1029}));
  EXPECT_EQ(device.Bytes(), std::string(1, '\x01') + block);
}

// A device slower than the program holds the program back once the queue is
// full, and nothing is lost meanwhile.
TEST(Transmitter, AFullQueueHoldsThePutterBackWithoutLosingBytes) {
  Device device;
  Transmitter tx([&](const uint8_t* d, std::size_t n) { device.Write(d, n); });
  device.Hold();
  tx.Put(0);
  device.WaitForWrites(1);
  const std::string sent = Pattern(3 * Transmitter::kQueueLimit);
  std::thread putter([&] {
    for (char c : sent) tx.Put(static_cast<uint8_t>(c));
  });
  // The putter fills the queue and waits: no more than the limit is queued
  // behind the write in progress.
  while (tx.Waiting() < Transmitter::kQueueLimit + 1) std::this_thread::yield();
  EXPECT_EQ(tx.Waiting(), Transmitter::kQueueLimit + 1);
  device.Release();
  putter.join();
  EXPECT_TRUE(tx.Finish());
  EXPECT_EQ(device.Bytes(), std::string(1, '\0') + sent);
}

// Finish returns only once the device has every byte, the one in a write in
// progress included: settings changed after it apply to later bytes only.
TEST(Transmitter, FinishWaitsForTheWriteInProgress) {
  Device device;
  Transmitter tx([&](const uint8_t* d, std::size_t n) { device.Write(d, n); });
  device.Hold();
  for (char c : std::string("ABC")) tx.Put(static_cast<uint8_t>(c));
  device.WaitForWrites(1);
  std::thread releaser([&] { device.Release(); });
  EXPECT_TRUE(tx.Finish());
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
