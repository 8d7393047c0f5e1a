// Fences for a pair of threads of which one passes a point for every byte
// the program sends and the other rarely: the program's thread and the
// virtual PC's receive or transmitter thread.
//
// Each side stores its own flag and then reads the other's, and at least one
// of them must see the other's store (the store-then-load order that plain
// x86 stores do not give). The frequent side calls LightFence between its
// store and its load, the rare side HeavyFence. Where the kernel offers
// process-wide barriers (membarrier), HeavyFence makes every thread of the
// process pass a full barrier and LightFence costs nothing but the
// compiler's; elsewhere both are full fences.
//
// Contract:
//  - UseAsymmetricFences is called before any thread uses these fences (the
//    virtual PC does it before it starts its threads); what it decides holds
//    for the rest of the process.
//  - A LightFence on one thread and a HeavyFence on another order each
//    side's earlier stores before its later loads as seen by the other.
#pragma once

#include <atomic>

namespace platform::pc {

namespace fence_detail {
extern std::atomic<bool> g_heavy_side_does_it;
}  // namespace fence_detail

// Asks the kernel for process-wide barriers; true when they are in force.
bool UseAsymmetricFences();

inline void LightFence() {
  if (fence_detail::g_heavy_side_does_it.load(std::memory_order_relaxed)) [[likely]] {
    std::atomic_signal_fence(std::memory_order_seq_cst);
  } else {
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
}

void HeavyFence();

}  // namespace platform::pc
