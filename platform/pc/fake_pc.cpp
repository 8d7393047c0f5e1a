// The FakePc: a PC for unit tests that records every port access and plays
// the UARTs' receive interrupt line exactly when real hardware would.
//
// Model choices where the hardware leaves room:
//  - Each UART holds any number of received bytes; RBR is the oldest, and
//    reading RBR takes it (the next one, if any, moves up).
//  - IIR bit 0 is clear (an interrupt pending) while the test's
//    SetPendingInterrupt flag is up or while IER bit 0 is set and a byte
//    waits. Reading RBR lowers the flag once no byte waits any more, so a
//    driver's drain loop ends.
//  - LSR: bits 5 and 6 set (the transmitter is ready) unless the test made
//    it busy, bit 0 while a byte waits.
//  - The receive interrupt runs the handler in the vector of the port's IRQ
//    (COM1/COM3 IRQ4 vector 0x0C, COM2/COM4 IRQ3 vector 0x0B) when IER bit 0,
//    MCR OUT2, the 8259 mask bit clear and interrupts enabled all allow it,
//    one byte per call, never nested; a vector without code (the BIOS's)
//    takes nothing, and the byte waits. A handler that does not read RBR
//    ends the delivery (as an edge-triggered 8259 would not fire again).
//  - MSR reads the modem lines the test set (SetModemLines) with the delta
//    bits of their changes since the last read; the read clears the deltas.
//  - Unknown ports read 0xFF.
#include "platform/pc/fake_pc.h"

