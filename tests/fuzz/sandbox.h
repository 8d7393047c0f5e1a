// What every fuzz run stands on: the program's state at its defaults, the
// FakePc with COM1 open and the FakeClock in force, the headless screen,
// Halt turned into an exception, and an empty directory of the process's
// own as the current directory and WorkPath (the caller's current
// directory comes back at the end). A run is one Sandbox's life; the next
// starts from the same state, so an input does the same every time it
// runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/pc/fake_pc.h"
#include "tests/xymodem/scripted_peer.h"

namespace fuzz {

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // The sandbox directory, with its slash.
  static const std::string& Dir();
  // Runs `body`, taking the ends the program may come to on outside input
  // (Halt, a wait for a key that never comes) as the end of the run.
  template <typename F>
  static void Run(F body) {
    try {
      body();
    } catch (const platform::dos::HaltCalled&) {
    } catch (const platform::dos::FakeClock::Stalled&) {
    }
  }

  platform::pc::FakePc pc;
  platform::dos::FakeClock clock;

 private:
  std::string caller_dir_;
};

// Reads input bytes in order; past the end it gives zeros.
class InputReader {
 public:
  InputReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() << 8 | Byte()); }
  // The next n bytes (fewer at the end).
  std::string Bytes(std::size_t n);
  // What is left.
  std::string Rest();
  bool AtEnd() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Whole files in the current directory, as the engine tests write and read
// them.
using xytest::ReadFile;
using xytest::WriteFile;

}  // namespace fuzz
