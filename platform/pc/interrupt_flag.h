// The CPU's interrupt flag as the virtual PC plays it: a lock between the
// program, which takes it (cli) around register accesses that a receive
// interrupt must not split, once for every byte it sends, and the receive
// thread, which takes it while it runs the handler for a run of bytes.
//
// The lock is biased towards the program: the program's Disable and Enable
// are a store each and a compiler fence (LightFence), and only the receive
// thread, taking the flag a few hundred times a second at most, pays for a
// process-wide barrier (HeavyFence). When the receive thread wants the flag,
// it says so, waits until the program is outside its section, and holds the
// flag until it is done; a program that meanwhile comes to Disable steps
// back and sleeps until the receive thread gives it up.
//
// Contract:
//  - The program side is every thread but the one that called
//    BecomeReceiveThread, and the program runs on one thread at a time.
//  - Disable and Enable nest on each side: only the outermost pair takes and
//    gives up the flag, so a handler's own pair works while the receive
//    thread holds the flag for it. Enable on a side that does not hold the
//    flag does nothing.
//  - Between a side's Disable and its Enable the other side holds no flag,
//    and what one side wrote while holding it is seen by the other once it
//    holds the flag in turn.
#pragma once

#include <atomic>

#include "platform/pc/asymmetric_fence.h"

namespace platform::pc {

class InterruptFlag;
namespace flag_detail {
// The flag the calling thread is the receive thread of, if any.
extern constinit thread_local const InterruptFlag* t_receives_for;
}  // namespace flag_detail

class InterruptFlag {
 public:
  InterruptFlag();

  // Marks the calling thread as this flag's receive thread, for good.
  void BecomeReceiveThread();

  // Inline: the program calls them for every byte it sends.
  void Disable() {
    if (OnReceiveThread()) [[unlikely]] {
      if (receiver_depth_++ == 0) ReceiverTakes();
      return;
    }
    const int depth = program_depth_.load(std::memory_order_relaxed);
    program_depth_.store(depth + 1, std::memory_order_relaxed);
    if (depth > 0) [[unlikely]] return;
    LightFence();
    if (receiver_in_.load(std::memory_order_acquire)) [[unlikely]] ProgramStepsBack();
  }
  void Enable() {
    if (OnReceiveThread()) [[unlikely]] {
      if (receiver_depth_ == 0 || --receiver_depth_ > 0) return;
      ReceiverGivesUp();
      return;
    }
    const int depth = program_depth_.load(std::memory_order_relaxed);
    if (depth == 0) [[unlikely]] return;
    program_depth_.store(depth - 1, std::memory_order_release);
  }

  // Whether the calling thread's side holds the flag. Inline: asked for
  // every byte sent.
  bool HeldHere() const {
    return (OnReceiveThread() ? receiver_depth_ : program_depth_.load(std::memory_order_relaxed)) > 0;
  }

 private:
  bool OnReceiveThread() const { return flag_detail::t_receives_for == this; }
  // The program found the receive thread holding or wanting the flag: it
  // steps back, sleeps until the flag is given up, and takes it then.
  void ProgramStepsBack();
  void ReceiverTakes();
  void ReceiverGivesUp();

  std::atomic<int> program_depth_{0};  // the program's thread writes it; the receive thread reads != 0
  std::atomic<bool> receiver_in_{false};
  std::atomic<bool> program_waits_{false};
  int receiver_depth_ = 0;  // the receive thread alone
};

}  // namespace platform::pc
