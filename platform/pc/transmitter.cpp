// The virtual UART's transmitter: a ring, its hand-over, and the thread that
// hands over what the program left waiting.
//
// Choices made here:
//  - Put stores the byte and the tail, then (after a LightFence) reads
//    whether the thread sleeps; the thread, going to sleep, says so and then
//    (after a HeavyFence) looks at the tail again. So either Put sees it
//    asleep and wakes it, or it sees the byte: no byte is left for a
//    sleeping thread, and Put pays no fence instruction for it.
//  - Writes are ordered by one lock held from taking bytes off the ring to
//    the end of the write, so a flush by the program and one by the thread
//    never overtake each other.
//  - The thread looks every look_ms while bytes are being put and goes to
//    sleep after kIdleMs (10 ms) without any; the next Put wakes it. An
//    idle program therefore costs nothing, and a sending one about five
//    hundred wake-ups a second on this thread. The time before it sleeps
//    is short because a program that sent and now waits for an answer is
//    idle too (a batch receiver that takes seconds to ask for the next
//    file, a typed key in terminal mode); it only has to bridge the gaps
//    between the blocks of a transfer, which come far more often.
//  - The thread blocks every signal: they belong to the main program.
#include "platform/pc/transmitter.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstring>

namespace platform::pc {

Transmitter::Transmitter(WriteFn write, int look_ms) : write_(std::move(write)), look_ms_(look_ms) {
  UseAsymmetricFences();
  sending_.reserve(kQueueLimit);
}

Transmitter::~Transmitter() {
  Finish();
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void Transmitter::MakeRoom() {
  if (!started_) {
    started_ = true;
    thread_ = std::thread([this] { Run(); });
  }
  if (Waiting() >= kQueueLimit) Flush();
}

void Transmitter::WakeThread() {
  std::lock_guard<std::mutex> lock(m_);
  asleep_.store(false, std::memory_order_seq_cst);
  wake_.notify_one();
}

void Transmitter::HandOver() {
  const uint64_t h = head_.load(std::memory_order_relaxed);
  const uint64_t t = tail_.load(std::memory_order_acquire);
  if (t == h) return;
  const std::size_t n = static_cast<std::size_t>(t - h);
  const std::size_t from = static_cast<std::size_t>(h & kMask);
  const std::size_t first = n < kQueueLimit - from ? n : kQueueLimit - from;
  sending_.resize(n);
  std::memcpy(sending_.data(), ring_.data() + from, first);
  std::memcpy(sending_.data() + first, ring_.data(), n - first);
  head_.store(t, std::memory_order_release);
  write_(sending_.data(), n);
}

void Transmitter::Flush() {
  if (Waiting() == 0) return;
  std::lock_guard<std::mutex> writing(write_m_);
  HandOver();
}

void Transmitter::Finish() {
  std::lock_guard<std::mutex> writing(write_m_);
  HandOver();
}

std::size_t Transmitter::Waiting() {
  return static_cast<std::size_t>(tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire));
}

void Transmitter::Run() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  pthread_setname_np(pthread_self(), "uart-transmit");  // as top -H and perf show it
  const int idle_looks = kIdleMs / (look_ms_ > 0 ? look_ms_ : 1);
  int quiet_looks = 0;
  std::unique_lock<std::mutex> lock(m_);
  while (!stop_) {
    if (asleep_.load(std::memory_order_seq_cst)) {
      wake_.wait(lock, [this] { return stop_ || !asleep_.load(std::memory_order_seq_cst); });
      quiet_looks = 0;
      continue;
    }
    wake_.wait_for(lock, std::chrono::milliseconds(look_ms_), [this] { return stop_; });
    if (stop_) break;
    lock.unlock();
    Flush();
    lock.lock();
    if (put_since_look_.exchange(false, std::memory_order_relaxed)) {
      quiet_looks = 0;
    } else if (++quiet_looks >= idle_looks) {
      // Say so first, then look again: a Put after this sees the flag.
      asleep_.store(true, std::memory_order_relaxed);
      HeavyFence();
      if (Waiting() != 0) {
        asleep_.store(false, std::memory_order_seq_cst);
      }
    }
  }
}

}  // namespace platform::pc
