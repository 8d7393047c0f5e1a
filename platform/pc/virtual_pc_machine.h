// The virtual PC's parts, shared by its two halves: the registers, the
// vector table and what the program sends (virtual_pc.cpp), and the receive
// side, which reads the devices and delivers what they gave as interrupts,
// on the program's own thread while it waits and on the receive thread
// otherwise (virtual_pc_receive.cpp). Only those two files include it; the
// rest of the program knows the virtual PC as MakeVirtualPc (pc.h).
//
// One thread of its own, the receive thread; the program's side takes no
// lock for a byte sent or received: the port last programmed is published
// to the Machine's inline register paths (pc.h). The interrupt flag guards
// the transmitters' queues and keeps the program out while received bytes
// are delivered; the state lock guards the registers, the gates, the bytes
// read and not yet delivered and what is published; a port's io lock its
// device. They are taken in that order: flag, state, io.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "platform/dos/clock.h"
#include "platform/pc/pc.h"  // with the interrupt flag and the transmitter
#include "platform/pc/tty_line.h"

namespace platform::pc::virtual_pc {

constexpr uint16_t kStandardBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kIrqOf[4] = {4, 3, 4, 3};
constexpr uint8_t kDlab = 0x80;
constexpr int kRecheckMs = 200;
constexpr int kReadChunk = 2048;
// While the driver's ring is full, how often the thread looks whether the
// program has read from it (the ring gives no signal when it empties).
constexpr int kFullRecheckMs = 10;
// How long after the program's last wait the receive thread leaves the
// devices to it, and how often it looks while the program waits (see
// ProgramServes): a byte that comes while the program is busy waits in the
// device at most about kProgramWaitsNapMs + kHandOverMs.
constexpr int64_t kHandOverMs = 20;
constexpr int kProgramWaitsNapMs = 100;
// While the receive thread runs the line for a busy program, how soon it
// hands over bytes the program left in a transmitter.
constexpr int kTransmitLookMs = 2;

enum class LineState { kNone, kLive, kPeerAway, kGone };

// Bytes read from a device and not yet delivered (at most kReadChunk), in
// the order read: delivered from `next`, read into the room behind `end`
// (Tail moves what waits to the front first; Filled(k) keeps k bytes).
struct Pending {
  std::array<uint8_t, kReadChunk> bytes{};
  std::size_t next = 0, end = 0;

  bool empty() const { return next == end; }
  std::size_t size() const { return end - next; }
  uint8_t* Tail() {
    std::memmove(bytes.data(), bytes.data() + next, size());
    end -= next;
    next = 0;
    return bytes.data() + end;
  }
  void Filled(std::size_t k) { end += k; }
  uint8_t Take() { return bytes[next++]; }
};

struct Port {
  std::string name;  // "COM1"
  uint16_t base = 0;
  int irq = 4;
  TtyLine line;
  LineState state = LineState::kNone;
  uint8_t lcr = 0, rbr = 0, ier = 0, mcr = 0, scratch = 0;
  // The vector's code while IER bit 0, OUT2 and the 8259 mask let the
  // interrupt through, else nullptr (GatesChanged; under the state lock).
  InterruptHandler handler = nullptr;
  uint16_t divisor = 12;
  Pending pending;  // read from the device, not yet delivered
  // Held while the device is written, opened again, closed or set up, so
  // that a hand-over never writes to a descriptor being replaced. Taken
  // after the interrupt flag and the machine's state lock, never before.
  std::mutex io;
  std::unique_ptr<Transmitter> tx;  // under the interrupt flag
  bool stall_reported = false;  // under io
  // The line going away, as the modem status register tells it: the state
  // its last read showed (live or not; taken as live when the driver starts
  // programming the port, so that a line already gone shows as a drop), and
  // the words of the last loss ("COM1: /dev/pts/5 went away (hung up)").
  // Under the state lock.
  bool msr_live = true;
  std::string lost;
};

class VirtualPc : public Machine, public platform::dos::WaitServer {
 public:
  VirtualPc(bool mouse, ReportFn report);

  ~VirtualPc() override;

  FarPointer GetVector(uint8_t number) override {
    std::lock_guard<std::recursive_mutex> lock(state_);
    return vectors_[number];
  }
  void SetVector(uint8_t number, FarPointer handler) override {
    std::lock_guard<std::recursive_mutex> lock(state_);
    vectors_[number] = handler;
    GatesChanged();
  }

  uint16_t BiosComBase(int index) override {
    std::lock_guard<std::recursive_mutex> lock(state_);
    if (index < 0 || index > 3) return 0;
    return ports_[index].state == LineState::kNone ? 0 : ports_[index].base;
  }

  uint16_t MouseReset() override { return mouse_ ? 0xFFFF : 0; }

  void SetReceiveRoom(RoomFn room) override { room_.store(room); }

  std::string LineLostReport(uint16_t base) override;

  // The program is about to wait for the line: it takes its own interrupts
  // meanwhile (ProgramServes tells how the receive thread stands down). Not
  // while it holds the interrupt flag: then nothing may be delivered.
  int BeginWait(std::span<pollfd> room, std::size_t& used) override;
  // The wait is over: reads what the devices reported and delivers it.
  bool EndWait(const pollfd* fds, std::size_t n) override;

 private:
  // What the Machine's inline paths leave: the registers of a port not
  // published (or while its DLAB is set, or its line silent); a THR write
  // made without the interrupt flag takes it around the byte.
  uint8_t ReadPort(uint16_t port) override;
  void WritePort(uint16_t port, uint8_t value) override;

