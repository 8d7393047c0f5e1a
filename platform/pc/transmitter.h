// One UART's transmitter as the virtual PC plays it: a byte written to THR
// joins a queue, and a thread of the transmitter's own hands the queue to the
// device in order, every byte that has gathered in one write, while the
// program goes on. So a block of 1029 bytes costs a few system calls instead
// of one a byte, and nothing is ever held back: the thread writes as soon as
// a byte is queued, as a UART starts shifting as soon as THR is loaded.
//
// Contract:
//  - Bytes reach the write function in the order they were put, each once.
//    The function is called on the transmitter's thread only, never two
//    calls at a time, and never while the queue's lock is held.
//  - Put waits while kQueueLimit bytes are queued (the device is slower than
//    the program), as the program waits for THRE on a real line. A device
//    that takes nothing for longer than the no-progress bound gets the byte
//    dropped instead: the write function's own bound then decides.
//  - Finish returns once every byte put before it has been handed to the
//    device, so that what was sent goes out under the settings it was sent
//    under and before a port is closed. When the device makes no progress
//    for the no-progress bound, Finish drops what is left and returns false.
//  - The destructor finishes, then stops the thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::pc {

class Transmitter {
 public:
  using WriteFn = std::function<void(const uint8_t* data, std::size_t n)>;
  static constexpr std::size_t kQueueLimit = 4096;

  // `no_progress_ms`: how long Put and Finish wait for a device that takes
  // nothing (the write function is expected to give up well within it).
  explicit Transmitter(WriteFn write, int no_progress_ms = 3000);
  ~Transmitter();
  Transmitter(const Transmitter&) = delete;
  Transmitter& operator=(const Transmitter&) = delete;

  void Put(uint8_t b);
  bool Finish();
  // Bytes queued or being written (for tests and reports).
  std::size_t Waiting();

 private:
  void Run();
  // Waits (lock held) until `done` holds or the device made no progress for
  // the bound; false on the latter.
  bool WaitWithProgress(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);

  WriteFn write_;
  const int no_progress_ms_;
  std::mutex m_;
  std::condition_variable work_;   // the thread waits here for bytes
  std::condition_variable moved_;  // Put and Finish wait here for progress
  std::vector<uint8_t> queue_;     // put, not yet taken by the thread
  std::vector<uint8_t> sending_;   // taken by the thread, being written
  bool idle_ = true;               // the thread waits for work
  bool stop_ = false;
  uint64_t progress_ = 0;          // counts the writes done
  std::thread thread_;
};

}  // namespace platform::pc
