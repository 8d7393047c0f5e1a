// A clock for runs against real peers that a test or benchmark steers: it
// runs a hook on the program's own thread at every wait (so that a key can
// be pressed at a chosen moment of a transfer), and once the steering side
// knows that nothing more can arrive (the peer is dead, the line gone) it
// stops waiting: every wait then only looks at the devices once and moves
// this clock's time on by its length, so that the program's time-outs run
// out at once, in the order and with the results they would have had.
#pragma once

#include <atomic>
#include <functional>

#include "platform/dos/clock.h"

namespace peer {

class SteeredClock : public platform::dos::Clock {
 public:
  explicit SteeredClock(platform::dos::Clock& real) : real_(real) {}

  platform::dos::TimeOfDay Now() override {
    const platform::dos::TimeOfDay t = real_.Now();
    int64_t ms = ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + int64_t{t.hundredths} * 10;
    ms = (ms + skipped_ms_) % kDayMs;
    platform::dos::TimeOfDay out;
    out.hundredths = static_cast<int>(ms / 10 % 100);
    out.second = static_cast<int>(ms / 1000 % 60);
    out.minute = static_cast<int>(ms / 60000 % 60);
    out.hour = static_cast<int>(ms / 3600000);
    return out;
  }
  int64_t Millis() override { return real_.Millis() + skipped_ms_; }
  void Delay(int ms) override {
    Hook();
    if (!skipping_) return real_.Delay(ms);
    real_.WaitForInput(0, 0);
    skipped_ms_ += ms;
  }
  void WaitForInput(int ms, unsigned sources) override {
    Hook();
    if (!skipping_) return real_.WaitForInput(ms, sources);
    real_.WaitForInput(0, sources);
    skipped_ms_ += ms < 0 ? 1000 : ms;
  }

  // From now on, waits take no real time. Safe from any thread.
  void StopWaiting() { skipping_ = true; }
  // Runs at every wait, on the waiting thread; set before the program runs.
  std::function<void()> on_wait;

 private:
  static constexpr int64_t kDayMs = 24 * 3600 * 1000;
  void Hook() {
    if (on_wait) on_wait();
  }
  platform::dos::Clock& real_;
  std::atomic<bool> skipping_{false};
  int64_t skipped_ms_ = 0;
};

}  // namespace peer
