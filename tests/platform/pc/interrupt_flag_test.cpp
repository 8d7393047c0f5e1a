// The virtual PC's interrupt flag: the program and the receive thread never
// hold it together, under contention as heavy as a transfer makes it, and
// nesting on each side keeps it held until the outermost Enable.
#include "platform/pc/interrupt_flag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace platform::pc {
namespace {

// A count bumped by a load and a store (not one atomic add), so that two
// sides inside the flag at once lose updates and the total comes out short.
void Bump(std::atomic<int>& count, std::atomic<bool>& inside, std::atomic<int>& overlaps) {
  if (inside.exchange(true)) overlaps.fetch_add(1);
  count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  inside.store(false);
}

TEST(InterruptFlagTest, ProgramAndReceiveThreadNeverHoldItTogether) {
  InterruptFlag flag;
  std::atomic<int> count{0}, overlaps{0};
  std::atomic<bool> inside{false};
  constexpr int kProgramTurns = 100000;  // one a byte sent
  constexpr int kProgramBumps = 8;       // long enough for the sides to meet
  constexpr int kBytesARun = 20;         // the receiver takes it once a run
  std::atomic<bool> started{false}, program_done{false};
  int receiver_turns = 0;
  std::thread receiver([&] {
    flag.BecomeReceiveThread();
    started = true;
    while (!program_done) {
      flag.Disable();
      for (int b = 0; b < kBytesARun; ++b) {
        flag.Disable();  // the handler's own pair
        Bump(count, inside, overlaps);
        flag.Enable();
      }
      EXPECT_TRUE(flag.HeldHere());
      flag.Enable();
      ++receiver_turns;
    }
  });
  while (!started) std::this_thread::yield();
  for (int i = 0; i < kProgramTurns; ++i) {
    flag.Disable();
    for (int b = 0; b < kProgramBumps; ++b) Bump(count, inside, overlaps);
    flag.Enable();
  }
  program_done = true;
  receiver.join();
  EXPECT_GT(receiver_turns, 0);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(count.load(), kProgramTurns * kProgramBumps + receiver_turns * kBytesARun);
}

TEST(InterruptFlagTest, NestedPairsHoldItUntilTheOutermostEnable) {
  InterruptFlag flag;
  EXPECT_FALSE(flag.HeldHere());
  flag.Enable();  // not held: nothing happens
  EXPECT_FALSE(flag.HeldHere());
  flag.Disable();
  flag.Disable();
  flag.Enable();
  EXPECT_TRUE(flag.HeldHere());

  // The receive thread must wait until the program's outermost Enable.
  std::atomic<bool> receiver_has_it{false};
  std::thread receiver([&] {
    flag.BecomeReceiveThread();
    EXPECT_FALSE(flag.HeldHere());
    flag.Disable();
    receiver_has_it = true;
    flag.Enable();
  });
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_FALSE(receiver_has_it.load());
  flag.Enable();
  EXPECT_FALSE(flag.HeldHere());
  receiver.join();
  EXPECT_TRUE(receiver_has_it.load());
}

}  // namespace
}  // namespace platform::pc
