// One UART's transmitter as the virtual PC plays it. A byte written to THR
// joins a queue; the queue is handed to the device in one write when the
// program is about to wait (the virtual PC flushes every transmitter from
// the clock's wait hook), when it is full, and in any case within a couple
// of milliseconds, by a thread of the transmitter's own that looks every
// two milliseconds while the program is sending. So a block of 1029 bytes costs
// one system call on the program's own thread, an acknowledgement goes out
// before the program sleeps on the answer, and a program busy with other
// things (terminal mode with a peer that never stops talking) still gets
// its typing out at once for a person's purposes.
//
// Contract:
//  - Put is called by one thread at a time (the program's); it takes no
//    lock, as it runs for every byte sent.
//  - Bytes reach the write function in the order they were put, each once,
//    one call at a time. The write function may be called on the thread
//    that calls Put or Flush, or on the transmitter's thread; it is never
//    called while the queue's lock is held.
//  - Put never waits for the device unless the queue is full; then it hands
//    the queue over itself, as the program waits for THRE on a real line.
//  - Flush hands over what waits; it is cheap when nothing does. Finish
//    returns only once every byte put before it has been written, a write
//    in progress on the thread included (so that what was sent goes out
//    under the settings it was sent under, and before a port is closed).
//  - The thread starts with the first byte put and sleeps, without waking,
//    once nothing has been put for kIdleMs.
//  - The destructor flushes, then stops the thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/pc/asymmetric_fence.h"

namespace platform::pc {

class Transmitter {
 public:
  using WriteFn = std::function<void(const uint8_t* data, std::size_t n)>;
  static constexpr std::size_t kQueueLimit = 4096;  // a power of two
  static constexpr uint64_t kMask = kQueueLimit - 1;
  static constexpr int kIdleMs = 10;

  // `look_ms`: how often the thread looks for bytes the program left
  // waiting (tests make it long to see the other hand-overs alone).
  explicit Transmitter(WriteFn write, int look_ms = 2);
  ~Transmitter();
  Transmitter(const Transmitter&) = delete;
  Transmitter& operator=(const Transmitter&) = delete;

  // Inline: the program calls it for every byte it sends.
  void Put(uint8_t b) {
    const uint64_t t = tail_.load(std::memory_order_relaxed);
    if (!started_ || t - head_.load(std::memory_order_acquire) >= kQueueLimit) MakeRoom();
    ring_[t & kMask] = b;
    tail_.store(t + 1, std::memory_order_release);
    put_since_look_.store(true, std::memory_order_relaxed);
    LightFence();
    if (asleep_.load(std::memory_order_relaxed)) WakeThread();
    if (t + 1 - head_.load(std::memory_order_acquire) >= kQueueLimit) Flush();
  }
  void Flush();
  void Finish();
  // Bytes put and not yet handed over (for tests and reports).
  std::size_t Waiting();

 private:
  void Run();
  void HandOver();  // with write_m_ held
  // Before the first byte, starts the thread; with the queue full, hands
  // it over (only Put moves the tail, so the caller's tail stays right).
  void MakeRoom();
  void WakeThread();

  WriteFn write_;
  const int look_ms_;
  // The queue: a ring that Put fills at tail_ and a hand-over empties from
  // head_ (with write_m_ held, so one at a time). Both count bytes since
  // the start.
  std::array<uint8_t, kQueueLimit> ring_{};
  std::atomic<uint64_t> tail_{0};
  std::atomic<uint64_t> head_{0};
  std::mutex write_m_;  // held while bytes are taken from the ring and written
  std::vector<uint8_t> sending_;  // under write_m_
  std::mutex m_;  // the thread's sleep and stop
  std::condition_variable wake_;
  std::atomic<bool> asleep_{true};  // the thread waits for a first byte
  std::atomic<bool> put_since_look_{false};
  bool stop_ = false;
  bool started_ = false;  // the program's thread alone
  std::thread thread_;
};

}  // namespace platform::pc
