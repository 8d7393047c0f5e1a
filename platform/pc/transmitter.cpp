// The virtual UART's transmitter: a queue and the thread that empties it.
//
// Choices made here:
//  - The thread starts with the first byte put, so a port that never sends
//    costs no thread.
//  - The thread is woken only when it waits for work; while it is in a write,
//    bytes simply gather and go with the next one.
//  - The thread blocks every signal: they belong to the main program.
#include "platform/pc/transmitter.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>

namespace platform::pc {

Transmitter::Transmitter(WriteFn write, int no_progress_ms)
    : write_(std::move(write)), no_progress_ms_(no_progress_ms) {
  queue_.reserve(kQueueLimit);
  sending_.reserve(kQueueLimit);
}

Transmitter::~Transmitter() {
  Finish();
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
}

bool Transmitter::WaitWithProgress(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done) {
  while (!done()) {
    const uint64_t seen = progress_;
    const bool moved = moved_.wait_for(lock, std::chrono::milliseconds(no_progress_ms_),
                                       [&] { return done() || progress_ != seen; });
    if (!moved) return false;
  }
  return true;
}

void Transmitter::Put(uint8_t b) {
  std::unique_lock<std::mutex> lock(m_);
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  if (queue_.size() >= kQueueLimit &&
      !WaitWithProgress(lock, [this] { return queue_.size() < kQueueLimit; })) {
    return;  // the device takes nothing: the byte is lost, as on a dead line
  }
  queue_.push_back(b);
  if (idle_) {
    idle_ = false;
    work_.notify_one();
  }
}

bool Transmitter::Finish() {
  std::unique_lock<std::mutex> lock(m_);
  if (WaitWithProgress(lock, [this] { return queue_.empty() && sending_.empty(); })) return true;
  queue_.clear();
  return false;
}

std::size_t Transmitter::Waiting() {
  std::lock_guard<std::mutex> lock(m_);
  return queue_.size() + sending_.size();
}

void Transmitter::Run() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    if (queue_.empty()) {
      if (stop_) return;
      idle_ = true;
      work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      continue;
    }
    sending_.swap(queue_);
    moved_.notify_all();  // room in the queue again
    lock.unlock();
    write_(sending_.data(), sending_.size());
    lock.lock();
    sending_.clear();
    ++progress_;
    moved_.notify_all();
  }
}

}  // namespace platform::pc
