// The PC hardware the serial driver programs: port I/O to one 8250 UART per
// COM port and to the master 8259 interrupt controller, the interrupt flag,
// the real-mode interrupt vector table, the BIOS data area's four COM base
// words and the mouse driver's reset call (interrupt 0x33, AX = 0).
//
// The driver reaches all of it through the Machine in force. The virtual PC
// (MakeVirtualPc) binds each COM port to a tty device and plays the UART's
// interrupt line, on the program's own thread while it waits for the line
// and from a receive thread otherwise; the FakePc (fake_pc.h) records every
// access for unit tests and lets a test play the peer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pc/interrupt_flag.h"
#include "platform/pc/transmitter.h"

namespace platform::pc {

// An interrupt handler as the vector table holds it: a far address
// (segment:offset, what the driver saves and compares) and the code to run.
using InterruptHandler = void (*)();
struct FarPointer {
  uint16_t segment = 0;
  uint16_t offset = 0;
  InterruptHandler code = nullptr;
  bool operator==(const FarPointer&) const = default;
};

// The segment of the BIOS's own handlers; a vector that points elsewhere has
// been taken over by some driver.
constexpr uint16_t kBiosSegment = 0xF000;

// I/O ports of the master 8259.
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;

class Machine {
 public:
  virtual ~Machine() = default;

  // Port I/O (inportb / outportb) and the interrupt flag (cli / sti): no
  // handler runs while interrupts are disabled, one that falls due runs when
  // they are enabled again, a handler runs with them disabled. What direct_
  // holds is answered inline, the rest by the machine's virtual functions.
  uint8_t In(uint16_t port) {
    const int base = direct_.base.load(std::memory_order_acquire);
    if (port == base + kLsrOffset) [[likely]] return direct_.lsr.load(std::memory_order_acquire);
    if (port == base) return *direct_.rbr;
    return ReadPort(port);
  }
  void Out(uint16_t port, uint8_t value) {
    // Every interrupt is delivered whole: the handler's end of interrupt costs
    // nothing here (a port computed at run time goes to WritePort, which ignores it).
    if (__builtin_constant_p(port) && port == kPicCommand && direct_.flag != nullptr) return;
    // base is a port's only where flag is set (Direct says so).
    if (port == direct_.base.load(std::memory_order_acquire) && direct_.flag->HeldHere()) [[likely]] {
      if (direct_.tx->Put(value)) [[unlikely]] FirstQueued();
      return;
    }
    WritePort(port, value);
  }
  void DisableInterrupts() {
    if (direct_.flag == nullptr) [[unlikely]] return ClearInterruptFlag();
    direct_.flag->Disable();
  }
  void EnableInterrupts() {
    if (direct_.flag == nullptr) [[unlikely]] return SetInterruptFlag();
    direct_.flag->Enable();
  }

  // The interrupt vector table.
  virtual FarPointer GetVector(uint8_t number) = 0;
  virtual void SetVector(uint8_t number, FarPointer handler) = 0;

  // The BIOS data area's COM base word for COM1..COM4 (index 0..3), at
  // 0040:0000 + 2 * index; 0 when the port does not exist.
  virtual uint16_t BiosComBase(int index) = 0;

  // Interrupt 0x33 with AX = 0: resets the mouse driver and returns AX
  // (0xFFFF when a mouse is installed, 0 otherwise). Only called when the
  // vector 0x33 is set.
  virtual uint16_t MouseReset() = 0;

  // How many more received bytes the driver can take now (its ring's free
  // cells). A machine whose UARTs are fed from devices reads no more than
  // that from a device, so bytes beyond what the driver can hold wait in
  // the device instead of being dropped. May be called from the receive
  // thread; nullptr means no limit. Real hardware (and the FakePc) has no
  // such line and ignores it.
  using RoomFn = int (*)();
  virtual void SetReceiveRoom(RoomFn room) { (void)room; }

  // A line that went away shows in the UART's modem status register (base +
  // 6) as on a PC whose cable is pulled: DSR, CTS and DCD drop, with their
  // delta bits set until the register is read; they rise again, with their
  // deltas, when the line is back. This gives the words for the user that
  // the register cannot: the port, the device and why, such as "COM1:
  // /dev/ttyUSB0 went away (hung up)", while the line at `base` is down; ""
  // when the machine has nothing to add (real hardware, the FakePc).
  virtual std::string LineLostReport(uint16_t base) {
    (void)base;
    return "";
  }

 protected:
  // As a bus with nothing on it: reads give 0xFF, writes and the flag go nowhere.
  virtual uint8_t ReadPort(uint16_t /*port*/) { return 0xFF; }
  virtual void WritePort(uint16_t /*port*/, uint8_t /*value*/) {}
  virtual void ClearInterruptFlag() {}
  virtual void SetInterruptFlag() {}
  virtual void FirstQueued() {}  // a THR write put a byte into an empty tx