namespace platform::pc {
namespace {

constexpr uint16_t kStandardBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kIrqOf[4] = {4, 3, 4, 3};
constexpr uint8_t kDlab = 0x80;
constexpr uint8_t kIerReceive = 0x01;
constexpr uint8_t kMcrOut2 = 0x08;

}  // namespace

FakePc::FakePc() {
  for (int i = 0; i < 4; ++i) uarts_[i].base = kStandardBase[i];
  for (int i = 0; i < 256; ++i) {
    vectors_[i] = FarPointer{kBiosSegment, static_cast<uint16_t>(i * 4), nullptr};
  }
  vectors_[0x33] = FarPointer{};
}

FakePc::Uart* FakePc::UartAt(uint16_t port, int& offset) {
  for (Uart& u : uarts_) {
    if (port >= u.base && port < u.base + 8) {
      offset = port - u.base;
      return &u;
    }
  }
  return nullptr;
}

uint8_t FakePc::In(uint16_t port) {
  uint8_t value = 0xFF;
  int offset = 0;
  if (Uart* u = UartAt(port, offset)) {
    const bool dlab = (u->reg[3] & kDlab) != 0;
    switch (offset) {
      case 0:
        if (dlab) {
          value = static_cast<uint8_t>(u->divisor & 0xFF);
        } else {
          if (!u->rx.empty()) {
            u->rbr = u->rx.front();
            u->rx.pop_front();
            u->has_rbr = true;
          }
          value = u->rbr;
          if (u->rx.empty()) u->pending = false;
        }
        break;
      case 1:
        value = dlab ? static_cast<uint8_t>(u->divisor >> 8) : u->reg[1];
        break;
      case 2: {
        const bool rx_pending = (u->reg[1] & kIerReceive) != 0 && !u->rx.empty();
        value = (u->pending || rx_pending) ? 0x04 : 0x01;
        break;
      }
      case 5:
        value = static_cast<uint8_t>((u->busy ? 0x00 : 0x60) | (u->rx.empty() ? 0 : 0x01));
        break;
      case 6:
        value = u->reg[6];
        u->reg[6] &= 0xF0;  // reading takes the delta bits
        break;
      default:
        value = u->reg[offset];
        break;
    }
  } else if (port == kPicMask) {
    value = pic_mask_;
  } else if (port == kPicCommand) {
    value = 0;
  }
  log.push_back(Access{false, port, value});
  return value;
}

void FakePc::Out(uint16_t port, uint8_t value) {
  log.push_back(Access{true, port, value});
  int offset = 0;
  if (Uart* u = UartAt(port, offset)) {
    const bool dlab = (u->reg[3] & kDlab) != 0;
    if (offset == 0 && dlab) {
      u->divisor = static_cast<uint16_t>((u->divisor & 0xFF00) | value);
    } else if (offset == 1 && dlab) {
      u->divisor = static_cast<uint16_t>((u->divisor & 0x00FF) | (value << 8));
    } else if (offset == 0) {
      u->reg[0] = value;
      transmitted.push_back(static_cast<char>(value));
      if (on_transmit) on_transmit(value);
    } else if (offset != 2 && offset != 5 && offset != 6) {
      u->reg[offset] = value;
    }
  } else if (port == kPicMask) {
    pic_mask_ = value;
  } else if (port == kPicCommand) {
    if (value == kEndOfInterrupt) ++eois_;
  }
  Deliver();
}

void FakePc::DisableInterrupts() { interrupts_enabled_ = false; }

void FakePc::EnableInterrupts() {
  interrupts_enabled_ = true;
  Deliver();
}

FarPointer FakePc::GetVector(uint8_t number) { return vectors_[number]; }

void FakePc::SetVector(uint8_t number, FarPointer handler) { vectors_[number] = handler; }

uint16_t FakePc::BiosComBase(int index) { return (index >= 0 && index < 4) ? bios_[index] : 0; }

uint16_t FakePc::MouseReset() { return mouse_ ? 0xFFFF : 0; }

std::string FakePc::LineLostReport(uint16_t /*base*/) { return line_lost_report; }

void FakePc::Receive(uint8_t b, uint16_t base) {
  int offset = 0;
  Uart* u = UartAt(base, offset);
  if (u == nullptr) return;
  u->rx.push_back(b);
  Deliver();
}

void FakePc::Receive(const std::string& bytes, uint16_t base) {
  int offset = 0;
  Uart* u = UartAt(base, offset);
  if (u == nullptr) return;
  for (char c : bytes) u->rx.push_back(static_cast<uint8_t>(c));
  Deliver();
}

std::vector<FakePc::Access> FakePc::WritesTo(uint16_t port) const {
  std::vector<Access> writes;
  for (const Access& a : log) {
    if (a.write && a.port == port) writes.push_back(a);
  }
  return writes;
}

uint8_t FakePc::Register(uint16_t base, int offset) const {
  for (const Uart& u : uarts_) {
    if (u.base == base && offset >= 0 && offset < 8) return u.reg[offset];
  }
  return 0;
}

uint16_t FakePc::Divisor(uint16_t base) const {
  for (const Uart& u : uarts_) {
    if (u.base == base) return u.divisor;
  }
  return 0;
}

void FakePc::SetBiosComBase(int index, uint16_t base) {
  if (index >= 0 && index < 4) bios_[index] = base;
}

void FakePc::SetMouse(bool present) {
  mouse_ = present;
  vectors_[0x33] = present ? FarPointer{0xC800, 0x0010, nullptr} : FarPointer{};
}

void FakePc::SetPendingInterrupt(uint16_t base, bool pending) {
  int offset = 0;
  if (Uart* u = UartAt(base, offset)) u->pending = pending;
}

void FakePc::SetTransmitterBusy(uint16_t base, bool busy) {
  int offset = 0;
  if (Uart* u = UartAt(base, offset)) u->busy = busy;
}

void FakePc::SetModemLines(uint16_t base, uint8_t lines) {
  int offset = 0;
  Uart* u = UartAt(base, offset);
  if (u == nullptr) return;
  const uint8_t before = u->reg[6] & 0xF0;
  lines &= 0xF0;
  const uint8_t changed = before ^ lines;
  uint8_t deltas = u->reg[6] & 0x0F;
  if (changed & 0x10) deltas |= 0x01;
  if (changed & 0x20) deltas |= 0x02;
  if ((before & 0x40) != 0 && (lines & 0x40) == 0) deltas |= 0x04;
  if (changed & 0x80) deltas |= 0x08;
  u->reg[6] = static_cast<uint8_t>(lines | deltas);
}

void FakePc::Deliver() {
  if (in_handler_) return;
  bool delivered = true;
  while (delivered && interrupts_enabled_) {
    delivered = false;
    for (int i = 0; i < 4 && interrupts_enabled_; ++i) {
      Uart& u = uarts_[i];
      const int irq = kIrqOf[i];
      if (u.rx.empty() || (u.reg[1] & kIerReceive) == 0 || (u.reg[4] & kMcrOut2) == 0 ||
          (pic_mask_ & (1u << irq)) != 0) {
        continue;
      }
      InterruptHandler code = vectors_[8 + irq].code;
      if (code == nullptr) continue;
      const std::size_t before = u.rx.size();
      in_handler_ = true;
      interrupts_enabled_ = false;
      code();
      in_handler_ = false;
      interrupts_enabled_ = true;  // the return from the interrupt restores the flag
      if (u.rx.size() < before) delivered = true;
    }
  }
}

}  // namespace platform::pc