  // With the state lock held: what the inline paths answer for `p` if it is
  // the port last programmed (nothing once it is released).
  void Publish(Port& p);

  // A byte went into an empty transmitter: if the receive thread runs the
  // line for a busy program and sleeps, it is woken to hand it over. The
  // thread says it is watching, then (a full fence) looks at the queues;
  // this looks at that after its own fence: so one of the two sees the
  // other, and no byte is left for a thread that sleeps on.
  void FirstQueued() override {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (watching_.load(std::memory_order_relaxed)) Kick();
  }

  // Hands over what waits in the port's transmitter, taking the interrupt
  // flag for it; true if anything was written.
  bool HandOver(Port& p);

  // Queues a report and wakes the program's serial waits, so that an idle
  // program, asleep without a time limit, shows it.
  void Report(const std::string& line) {
    if (report_ != nullptr) report_(line);
    if (wake_ >= 0) SignalWake();
  }

  void Bind(Port& p, int index);
  // Takes the bound device for the driver (called with p.io held); false
  // when another program holds it, which leaves the port without a device.
  bool ClaimLine(Port& p);

  // LSR (state lock held): THR always empty, data ready while bytes wait.
  static uint8_t Lsr(const Port& p) { return static_cast<uint8_t>(0x60 | (p.pending.empty() ? 0 : 0x01)); }

  // The bases never change after construction, so no lock is needed.
  Port* PortAt(uint16_t port, int& offset) {
    for (Port& p : ports_) {
      if (port >= p.base && port < p.base + 8) {
        offset = port - p.base;
        return &p;
      }
    }
    return nullptr;
  }

  // A hand-over writes what gathered to the device (with the flag held).
  void Send(Port& p, const uint8_t* data, std::size_t n);

  // The clock's wait hook: the program is about to sleep.
  static void FlushAllOutput();

  // Wakes the receive thread to look at the ports again.
  void Kick() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(control_, &one, sizeof one);
  }

  void SignalWake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
  }

  // With the state lock held, after a gate or a vector changed.
  void GatesChanged();

  // The line went silent: report it once and watch for it coming back.
  void LineGone(Port& p, const std::string& why);

  // The modem status register, with the state lock held: DSR, CTS and DCD
  // while the line is live, none while it is silent, and their delta bits
  // when that differs from what the last read showed.
  uint8_t ModemStatus(Port& p);

  // Reads what the device has (at most one chunk a turn). A hang-up is taken
  // once everything the peer sent before it left has been read.
  void ReadDevice(Port& p, short revents);

  // Hands read bytes to the port's handler, one interrupt each, while the
  // gates allow; the handler runs with the interrupt flag held. The flag is
  // taken once for the bytes read in one turn (at most kReadChunk), so the
  // main program waits for it no longer than those handler calls take.
  bool DeliverPending(Port& p);

  // With the state lock held: a descriptor for every live port (asking for
  // input while its interrupt can be delivered and the driver has room) in
  // `fds`, and the port in `owners`, `n` of them (at most 4). Returns the
  // longest the poll may last: 0 while read bytes wait for delivery, 10 ms
  // while the driver's ring is full, else -1.
  int PollLivePorts(std::span<pollfd> fds, std::span<Port*> owners, std::size_t& n);

  // After the poll: reads what the first n entries reported for their
  // ports (skipping a port whose descriptor changed meanwhile), then
  // delivers what waits on every port. True if anything was delivered.
  bool TakeInput(const pollfd* fds, std::size_t n, Port* const* owners);

  // How many bytes may be read from the port's device now: what the driver
  // can take, less what was read and waits for delivery.
  int Room(const Port& p) const;

  // A silent pseudo-terminal: has a peer come (back)?
  void Recheck(Port& p);

  // Whether the receive thread leaves the devices to the program: during
  // its waits and for kHandOverMs after one (virtual_pc_receive.cpp says
  // why). Sets `nap` to how long to sleep before looking again:
  // kProgramWaitsNapMs while a short wait runs; -1 while a long one runs,
  // after saying so in deep_ (EndWait then wakes the thread); the rest of
  // kHandOverMs after one.
  bool ProgramServes(int& nap);

  void Run();

  bool mouse_;
  ReportFn report_;
  std::recursive_mutex state_;
  InterruptFlag flag_;
  std::array<Port, 4> ports_;
  FarPointer vectors_[256];
  uint8_t pic_mask_ = 0xB8;
  int wake_ = -1;
  int control_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<RoomFn> room_{nullptr};
  // The program serving its own line: since when its wait runs (0: none)
  // and when its last one ended. served_ is the program's thread's alone.
  std::atomic<int64_t> serving_since_{0};
  std::atomic<int64_t> served_until_{0};
  // The receive thread sleeps until the program's present wait ends. It
  // says so, then (HeavyFence) looks at serving_since_ again; EndWait
  // clears serving_since_, then (LightFence) looks at this: so either the
  // thread sees the wait end or EndWait sees it asleep and wakes it.
  std::atomic<bool> deep_{false};
  // The receive thread runs the line for a busy program and may sleep
  // without a limit: a byte put into an empty transmitter must wake it.
  std::atomic<bool> watching_{false};
  Port* published_ = nullptr;     // the port last programmed, under the state lock
  std::array<Port*, 4> served_{};  // the ports of the program's present wait
  std::size_t served_count_ = 0;
  std::thread thread_;
  // The machine whose output the clock's wait hook hands over.
  static inline std::atomic<VirtualPc*> instance_{nullptr};
};

}  // namespace platform::pc::virtual_pc
