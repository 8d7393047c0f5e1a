// A PC for unit tests: every port read and write is recorded, the UART
// registers keep what the driver wrote, and the test plays the peer: bytes it
// makes the UART receive raise the receive interrupt exactly when the real
// hardware would (IER bit 0, MCR OUT2, the 8259 mask bit clear and
// interrupts enabled), and every byte the driver transmits reaches
// `on_transmit`.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/pc.h"

namespace platform::pc {

class FakePc : public Machine {
 public:
  struct Access {
    bool write;
    uint16_t port;
    uint8_t value;
    bool operator==(const Access&) const = default;
  };

  // COM1..COM4 at 0x3F8, 0x2F8, 0x3E8, 0x2E8; vectors 0x0B and 0x0C and all
  // others pointing into the BIOS segment; 8259 mask 0xB8; no mouse driver.
  FakePc();

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void DisableInterrupts() override;
  void EnableInterrupts() override;
  FarPointer GetVector(uint8_t number) override;
  void SetVector(uint8_t number, FarPointer handler) override;
  uint16_t BiosComBase(int index) override;
  uint16_t MouseReset() override;
  std::string LineLostReport(uint16_t base) override;

  // ---- the test's side ----
  // The UART at `base` receives bytes; each raises the receive interrupt
  // when it may, or waits in the UART until it may (the UART holds any
  // number, unlike real hardware, so a test can queue a whole block).
  void Receive(uint8_t b, uint16_t base = 0x3F8);
  void Receive(const std::string& bytes, uint16_t base = 0x3F8);
  // Called with every byte written to a transmit register while DLAB is off.
  std::function<void(uint8_t)> on_transmit;
  // Every byte transmitted so far, in order.
  std::string transmitted;

  // The access log, and helpers to read it.
  std::vector<Access> log;
  void ClearLog() { log.clear(); }
  std::vector<Access> WritesTo(uint16_t port) const;

  // Register state as the driver left it (offsets 0..7 from base; the
  // divisor latch separately).
  uint8_t Register(uint16_t base, int offset) const;
  uint16_t Divisor(uint16_t base) const;
  uint8_t PicMask() const { return pic_mask_; }
  bool InterruptsEnabled() const { return interrupts_enabled_; }
  int EndOfInterrupts() const { return eois_; }

  // Machine configuration.
  void SetBiosComBase(int index, uint16_t base);
  void SetMouse(bool present);  // sets vector 0x33 and MouseReset's answer
  void SetPendingInterrupt(uint16_t base, bool pending);  // IIR bit 0 clear while pending
  // While busy, LSR bit 5 (transmit holding register empty) reads 0.
  void SetTransmitterBusy(uint16_t base, bool busy);
  // The modem lines the UART at `base` sees (MSR bits 4-7: CTS 0x10, DSR
  // 0x20, RI 0x40, DCD 0x80). A change sets its delta bit (DCTS 0x01, DDSR
  // 0x02, TERI 0x04 when RI ends, DDCD 0x08), which reading MSR clears, as a
  // UART does. All lines are down until set.
  void SetModemLines(uint16_t base, uint8_t lines);
  // What LineLostReport gives for every port ("" until set).
  std::string line_lost_report;

 private:
  struct Uart {
    uint16_t base = 0;
    uint8_t reg[8] = {};
    uint16_t divisor = 0;
    std::deque<uint8_t> rx;
    bool pending = false;      // IIR: an interrupt is pending
    bool busy = false;         // LSR bit 5 clear
    bool has_rbr = false;
    uint8_t rbr = 0;
  };
  Uart* UartAt(uint16_t port, int& offset);
  void Deliver();

  Uart uarts_[4];
  uint16_t bios_[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  FarPointer vectors_[256];
  uint8_t pic_mask_ = 0xB8;
  bool interrupts_enabled_ = true;
  bool in_handler_ = false;
  bool mouse_ = false;
  int eois_ = 0;
};

}  // namespace platform::pc
