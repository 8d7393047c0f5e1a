// One UART's transmitter as the virtual PC plays it: what the program wrote
// to THR, gathered so that a block goes to the device in one write.
//
// The queue is guarded by the interrupt flag, as a UART's registers are:
// the driver writes THR with interrupts disabled (SendByte), and whoever
// else touches the queue (the program before it waits, the receive thread
// while it runs the line for a busy program) holds the flag too. So Put is
// a load and two stores, with no lock and no fence.
//
// When the queue is handed over is the virtual PC's business (its header
// says when); this class only keeps the order and the bytes.
//
// Contract:
//  - Put and HandOver are called with the interrupt flag held (by either
//    side). Bytes reach the write function in the order they were put, each
//    once; the write function runs inside HandOver, on the calling thread.
//  - Put hands the queue over itself when it is full (kQueueLimit bytes),
//    as the program waits for THRE on a real line.
//  - Put says whether the queue was empty before the byte, so that the
//    owner can see to it that somebody hands this byte over.
//  - Waiting may be read from any thread without the flag: a hint, exact
//    only for the flag's holder.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::pc {

class Transmitter {
 public:
  using WriteFn = std::function<void(const uint8_t* data, std::size_t n)>;
  static constexpr std::size_t kQueueLimit = 4096;

  explicit Transmitter(WriteFn write) : write_(std::move(write)) {}
  Transmitter(const Transmitter&) = delete;
  Transmitter& operator=(const Transmitter&) = delete;

  // Inline: the program calls it for every byte it sends.
  bool Put(uint8_t b) {
    const std::size_t n = count_.load(std::memory_order_relaxed);
    bytes_[n] = b;
    count_.store(n + 1, std::memory_order_relaxed);
    if (n + 1 == kQueueLimit) [[unlikely]] HandOver();
    return n == 0;
  }
  // Writes what waits, in one call of the write function; nothing when
  // nothing waits. Emptied before the write: a write that fails drops the
  // bytes (the device's own report says so), it never sends them twice.
  // Out of line, so that Put stays small where it is inlined.
  [[gnu::noinline]] void HandOver() {
    const std::size_t n = count_.load(std::memory_order_relaxed);
    if (n == 0) return;
    count_.store(0, std::memory_order_relaxed);
    write_(bytes_.data(), n);
  }
  std::size_t Waiting() const { return count_.load(std::memory_order_relaxed); }

 private:
  WriteFn write_;
  std::array<uint8_t, kQueueLimit> bytes_{};
  std::atomic<std::size_t> count_{0};
};

}  // namespace platform::pc
