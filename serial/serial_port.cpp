// The UART driver: port table, RxRing, open and close with their exact
// register sequences, the receive interrupt handler, the vector table's
// slots, the mouse coexistence rules and the two exit hooks.
#include "serial/serial_port.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>

#include "app/settings.h"
#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "ui/toolkit/keys.h"

namespace serial {

using platform::pc::FarPointer;
using platform::pc::InterruptHandler;
using platform::pc::ThePc;

uint8_t MousePort = kNoMouse;
MouseUartRecord MouseUartSave;

namespace {

// UART register offsets.
constexpr uint16_t kRbr = 0;  // receive buffer / transmit holding / divisor low
constexpr uint16_t kIer = 1;  // interrupt enable / divisor high
constexpr uint16_t kIir = 2;
constexpr uint16_t kLcr = 3;
constexpr uint16_t kMcr = 4;
constexpr uint16_t kLsr = 5;
constexpr uint16_t kMsr = 6;

constexpr uint8_t kDlab = 0x80;
constexpr uint8_t kMcrOpen = 0x0B;  // DTR, RTS, OUT2
constexpr uint8_t kIerReceive = 0x01;
constexpr uint8_t kLsrThre = 0x20;
// Modem status: the delta bits of DSR and DCD, and the lines themselves.
constexpr uint8_t kMsrDeltaDsr = 0x02;
constexpr uint8_t kMsrDeltaDcd = 0x08;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrDcd = 0x80;

constexpr uint8_t kVectorOf[4] = {0x0C, 0x0B, 0x0C, 0x0B};
constexpr uint8_t kMaskOf[4] = {0xEF, 0xF7, 0xEF, 0xF7};
constexpr uint8_t kMaskBothIrqs = 0x18;

constexpr uint16_t kDivisorOf[12] = {1047, 768, 384, 192, 96, 48, 24, 12, 6, 3, 2, 1};
constexpr uint8_t kParityBits[5] = {0x38, 0x08, 0x28, 0x18, 0x00};

constexpr int kReceiveSlot = 1;
constexpr uint8_t kMouseVector = 0x33;

// SendByte waits at most this long for the transmit holding register: more
// than two character times at 110 baud (about 0.1 s each).
constexpr int kTransmitWaitMs = 250;
// DrainUart gives up after this many turns: far more than any UART can have
// pending, so only a stuck IIR ends it this way.
constexpr int kDrainTurns = 4096;

// The port table, copied from the BIOS at start-up.
std::array<uint16_t, 4> PortBase = {0, 0, 0, 0};
// The open port's base address; 0 while no port is open.
uint16_t OpenBase = 0;
// The open port's line went away (LineLost).
bool OpenLineLost = false;

// RxRing. The handler (on the receive thread of the virtual PC) alone
// stores the write index and the main program alone the read index; each is
// one store with release order, read with acquire order, so the cell written
// before an index moves is seen by the other side after it. The cells are
// plain bytes: the handler writes a cell only while the program's index
// keeps it out of the program's reach, and the program clears them
// (FlushRx) only with interrupts disabled.
std::array<uint8_t, kRxRingCells> RxCells;
std::atomic<uint16_t> RxWrite{0};
std::atomic<uint16_t> RxRead{0};

// Bytes that a reader took from RxRing to look ahead and gave back
// (PutBack); read before the ring. The main program alone touches them.
std::string HeldBack;

uint16_t NextCell(uint16_t index) {
  return static_cast<uint16_t>(index + 1 == kRxRingCells ? 0 : index + 1);
}

struct VectorSlot {
  uint8_t vector = 0;
  FarPointer previous;
  FarPointer installed;
  bool inUse = false;
};
std::array<VectorSlot, kVectorSlots + 1> Slots;  // [1..20]

platform::dos::ExitProc PreviousDriverExit = nullptr;
platform::dos::ExitProc PreviousTableExit = nullptr;

void DriverExit() {
  static bool running = false;
  if (running) return;
  running = true;
  if (app::settings.PortIndex != app::kNoPort) ClosePort(app::settings.PortIndex);
  if (PreviousDriverExit != nullptr) PreviousDriverExit();
  running = false;
}

void TableExit() {
  static bool running = false;
  if (running) return;
  running = true;
  UnhookAllVectors();
  if (PreviousTableExit != nullptr) PreviousTableExit();
  running = false;
}

// Writes the divisor latch through DLAB, then `lcr` (which clears DLAB).
void SetLine(uint16_t base, uint8_t dlab_lcr, uint8_t high, uint8_t low, uint8_t lcr) {
  platform::pc::Machine& pc = ThePc();
  pc.Out(base + kLcr, dlab_lcr);
  pc.Out(base + kIer, high);
  pc.Out(base + kRbr, low);
  pc.Out(base + kLcr, lcr);
}

// The ring's free cells, for a machine that can hold bytes back in the
// device while the ring is full (called from the receive thread).
int RxRoom() {
  const int w = RxWrite.load(std::memory_order_acquire);
  const int r = RxRead.load(std::memory_order_acquire);
  const int waiting = (w - r + kRxRingCells) % kRxRingCells;
  return kRxRingCells - 1 - waiting;
}

}  // namespace

void InitVectorTable() {
  for (VectorSlot& slot : Slots) slot = VectorSlot{};
  if (platform::dos::GetExitProc() != TableExit) {
    PreviousTableExit = platform::dos::GetExitProc();
    platform::dos::SetExitProc(TableExit);
  }
}

void InitSerial() {
  for (int i = 0; i < 4; ++i) PortBase[i] = ThePc().BiosComBase(i);
  OpenBase = 0;
  app::settings.PortIndex = app::kNoPort;
  HeldBack.clear();
  RxRead.store(0, std::memory_order_release);
  RxWrite.store(0, std::memory_order_release);
  ThePc().SetReceiveRoom(RxRoom);
  if (platform::dos::GetExitProc() != DriverExit) {
    PreviousDriverExit = platform::dos::GetExitProc();
    platform::dos::SetExitProc(DriverExit);
  }
  FindMousePort();
}

void OpenPort(uint8_t port, uint8_t baud, uint8_t parity, uint8_t length, uint8_t stop) {
  platform::pc::Machine& pc = ThePc();
  FlushRx();
  OpenBase = port < 4 ? PortBase[port] : 0;
  OpenLineLost = false;
  // A port the BIOS does not know stays closed: nothing is programmed.
  if (OpenBase == 0) return;
  DrainUart();
  pc.DisableInterrupts();
  if (MousePort == port) ui::toolkit::MouseInUse = false;
  HookVector(kVectorOf[port], kReceiveSlot, ReceiveInterrupt);
  const uint16_t divisor = kDivisorOf[baud < 12 ? baud : 7];
  const uint8_t lcr = static_cast<uint8_t>(kParityBits[parity < 5 ? parity : 4] | (length & 0x03) |
                                           ((stop & 0x01) != 0 ? 0x04 : 0x00));
  SetLine(OpenBase, kDlab, static_cast<uint8_t>(divisor >> 8), static_cast<uint8_t>(divisor & 0xFF), lcr);
  pc.Out(OpenBase + kMcr, kMcrOpen);
  pc.Out(OpenBase + kIer, kIerReceive);
  pc.Out(platform::pc::kPicMask, static_cast<uint8_t>(pc.In(platform::pc::kPicMask) & kMaskOf[port]));
  pc.EnableInterrupts();
}

void ClosePort(uint8_t& port) {
  if (OpenBase == 0) return;
  platform::pc::Machine& pc = ThePc();
  pc.DisableInterrupts();
  pc.Out(OpenBase + kMcr, 0);
  pc.Out(platform::pc::kPicMask, static_cast<uint8_t>(pc.In(platform::pc::kPicMask) | kMaskBothIrqs));
  pc.Out(OpenBase + kIer, 0);
  DrainUart();
  OpenBase = 0;
  if (MousePort == port) {
    ui::toolkit::MouseInUse = true;
    SetLine(MouseUartSave.base, kDlab, MouseUartSave.divisorHigh, MouseUartSave.divisorLow, MouseUartSave.lcr);
  }
  UnhookVector(kReceiveSlot);
  if (ui::toolkit::MouseInUse) {
    if (MousePort == kMouseOnCom1 || MousePort == kMouseOnCom2) {
      pc.Out(MouseUartSave.base + kMcr, kMcrOpen);
      pc.Out(MouseUartSave.base + kIer, kIerReceive);
      pc.Out(platform::pc::kPicMask,
             static_cast<uint8_t>(pc.In(platform::pc::kPicMask) & kMaskOf[MousePort]));
    }
    ResetMouseDriver();
  }
  port = app::kNoPort;
  pc.EnableInterrupts();
}

bool PortIsOpen() { return OpenBase != 0; }

bool LineLost() {
  if (OpenBase == 0) return false;
  const uint8_t msr = ThePc().In(OpenBase + kMsr);
  const bool dsr_moved = (msr & kMsrDeltaDsr) != 0;
  const bool dcd_moved = (msr & kMsrDeltaDcd) != 0;
  if ((dsr_moved && (msr & kMsrDsr) == 0) || (dcd_moved && (msr & kMsrDcd) == 0)) {
    OpenLineLost = true;
  } else if (dsr_moved || dcd_moved) {
    OpenLineLost = false;  // raised again
  }
  return OpenLineLost;
}

std::string LineLostReason() {
  std::string report = OpenBase != 0 ? ThePc().LineLostReport(OpenBase) : "";
  if (!report.empty()) return report;
  const int port = app::settings.PortIndex < 4 ? app::settings.PortIndex + 1 : 1;
  return "COM" + std::to_string(port) + ": the line went away";
}

namespace {

// The poll of LSR for a transmit holding register that is not empty yet,
// bounded by kTransmitWaitMs. Out of line: a virtual PC's THR is always
// empty, and PutByte's own code stays small where it is inlined.
[[gnu::noinline]] void WaitForThre(platform::pc::Machine& pc, uint16_t base) {
  platform::dos::Clock& clock = platform::dos::TheClock();
  const int64_t start = clock.Millis();
  while ((pc.In(base + kLsr) & kLsrThre) == 0 && clock.Millis() - start < kTransmitWaitMs) {
    clock.Delay(1);
  }
}

// One byte to the open port at `base`: LSR polled until THR is empty, THR
// written with interrupts disabled.
inline void PutByte(platform::pc::Machine& pc, uint16_t base, uint8_t b) {
  if ((pc.In(base + kLsr) & kLsrThre) == 0) WaitForThre(pc, base);
  pc.DisableInterrupts();
  pc.Out(base + kRbr, b);
  pc.EnableInterrupts();
}

}  // namespace

void SendByte(uint8_t b) {
  if (OpenBase != 0) PutByte(ThePc(), OpenBase, b);
}

void SendBytes(const uint8_t* bytes, int n) {
  // The port and the machine stay the same for the whole call: nothing the
  // steps of a byte do opens or closes a port.
  const uint16_t base = OpenBase;
  if (base == 0) return;
  platform::pc::Machine& pc = ThePc();
  for (int i = 0; i < n; ++i) PutByte(pc, base, bytes[i]);
}

bool ByteAvailable() {
  if (!HeldBack.empty()) return true;
  return RxRead.load(std::memory_order_relaxed) != RxWrite.load(std::memory_order_acquire);
}

uint8_t ReadByte() {
  if (!HeldBack.empty()) {
    const uint8_t held = static_cast<uint8_t>(HeldBack.front());
    HeldBack.erase(0, 1);
    return held;
  }
  const uint16_t r = RxRead.load(std::memory_order_relaxed);
  const uint8_t b = RxCells[r];
  RxRead.store(NextCell(r), std::memory_order_release);
  return b;
}

int ReadWaiting(uint8_t* to, int most) {
  // What was given back comes first, as with ReadByte.
  int n = std::min(most, static_cast<int>(HeldBack.size()));
  std::copy_n(HeldBack.begin(), n, to);
  HeldBack.erase(0, static_cast<std::size_t>(n));
  const int w = RxWrite.load(std::memory_order_acquire);
  int r = RxRead.load(std::memory_order_relaxed);
  // At most two runs of cells: to the write index or the ring's end, then
  // on from its first cell.
  while (n < most && r != w) {
    const int run = std::min(most - n, (w > r ? w : kRxRingCells) - r);
    std::memcpy(to + n, RxCells.data() + r, static_cast<std::size_t>(run));
    n += run;
    r = r + run == kRxRingCells ? 0 : r + run;
  }
  RxRead.store(static_cast<uint16_t>(r), std::memory_order_release);
  return n;
}

void FlushRx() {
  // Interrupts are held off while both indices are reset: a byte stored by
  // the handler between the two stores would otherwise leave the write index
  // past a run of cleared cells, and those zeros would be read as received.
  HeldBack.clear();
  platform::pc::Machine& pc = ThePc();
  pc.DisableInterrupts();
  RxCells.fill(0);
  RxRead.store(0, std::memory_order_release);
  RxWrite.store(0, std::memory_order_release);
  pc.EnableInterrupts();
}

void PutBack(const std::string& bytes) { HeldBack.insert(0, bytes); }

void DrainUart() {
  if (OpenBase == 0) return;
  platform::pc::Machine& pc = ThePc();
  for (int turn = 0; turn < kDrainTurns && (pc.In(OpenBase + kIir) & 0x01) == 0; ++turn) {
    pc.In(OpenBase + kLsr);
    pc.In(OpenBase + kMsr);
    pc.In(OpenBase + kRbr);
    pc.Out(platform::pc::kPicCommand, platform::pc::kEndOfInterrupt);
  }
}

void ReceiveInterrupt() {
  platform::pc::Machine& pc = ThePc();
  pc.DisableInterrupts();
  const uint8_t b = pc.In(OpenBase + kRbr);
  const uint16_t w = RxWrite.load(std::memory_order_relaxed);
  RxCells[w] = b;
  const uint16_t next = NextCell(w);
  if (next != RxRead.load(std::memory_order_acquire)) RxWrite.store(next, std::memory_order_release);
  pc.EnableInterrupts();
  pc.Out(platform::pc::kPicCommand, platform::pc::kEndOfInterrupt);
}

bool HookVector(uint8_t vector, int slot, InterruptHandler handler) {
  if (slot < 1 || slot > kVectorSlots || Slots[slot].inUse) return false;
  VectorSlot& s = Slots[slot];
  s.vector = vector;
  s.previous = ThePc().GetVector(vector);
  const FarPointer installed{kProgramSegment, static_cast<uint16_t>(slot * 16), handler};
  ThePc().SetVector(vector, installed);
  s.installed = installed;
  s.inUse = true;
  return true;
}

void UnhookVector(int slot) {
  if (slot < 1 || slot > kVectorSlots || !Slots[slot].inUse) return;
  VectorSlot& s = Slots[slot];
  ThePc().SetVector(s.vector, s.previous);
  s.inUse = false;
  s.previous = FarPointer{};
}

void UnhookAllVectors() {
  for (int slot = kVectorSlots; slot >= 1; --slot) UnhookVector(slot);
}

bool ResetMouseDriver() {
  MousePort = kNoMouse;
  if (ThePc().GetVector(kMouseVector).offset == 0) return false;
  const uint16_t ax = ThePc().MouseReset();
  MousePort = kMouseElsewhere;
  return ax != 0;
}

void FindMousePort() {
  if (!ResetMouseDriver()) return;
  platform::pc::Machine& pc = ThePc();
  if (pc.GetVector(0x0B).segment != platform::pc::kBiosSegment) MousePort = kMouseOnCom2;
  if (pc.GetVector(0x0C).segment != platform::pc::kBiosSegment) MousePort = kMouseOnCom1;
  if (MousePort == kMouseOnCom1 || MousePort == kMouseOnCom2) {
    const uint16_t base = PortBase[MousePort];
    MouseUartSave.base = base;
    const uint8_t lcr = pc.In(base + kLcr);
    MouseUartSave.lcr = lcr;
    pc.Out(base + kLcr, static_cast<uint8_t>(lcr | kDlab));
    MouseUartSave.divisorLow = pc.In(base + kRbr);
    MouseUartSave.divisorHigh = pc.In(base + kIer);
    pc.Out(base + kLcr, lcr);
  }
}

}  // namespace serial
