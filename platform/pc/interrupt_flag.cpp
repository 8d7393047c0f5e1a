// The interrupt flag's two sides.
//
// Choices made here:
//  - Which side a thread is on is a thread-local mark holding the flag it
//    receives for, so that several virtual PCs in one process (tests) each
//    know their own receive thread.
//  - The receive thread, once it has said it wants the flag, never steps
//    back: it waits for the program to leave its section, yielding at first
//    (a section is a few register accesses), then sleeping, from 20 us up
//    to 1 ms a time, for a program put aside by the scheduler or one that
//    holds the flag across a long write (a port closing on a stalled line).
//    The program is the side that steps back, so the two never both wait.
//  - The program sleeps on the receiver's flag (a futex wait) only after it
//    said so in program_waits_, and the receive thread wakes it only when
//    that is set, so a flag given up with nobody waiting costs no call.
#include "platform/pc/interrupt_flag.h"

#include <sched.h>
#include <time.h>

namespace platform::pc {

namespace flag_detail {
constinit thread_local const InterruptFlag* t_receives_for = nullptr;
}  // namespace flag_detail

namespace {
constexpr int kYieldsBeforeSleeping = 64;
constexpr long kFirstNapNs = 20000;
constexpr long kLongestNapNs = 1000000;
}  // namespace

InterruptFlag::InterruptFlag() { UseAsymmetricFences(); }

void InterruptFlag::BecomeReceiveThread() { flag_detail::t_receives_for = this; }

void InterruptFlag::ProgramStepsBack() {
  for (;;) {
    program_depth_.store(0, std::memory_order_seq_cst);  // it steps back from its outermost Disable
    program_waits_.store(true, std::memory_order_seq_cst);
    while (receiver_in_.load(std::memory_order_seq_cst)) receiver_in_.wait(true, std::memory_order_seq_cst);
    program_waits_.store(false, std::memory_order_relaxed);
    program_depth_.store(1, std::memory_order_relaxed);
    LightFence();
    if (!receiver_in_.load(std::memory_order_acquire)) return;
  }
}

void InterruptFlag::ReceiverTakes() {
  receiver_in_.store(true, std::memory_order_relaxed);
  HeavyFence();
  long nap_ns = kFirstNapNs;
  for (int turn = 0; program_depth_.load(std::memory_order_acquire) != 0; ++turn) {
    if (turn < kYieldsBeforeSleeping) {
      sched_yield();
      continue;
    }
    timespec pause{0, nap_ns};
    nanosleep(&pause, nullptr);
    if (nap_ns < kLongestNapNs) nap_ns = nap_ns * 2 > kLongestNapNs ? kLongestNapNs : nap_ns * 2;
  }
}

void InterruptFlag::ReceiverGivesUp() {
  receiver_in_.store(false, std::memory_order_seq_cst);
  if (program_waits_.load(std::memory_order_seq_cst)) receiver_in_.notify_all();
}

}  // namespace platform::pc
