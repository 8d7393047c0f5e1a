// The virtual PC: one virtual 8250 per COM port bound to a tty device, the
// 8259's mask register, the vector table, the BIOS COM words, the mouse
// driver's reset and the interrupt flag; and what the program sends. The
// receive side is virtual_pc_receive.cpp.
//
// Choices made here:
//  - The interrupt flag is a lock shared with the receive thread, biased
//    towards the program; its pairs nest (interrupt_flag.h).
//  - A port is "programmed" from the first write to its LCR (OpenPort's first
//    register write) to the write MCR := 0 (ClosePort's first); meanwhile its
//    device is held exclusively and follows the registers, and the port
//    last programmed is published to the Machine's inline paths (pc.h) while
//    its DLAB is clear and its line live: its LSR, RBR and THR and the end
//    of interrupt then cost no call and no lock. A THR write goes to the
//    port's transmitter (transmitter.h), a queue that the interrupt flag
//    guards, and to the device in one write (pc.h says when; the clock's
//    wait hook runs before every Delay and WaitForInput), so a block costs
//    one write instead of one a byte. A write to LCR or MCR := 0 first
//    hands over what was sent.
//  - IIR always reads 1 (nothing pending): every byte read is delivered
//    through the handler, so DrainUart never throws a byte away. LSR reads
//    0x60, with bit 0 while read bytes wait for delivery. MSR reads 0xB0
//    (CTS, DSR, DCD) while the line is live and 0 while it is silent (gone,
//    or its peer away); the first read after a change also has the delta
//    bits 0x0B (CTS, DSR, DCD changed), as a UART shows a pulled cable. The
//    changes count from the lines up when the driver starts programming
//    the port, so a port opened on a line already gone reads a drop.
//  - A stalled output (nobody reads) is reported once per stall.
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/pc/virtual_pc_machine.h"

