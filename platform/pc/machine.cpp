// The machine in force, and the empty machine that stands until one is put
// in place: no COM ports (every BIOS base word 0), no mouse driver, every
// vector pointing into the BIOS, port reads giving 0xFF as a floating bus
// does and port writes going nowhere.
#include "platform/pc/pc.h"

#include <atomic>

namespace platform::pc {
namespace {

class EmptyMachine : public Machine {
 public:
  EmptyMachine() {
    for (int i = 0; i < 256; ++i) vectors_[i] = FarPointer{kBiosSegment, static_cast<uint16_t>(i * 4), nullptr};
    vectors_[0x33] = FarPointer{};
  }
  FarPointer GetVector(uint8_t number) override { return vectors_[number]; }
  void SetVector(uint8_t number, FarPointer handler) override { vectors_[number] = handler; }
  uint16_t BiosComBase(int) override { return 0; }
  uint16_t MouseReset() override { return 0; }

 private:
  FarPointer vectors_[256];
};

}  // namespace

namespace machine_detail {

Machine& Empty() {
  static EmptyMachine machine;
  return machine;
}

// Read by the receive thread of a virtual PC too.
std::atomic<Machine*> g_current{nullptr};

}  // namespace machine_detail

void SetMachine(Machine* machine) { machine_detail::g_current.store(machine, std::memory_order_release); }

}  // namespace platform::pc
