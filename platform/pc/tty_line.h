// One COM port's tty device as the virtual PC drives it: opening the device
// or creating a pseudo-terminal, the line settings the UART registers give
// (speed from the divisor latch, data bits, parity with mark and space, stop
// bits) applied with termios in raw mode without flow control, DTR and RTS,
// exclusive use while the driver has the port programmed, the tty's own
// settings put back afterwards, and bounded writes and drains.
//
// Choices made here:
//  - A divisor gives the standard speed nearest to 115200 / divisor (divisor
//    0 counts as 1).
//  - Parity errors are not checked on input (a raw line passes every byte).
//  - A write waits at most kWriteBoundMs for room in the device; a device
//    nobody reads (a pty whose peer has stopped reading) then counts as
//    stalled: that byte and every later one are dropped without waiting until
//    the device takes bytes again. The program's own time-outs then end the
//    dialogue instead of a hang. A signal that interrupts the wait (a resize
//    of the terminal) is no stall: the wait goes on.
//  - Closing drains the output for at most the time the queued bytes need at
//    the line's speed plus two seconds; it never flushes.
//  - While the program ends by a signal (platform/dos/signals.h) neither
//    waits its full bound, so that the end comes within a second: a write
//    drops what finds no room at once (a signal that comes while it waits
//    ends its wait), and the drain at closing waits at most kEndingDrainMs.
//  - From Claim to Release a device is also locked (device_lock.h), the
//    advisory lock that terminal programs take and root honours too; a
//    device that another program holds is refused at opening and at Claim,
//    with who holds it ("in use by quolan (process 4242)"). A created pty
//    is nobody else's and takes no lock.
//  - From Claim to Release the device's own settings are also armed in the
//    emergency restore, so that an end that cannot run the exit chain (a
//    second signal, a fault) still puts them back.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/signals.h"

namespace platform::pc {

constexpr int kWriteBoundMs = 2000;
constexpr int kEndingDrainMs = 300;

// The termios speed nearest to 115200 / divisor, and its rate in baud.
speed_t SpeedForDivisor(uint16_t divisor, int* rate = nullptr);
// termios flags for a line control register value, on top of raw mode.
void LineFlags(uint8_t lcr, termios& t);

class TtyLine {
 public:
  TtyLine() = default;
  ~TtyLine();
  TtyLine(const TtyLine&) = delete;
  TtyLine& operator=(const TtyLine&) = delete;

  // Opens the tty device at `path` (not blocking, not as controlling
  // terminal). False with the reason when it cannot be opened, is no tty or
  // another program holds it (its lock, or its exclusive mode).
  bool OpenDevice(const std::string& path, std::string& reason);
  // Creates a pseudo-terminal in raw mode; this side holds the master, a
  // peer opens `SlavePath()`. False with the reason on failure.
  bool CreatePty(std::string& reason);
  // Reopens the device path after it went away; true when a usable device
  // answers (the old descriptor is then closed and replaced) and, while
  // claimed, its lock could be taken again.
  bool Reopen();

  int fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  bool OwnPty() const { return own_pty_; }
  // True when the device is a pseudo-terminal (its peer may come back).
  bool IsPty() const { return own_pty_ || pty_device_; }
  const std::string& Path() const { return path_; }
  const std::string& SlavePath() const { return path_; }

  // The driver starts programming the port: locks the device, saves the
  // tty's settings and takes the device exclusively (a created pty stays
  // open to its peer). False, with the reason and nothing claimed, when
  // another program has locked the device since it was opened.
  bool Claim(std::string& reason);
  // Applies the divisor and line control register in raw mode.
  void Apply(uint16_t divisor, uint8_t lcr);
  // DTR (MCR bit 0) and RTS (bit 1); failures (a pty) are ignored.
  void ModemLines(uint8_t mcr);
  // The driver let go: drains the output (bounded), puts the saved settings
  // back and gives up exclusive use and the lock.
  void Release();
  bool Claimed() const { return claimed_; }

  enum class Written { kOk, kDropped, kGone };
  // Writes n bytes in order, waiting at most kWriteBoundMs in all for room
  // (not at all while stalled). kDropped: what found no room was dropped;
  // kGone: the device answered EIO.
  Written Write(const uint8_t* data, std::size_t n);

  // The device went away: a device's descriptor is closed without touching
  // its settings (Reopen may find it again); a created pty keeps its master
  // so that its path stays valid for the next peer.
  void MarkGone();
  // Closes the descriptor (a claimed line is released first).
  void Close();

 private:
  void Drain();
  // Arms the emergency restore with the saved settings (when there are).
  void ArmRestore();
  // Notes the link that names the device (a socat end) as it is now, so
  // that only a link made anew later counts as the device coming back.
  void RememberLink();
  // Every change of the descriptor: closes the old one (if any) and tells
  // the clock's waits, which keep descriptors registered from one wait to
  // the next (WaitDescriptorsChanged), before the new one is polled.
  void Adopt(int fd);

  int fd_ = -1;
  std::string path_;
  bool own_pty_ = false;
  bool pty_device_ = false;
  bool claimed_ = false;
  bool saved_valid_ = false;
  bool stalled_ = false;
  termios saved_{};
  int rate_ = 9600;
  uint16_t divisor_ = 12;
  uint8_t lcr_ = 0x03;
  uint8_t mcr_ = 0;
  bool gone_link_ = false;       // the path was a link when the device was opened
  ino_t gone_link_ino_ = 0;      // and that link's inode and change time
  timespec gone_link_ctime_{};
  platform::dos::EmergencyRestore restore_;
};

}  // namespace platform::pc