  // What a machine keeps in plain memory so that the driver's per-byte
  // accesses cost no call (the FakePc sets nothing: it sees every access).
  // A machine that sets `flag` (before its threads start) plays the
  // interrupt flag there and delivers every interrupt whole (no end of
  // interrupt). While `base` is a port's base (kNoBase: none; only a machine
  // that set `flag` sets it), its LSR reads `lsr`, its RBR `*rbr` (changed
  // only under the flag, for a delivery), and a THR write made with the flag
  // held on this side goes into `tx`; `rbr` and `tx` are set before `base`.
  static constexpr int kLsrOffset = 5;
  static constexpr int kNoBase = -0x10000;  // no port address is near it, nor 5 above it
  struct Direct {
    InterruptFlag* flag = nullptr;
    std::atomic<int> base{kNoBase};
    std::atomic<uint8_t> lsr{0x60};
    const uint8_t* rbr = nullptr;
    Transmitter* tx = nullptr;
  };
  Direct direct_;
};

namespace machine_detail {
extern std::atomic<Machine*> g_current;
Machine& Empty();
}  // namespace machine_detail

// The machine in force. Until SetMachine is called, a machine with no COM
// ports and no mouse. Inline: the driver asks for it for every byte.
inline Machine& ThePc() {
  Machine* machine = machine_detail::g_current.load(std::memory_order_acquire);
  return machine != nullptr ? *machine : machine_detail::Empty();
}
// Puts `machine` in force (not owned; nullptr goes back to the empty one).
void SetMachine(Machine* machine);

// The virtual PC: COM1..COM4 bound to /dev/ttyS0..3, or to the device named
// by QUOLAN_COM1..QUOLAN_COM4 ("pty" makes a new pseudo-terminal, kept for
// the whole run, whose path is reported). A port whose device cannot be
// opened (missing, busy, no permission) has base word 0, and `report` gets
// one line naming the device and the reason. While the driver has a port
// programmed (from its first register write of OpenPort to the MCR := 0 of
// ClosePort) the device is held exclusively (its advisory lock, which root
// honours too, and the tty's exclusive mode) in raw mode with the line
// settings the registers give; a device that another program holds (its lock
// or its exclusive mode) is refused like one that cannot be opened, naming
// the holder; closing drains its output (never discards it)
// and puts back the settings it had. A device that goes away (EIO, hang-up)
// makes the line silent and is reported once; the receive thread neither
// spins nor dies. Its modem status register reads DSR, CTS and DCD while the
// line is live and none of them while it is silent (the delta bits tell the
// change at the first read after it), and LineLostReport gives the report's
// first part ("COM1: /dev/ttyUSB0 went away (hung up)"). `mouse` tells
// whether interrupt 0x33 answers.
//
// Received bytes: the bytes of one read of the device are delivered under
// one hold of the interrupt flag, one receive interrupt each, as
// back-to-back interrupts on a PC whose program does not run meanwhile.
// Sent bytes: a THR write is a store into a queue that the interrupt flag
// guards (the driver writes THR with interrupts disabled), and LSR always
// shows THR empty; the queue goes to the device in one write before the
// program waits, when full, and while the program is busy by the receive
// thread (at once for a first byte, then every 2 ms), so nothing is held
// back while the program waits for an answer. The LSR, RBR and THR of the
// port last programmed, the interrupt flag and the end of interrupt are
// answered inline (Machine::direct_) while its line is live and DLAB clear.
//
// `report` is called on the calling thread for the lines about opening the
// devices, and on whichever thread noticed (the program's, or the receive
// thread) for a line that goes away or comes back and for output nobody
// reads: it must be safe to call from another thread (queue the line for
// the main program; do not draw from it).
// The line texts:
//   "COM1 is the pseudo-terminal /dev/pts/7"
//   "COM1: cannot open /dev/ttyS0: Permission denied (add yourself to the dialout group)"
//   "COM1: cannot open /dev/ttyUSB0: in use by quolan (process 4242)"
//   "COM1: /dev/ttyUSB0 went away (hung up); the line is silent"
//   "COM1: the peer closed /dev/pts/7; the line is silent until a program opens it again"
// While the virtual PC lives it is the system clock's wait server
// (clock.h): a wait for the line reads the devices and delivers what they
// give on the waiting thread. Its wake descriptor of kWakeSerial (slot 0)
// is registered too, signalled when the receive thread delivered bytes.
using ReportFn = void (*)(const std::string& line);
std::unique_ptr<Machine> MakeVirtualPc(bool mouse, ReportFn report);

}  // namespace platform::pc
