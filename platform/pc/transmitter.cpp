// The virtual UART's transmitter: the queue's hand-over.
#include "platform/pc/transmitter.h"

namespace platform::pc {

void Transmitter::HandOver() {
  const std::size_t n = count_.load(std::memory_order_relaxed);
  if (n == 0) return;
  // Emptied before the write: a write that fails drops the bytes (the
  // device's own report says so), it never sends them twice.
  count_.store(0, std::memory_order_relaxed);
  write_(bytes_.data(), n);
}

}  // namespace platform::pc
