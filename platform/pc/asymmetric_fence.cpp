// Process-wide barriers through membarrier(2), registered once; without
// them (an old kernel, a sandbox that refuses the call) both fences are
// full fences.
#include "platform/pc/asymmetric_fence.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

namespace platform::pc {

namespace fence_detail {
std::atomic<bool> g_heavy_side_does_it{false};
}  // namespace fence_detail

namespace {

bool Register() {
  const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
  if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
  return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

}  // namespace

bool UseAsymmetricFences() {
  static std::once_flag once;
  std::call_once(once, [] { fence_detail::g_heavy_side_does_it.store(Register(), std::memory_order_seq_cst); });
  return fence_detail::g_heavy_side_does_it.load(std::memory_order_relaxed);
}

void HeavyFence() {
  if (fence_detail::g_heavy_side_does_it.load(std::memory_order_relaxed) &&
      syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) {
    return;
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

}  // namespace platform::pc