namespace platform::pc {
namespace virtual_pc {

VirtualPc::VirtualPc(bool mouse, ReportFn report) : mouse_(mouse), report_(report) {
  for (int i = 0; i < 256; ++i) vectors_[i] = FarPointer{kBiosSegment, static_cast<uint16_t>(i * 4), nullptr};
  vectors_[0x33] = mouse ? FarPointer{0xC800, 0x0010, nullptr} : FarPointer{};
  for (int i = 0; i < 4; ++i) {
    Port& p = ports_[i];
    p.name = "COM" + std::to_string(i + 1);
    p.base = kStandardBase[i];
    p.irq = kIrqOf[i];
    p.tx = std::make_unique<Transmitter>([this, &p](const uint8_t* data, std::size_t n) { Send(p, data, n); });
    Bind(p, i);
  }
  direct_.flag = &flag_;
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  control_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  platform::dos::SetWakeFd(platform::dos::kWakeSerial, 0, wake_);
  thread_ = std::thread([this] { Run(); });
  instance_.store(this);
  platform::dos::SetWaitHook(&FlushAllOutput);
  platform::dos::SetWaitServer(this);
}

VirtualPc::~VirtualPc() {
  platform::dos::SetWaitServer(nullptr);
  platform::dos::SetWaitHook(nullptr);
  instance_.store(nullptr);
  for (Port& p : ports_) HandOver(p);
  stop_.store(true);
  Kick();
  thread_.join();
  platform::dos::SetWakeFd(platform::dos::kWakeSerial, 0, -1);
  for (Port& p : ports_) {
    HandOver(p);  // what was sent goes out first
    std::lock_guard<std::mutex> io(p.io);
    p.line.Close();
  }
  close(wake_);
  close(control_);
}

uint8_t VirtualPc::ReadPort(uint16_t port) {
  std::lock_guard<std::recursive_mutex> lock(state_);
  int offset = 0;
  if (Port* p = PortAt(port, offset)) {
    const bool dlab = (p->lcr & kDlab) != 0;
    switch (offset) {
      case 0: return dlab ? static_cast<uint8_t>(p->divisor & 0xFF) : p->rbr;
      case 1: return dlab ? static_cast<uint8_t>(p->divisor >> 8) : p->ier;
      case 2: return 0x01;
      case 3: return p->lcr;
      case 4: return p->mcr;
      case 5: return Lsr(*p);
      case 6: return ModemStatus(*p);
      default: return p->scratch;
    }
  }
  if (port == kPicMask) return pic_mask_;
  if (port == kPicCommand) return 0;
  return 0xFF;
}

void VirtualPc::WritePort(uint16_t port, uint8_t value) {
  int offset = 0;
  Port* p = PortAt(port, offset);
  if (p != nullptr && offset == 0 && !flag_.HeldHere()) {
    flag_.Disable();  // the transmitter's queue is the flag's
    Out(port, value);
    flag_.Enable();
    return;
  }
  // What was sent goes with the settings it was sent under, and out before
  // the port closes. Handed over before the state lock is taken: the flag
  // comes first.
  if (p != nullptr && (offset == 3 || (offset == 4 && value == 0))) HandOver(*p);
  std::lock_guard<std::recursive_mutex> lock(state_);
  if (p == nullptr) {
    if (port == kPicMask) {
      pic_mask_ = value;
      GatesChanged();
    }
    return;
  }
  const bool dlab = (p->lcr & kDlab) != 0;
  switch (offset) {
    case 0:
      if (dlab) {
        p->divisor = static_cast<uint16_t>((p->divisor & 0xFF00) | value);
      } else if (p->state == LineState::kLive && p->tx->Put(value)) {  // a silent line takes nothing
        FirstQueued();
      }
      break;
    case 1:
      if (dlab) {
        p->divisor = static_cast<uint16_t>((p->divisor & 0x00FF) | (value << 8));
      } else {
        p->ier = value;
        GatesChanged();
      }
      break;
    case 3: {
      std::lock_guard<std::mutex> io(p->io);
      if (!p->line.Claimed() && p->state != LineState::kNone && ClaimLine(*p)) {
        p->msr_live = true;  // the modem status register starts from the lines up
      }
      p->lcr = value;
      if ((value & kDlab) == 0 && p->line.Claimed()) p->line.Apply(p->divisor, value);
      if (p->line.Claimed() && published_ != p) {
        direct_.base.store(kNoBase, std::memory_order_release);
        direct_.tx = p->tx.get();
        direct_.rbr = &p->rbr;
        published_ = p;
      }
      Publish(*p);
      break;
    }
    case 4: {
      p->mcr = value;
      std::lock_guard<std::mutex> io(p->io);
      if (value == 0) {
        p->line.Release();
        Publish(*p);
      } else if (p->line.Claimed()) {
        p->line.ModemLines(value);
      }
      GatesChanged();
      break;
    }
    case 7:
      p->scratch = value;
      break;
    default:
      break;
  }
}

void VirtualPc::Publish(Port& p) {
  if (&p != published_) return;
  direct_.lsr.store(Lsr(p), std::memory_order_release);
  const bool inline_paths = p.line.Claimed() && p.state == LineState::kLive && (p.lcr & kDlab) == 0;
  direct_.base.store(inline_paths ? p.base : kNoBase, std::memory_order_release);
}

void VirtualPc::GatesChanged() {
  for (Port& p : ports_) {
    const bool open = (p.ier & 0x01) != 0 && (p.mcr & 0x08) != 0 && (pic_mask_ & (1u << p.irq)) == 0;
    p.handler = open ? vectors_[8 + p.irq].code : nullptr;
  }
  Kick();
}

bool VirtualPc::ClaimLine(Port& p) {
  std::string reason;
  if (p.line.Claim(reason)) return true;
  // Another program took the device since it was opened: the port is as
  // one without a device, and the user is told who holds it.
  p.line.Close();
  p.state = LineState::kNone;
  Report(p.name + ": cannot open " + p.line.Path() + ": " + reason);
  return false;
}

uint8_t VirtualPc::ModemStatus(Port& p) {
  constexpr uint8_t kLinesUp = 0xB0;  // DCD, DSR, CTS
  constexpr uint8_t kDeltas = 0x0B;   // their delta bits
  const bool live = p.state == LineState::kLive;
  const uint8_t msr = static_cast<uint8_t>((live ? kLinesUp : 0) | (live != p.msr_live ? kDeltas : 0));
  p.msr_live = live;
  return msr;
}

std::string VirtualPc::LineLostReport(uint16_t base) {
  std::lock_guard<std::recursive_mutex> lock(state_);
  int offset = 0;
  Port* p = PortAt(base, offset);
  return p != nullptr && p->state != LineState::kLive ? p->lost : "";
}

void VirtualPc::Bind(Port& p, int index) {
  const std::string variable = "QUOLAN_COM" + std::to_string(index + 1);
  const char* value = std::getenv(variable.c_str());
  std::string reason;
  if (value != nullptr && std::string(value) == "pty") {
    if (p.line.CreatePty(reason)) {
      p.state = LineState::kLive;
      Report(p.name + " is the pseudo-terminal " + p.line.SlavePath());
    } else {
      Report(p.name + ": cannot create a pseudo-terminal: " + reason);
    }
    return;
  }
  const std::string path =
      (value != nullptr && *value != '\0') ? std::string(value) : "/dev/ttyS" + std::to_string(index);
  if (p.line.OpenDevice(path, reason)) {
    p.state = LineState::kLive;
  } else {
    Report(p.name + ": cannot open " + path + ": " + reason);
  }
}

bool VirtualPc::HandOver(Port& p) {
  if (p.tx->Waiting() == 0) return false;
  flag_.Disable();
  const bool any = p.tx->Waiting() != 0;
  p.tx->HandOver();
  flag_.Enable();
  return any;
}

void VirtualPc::Send(Port& p, const uint8_t* data, std::size_t n) {
  std::lock_guard<std::mutex> io(p.io);
  const TtyLine::Written written = p.line.Write(data, n);
  switch (written) {
    case TtyLine::Written::kOk:
      p.stall_reported = false;
      break;
    case TtyLine::Written::kDropped:
      if (!p.stall_reported) {
        p.stall_reported = true;
        Report(p.name + ": nobody reads " + p.line.Path() + "; what is sent to it is dropped");
      }
      break;
    case TtyLine::Written::kGone:
      break;  // the side that reads the device sees the hang-up and reports it
  }
}

void VirtualPc::FlushAllOutput() {
  VirtualPc* pc = instance_.load();
  if (pc == nullptr) return;
  for (Port& p : pc->ports_) pc->HandOver(p);
}

}  // namespace virtual_pc

std::unique_ptr<Machine> MakeVirtualPc(bool mouse, ReportFn report) {
  return std::make_unique<virtual_pc::VirtualPc>(mouse, report);
}

}  // namespace platform::pc
