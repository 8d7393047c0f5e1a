// The virtual PC: one virtual 8250 per COM port bound to a tty device, the
// 8259's mask register, the vector table, the BIOS COM words, the mouse
// driver's reset, the interrupt flag, and the receive thread that plays the
// UARTs' interrupt line.
//
// Choices made here:
//  - The interrupt flag is a lock shared with the receive thread, biased
//    towards the program (interrupt_flag.h). Disable and Enable nest on one
//    thread, so a handler's own pair works while the receive thread holds
//    the flag for it; Enable on a thread that does not hold it does nothing.
//  - A port is "programmed" from the first write to its LCR (OpenPort's first
//    register write) to the write MCR := 0 (ClosePort's first); meanwhile its
//    device is held exclusively and follows the registers. A THR write goes
//    to the port's transmitter (transmitter.h), which hands what gathered to
//    the device in one write before the program waits (the clock's wait
//    hook runs before every Delay and WaitForInput) and otherwise within a
//    couple of milliseconds; so nothing is held back while the program waits
//    for an answer, and a block costs one write instead of one a byte. A
//    write to LCR or MCR := 0 first waits for what was sent to be written.
//  - IIR always reads 1 (nothing pending): the receive thread delivers every
//    byte through the handler, so DrainUart never throws a byte away. LSR
//    reads 0x60, with bit 0 while read bytes wait for delivery. MSR reads
//    0xB0 (CTS, DSR, DCD).
//  - The receive thread reads a device only while the port's interrupt can
//    be delivered (IER bit 0, OUT2, the 8259 mask bit clear, a handler in the
//    vector); otherwise bytes wait in the device. It reads at most 1024
//    bytes a turn and hands them to the handler one interrupt a byte, all
//    under one hold of the interrupt flag; bytes it has read wait for
//    delivery if the gates close meanwhile. It reads no more than the
//    driver says it can take (SetReceiveRoom), so with a full ring the
//    bytes wait in the device, and the device's own flow (a pty's buffer, a
//    peer that waits for its acknowledgement) holds the rest; while the ring
//    is full it looks again every 10 ms. Without a room function, the ring's
//    limit (2048 waiting) drops bytes, as designed.
//  - A device that hangs up or answers EIO makes the line silent and is
//    reported once, from the receive thread. A pseudo-terminal is looked at
//    again every 200 ms: a created pty until a new peer opens its slave, a
//    pty device (a socat end) by reopening its path; any other device is
//    left alone. A stalled output (nobody reads) is reported once per stall.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/pc/interrupt_flag.h"
#include "platform/pc/pc.h"
#include "platform/pc/transmitter.h"
#include "platform/pc/tty_line.h"

namespace platform::pc {
namespace {

constexpr uint16_t kStandardBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kIrqOf[4] = {4, 3, 4, 3};
constexpr uint8_t kDlab = 0x80;
constexpr int kRecheckMs = 200;
constexpr int kReadChunk = 2048;
// While the driver's ring is full, how often the thread looks whether the
// program has read from it (the ring gives no signal when it empties).
constexpr int kFullRecheckMs = 10;
// How long after the program's last wait the receive thread leaves the
// devices to it, and how often it looks while the program waits: so a byte
// that comes while the program is busy and not waiting waits in the device
// at most about kProgramWaitsNapMs + kHandOverMs (a tty holds 4 KB, a third
// of a second at 115200 baud).
constexpr int64_t kHandOverMs = 20;
constexpr int kProgramWaitsNapMs = 100;

enum class LineState { kNone, kLive, kPeerAway, kGone };

// Bytes read from a device and not yet delivered, in the order read: read
// into the tail, delivered from `next`; emptied whole once all are
// delivered, so it never grows past what one turn may read and deliver.
struct Pending {
  std::vector<uint8_t> bytes;
  std::size_t next = 0;

  bool empty() const { return next == bytes.size(); }
  std::size_t size() const { return bytes.size() - next; }
  // Room for up to n more bytes at the tail; Filled(k) keeps k of them.
  uint8_t* Tail(std::size_t n) {
    if (empty()) {
      bytes.clear();
      next = 0;
    }
    filled_from_ = bytes.size();
    bytes.resize(filled_from_ + n);
    return bytes.data() + filled_from_;
  }
  void Filled(std::size_t k) { bytes.resize(filled_from_ + k); }
  uint8_t Take() { return bytes[next++]; }

 private:
  std::size_t filled_from_ = 0;
};

struct Port {
  std::string name;  // "COM1"
  uint16_t base = 0;
  int irq = 4;
  TtyLine line;
  // The line's state and LCR are read without the machine's state lock on
  // the paths taken for every byte sent (LSR, THR); they change under it.
  std::atomic<LineState> state{LineState::kNone};
  std::atomic<uint8_t> lcr{0};
  std::atomic<bool> has_pending{false};  // !pending.empty(), for LSR
  std::atomic<uint8_t> rbr{0};  // read by every handler call
  uint8_t ier = 0, mcr = 0, scratch = 0;
  uint16_t divisor = 12;
  Pending pending;  // read from the device, not yet delivered
  // Held while the device is written, opened again, closed or set up, so
  // that the transmitter's thread never writes to a descriptor being
  // replaced. Taken after the machine's state lock, never before it.
  std::mutex io;
  std::unique_ptr<Transmitter> tx;
  bool stall_reported = false;  // the transmitter's thread alone
};

class VirtualPc : public Machine, public platform::dos::WaitServer {
 public:
  VirtualPc(bool mouse, ReportFn report) : mouse_(mouse), report_(report) {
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
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    control_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    platform::dos::SetWakeFd(platform::dos::kWakeSerial, 0, wake_);
    thread_ = std::thread([this] { Run(); });
    instance_.store(this);
    platform::dos::SetWaitHook(&FlushAllOutput);
    platform::dos::SetWaitServer(this);
  }

  ~VirtualPc() override {
    platform::dos::SetWaitServer(nullptr);
    platform::dos::SetWaitHook(nullptr);
    instance_.store(nullptr);
    for (Port& p : ports_) p.tx->Finish();
    stop_.store(true);
    Kick();
    thread_.join();
    platform::dos::SetWakeFd(platform::dos::kWakeSerial, 0, -1);
    for (Port& p : ports_) {
      p.tx.reset();  // what was sent goes out first
      std::lock_guard<std::mutex> io(p.io);
      p.line.Close();
    }
    close(wake_);
    close(control_);
  }

  // The paths taken for every byte (LSR and RBR reads, THR writes, the
  // 8259's end of interrupt) are handled first and take no lock; the rest
  // goes to InSlowly and OutSlowly.
  uint8_t In(uint16_t port) override {
    int offset = 0;
    Port* p = PortAt(port, offset);
    if (p != nullptr && offset == 5) return Lsr(*p);  // read before every byte sent
    if (p != nullptr && offset == 0 && (p->lcr.load(std::memory_order_relaxed) & kDlab) == 0) {
      return p->rbr.load(std::memory_order_relaxed);  // read by every receive interrupt
    }
    return InSlowly(port, p, offset);
  }

  void Out(uint16_t port, uint8_t value) override {
    if (port == kPicCommand) return;  // end of interrupt: every interrupt is delivered whole
    int offset = 0;
    Port* p = PortAt(port, offset);
    if (p != nullptr && offset == 0 && (p->lcr.load(std::memory_order_relaxed) & kDlab) == 0) {
      // A silent line takes nothing.
      if (p->state.load(std::memory_order_relaxed) == LineState::kLive) p->tx->Put(value);
      return;
    }
    OutSlowly(port, p, offset, value);
  }

  void DisableInterrupts() override { flag_.Disable(); }
  void EnableInterrupts() override { flag_.Enable(); }

  FarPointer GetVector(uint8_t number) override {
    std::lock_guard<std::recursive_mutex> lock(state_);
    return vectors_[number];
  }
  void SetVector(uint8_t number, FarPointer handler) override {
    std::lock_guard<std::recursive_mutex> lock(state_);
    vectors_[number] = handler;
    Kick();
  }

  uint16_t BiosComBase(int index) override {
    std::lock_guard<std::recursive_mutex> lock(state_);
    if (index < 0 || index > 3) return 0;
    return ports_[index].state == LineState::kNone ? 0 : ports_[index].base;
  }

  uint16_t MouseReset() override { return mouse_ ? 0xFFFF : 0; }

  void SetReceiveRoom(RoomFn room) override { room_.store(room); }

  // The program is about to wait for the line: it takes its own interrupts
  // meanwhile (see Run for how the receive thread stands down). Not while
  // it holds the interrupt flag: then nothing may be delivered.
  int BeginWait(std::vector<pollfd>& fds) override {
    served_.clear();
    if (flag_.HeldHere()) return -1;
    const int64_t now = platform::dos::MonotonicMs();
    serving_since_.store(now > 0 ? now : 1, std::memory_order_release);
    int limit = -1;
    std::lock_guard<std::recursive_mutex> lock(state_);
    for (Port& p : ports_) {
      if (p.state != LineState::kLive || !p.line.IsOpen()) continue;
      const bool open = Deliverable(p);
      const bool room = open && Room(p) > 0;
      fds.push_back(pollfd{p.line.fd(), static_cast<short>(room ? POLLIN : 0), 0});
      served_.push_back(&p);
      if (open && !p.pending.empty()) {
        limit = 0;  // bytes read by the receive thread wait for delivery
      } else if (open && !room && (limit < 0 || limit > kFullRecheckMs)) {
        limit = kFullRecheckMs;  // the driver's ring is full: look again soon
      }
    }
    return limit;
  }

  bool EndWait(const pollfd* fds, std::size_t n) override {
    if (served_.empty() && serving_since_.load(std::memory_order_relaxed) == 0) return false;
    for (std::size_t i = 0; i < n && i < served_.size(); ++i) {
      if (fds[i].revents != 0 && fds[i].fd == served_[i]->line.fd()) ReadDevice(*served_[i], fds[i].revents);
    }
    bool delivered = false;
    for (Port& p : ports_) delivered = DeliverPending(p) || delivered;
    served_until_.store(platform::dos::MonotonicMs(), std::memory_order_release);
    serving_since_.store(0, std::memory_order_release);
    return delivered;
  }

 private:
  [[gnu::noinline]] uint8_t InSlowly(uint16_t port, Port* p, int offset) {
    std::lock_guard<std::recursive_mutex> lock(state_);
    if (p != nullptr) {
      const bool dlab = (p->lcr & kDlab) != 0;
      switch (offset) {
        case 0: return dlab ? static_cast<uint8_t>(p->divisor & 0xFF) : p->rbr.load();
        case 1: return dlab ? static_cast<uint8_t>(p->divisor >> 8) : p->ier;
        case 2: return 0x01;
        case 3: return p->lcr;
        case 4: return p->mcr;
        case 6: return 0xB0;
        default: return p->scratch;
      }
    }
    if (port == kPicMask) return pic_mask_;
    if (port == kPicCommand) return 0;
    return 0xFF;
  }

  [[gnu::noinline]] void OutSlowly(uint16_t port, Port* p, int offset, uint8_t value) {
    std::lock_guard<std::recursive_mutex> lock(state_);
    if (p == nullptr) {
      if (port == kPicMask) {
        pic_mask_ = value;
        Kick();
      }
      return;
    }
    const bool dlab = (p->lcr & kDlab) != 0;
    switch (offset) {
      case 0:
        if (dlab) p->divisor = static_cast<uint16_t>((p->divisor & 0xFF00) | value);
        break;
      case 1:
        if (dlab) {
          p->divisor = static_cast<uint16_t>((p->divisor & 0x00FF) | (value << 8));
        } else {
          p->ier = value;
          Kick();
        }
        break;
      case 3: {
        p->tx->Finish();  // what was sent goes with the settings it was sent under
        std::lock_guard<std::mutex> io(p->io);
        if (!p->line.Claimed() && p->state != LineState::kNone) p->line.Claim();
        p->lcr = value;
        if ((value & kDlab) == 0 && p->line.Claimed()) p->line.Apply(p->divisor, value);
        break;
      }
      case 4: {
        p->mcr = value;
        if (value == 0) p->tx->Finish();
        std::lock_guard<std::mutex> io(p->io);
        if (value == 0) {
          p->line.Release();
        } else if (p->line.Claimed()) {
          p->line.ModemLines(value);
        }
        Kick();
        break;
      }
      case 7:
        p->scratch = value;
        break;
      default:
        break;
    }
  }

  void Report(const std::string& line) {
    if (report_ != nullptr) report_(line);
  }

  void Bind(Port& p, int index) {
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

  static uint8_t Lsr(const Port& p) {
    return static_cast<uint8_t>(0x60 | (p.has_pending.load(std::memory_order_acquire) ? 0x01 : 0));
  }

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

  // The transmitter's thread hands what gathered to the device.
  void Send(Port& p, const uint8_t* data, std::size_t n) {
    TtyLine::Written written;
    {
      std::lock_guard<std::mutex> io(p.io);
      written = p.line.Write(data, n);
    }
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
        break;  // the receive thread sees the hang-up and reports it
    }
  }

  // The clock's wait hook: the program is about to sleep.
  static void FlushAllOutput() {
    VirtualPc* pc = instance_.load();
    if (pc == nullptr) return;
    for (Port& p : pc->ports_) p.tx->Flush();
  }

  // Tells the receive thread that a gate or a vector changed.
  void Kick() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(control_, &one, sizeof one);
  }

  void SignalWake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
  }

  bool Deliverable(const Port& p) const {
    return (p.ier & 0x01) != 0 && (p.mcr & 0x08) != 0 && (pic_mask_ & (1u << p.irq)) == 0 &&
           vectors_[8 + p.irq].code != nullptr;
  }

  // The line went silent: report it once and watch for it coming back.
  void LineGone(Port& p, const std::string& why) {
    std::lock_guard<std::mutex> io(p.io);
    if (p.line.OwnPty()) {
      p.state = LineState::kPeerAway;
      Report(p.name + ": the peer closed " + p.line.SlavePath() +
             "; the line is silent until a program opens it again");
      return;
    }
    const bool pty = p.line.IsPty();
    p.line.MarkGone();
    p.state = LineState::kGone;
    Report(p.name + ": " + p.line.Path() + " went away (" + why + "); the line is silent" +
           (pty ? " until it can be opened again" : ""));
  }

  // Reads what the device has (at most one chunk a turn). A hang-up is taken
  // once everything the peer sent before it left has been read.
  void ReadDevice(Port& p, short revents) {
    std::lock_guard<std::recursive_mutex> lock(state_);
    if (p.state != LineState::kLive || !p.line.IsOpen()) return;
    const bool hangup = (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if ((revents & POLLIN) != 0) {
      const int room = Room(p);
      if (room == 0) return;
      uint8_t* tail = p.pending.Tail(static_cast<std::size_t>(room));
      const ssize_t n = read(p.line.fd(), tail, static_cast<std::size_t>(room));
      const int err = errno;
      p.pending.Filled(n > 0 ? static_cast<std::size_t>(n) : 0);
      if (n > 0) {
        p.has_pending.store(true, std::memory_order_release);
        return;
      }
      if (n < 0 && err == EINTR) return;
      if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK) && !hangup) return;
      LineGone(p, n < 0 && err != EAGAIN && err != EWOULDBLOCK ? std::strerror(err) : "hung up");
      return;
    }
    if (hangup) LineGone(p, "hung up");
  }

  // Hands read bytes to the port's handler, one interrupt each, while the
  // gates allow; the handler runs with the interrupt flag held. The flag is
  // taken once for the bytes read in one turn (at most kReadChunk), so the
  // main program waits for it no longer than those handler calls take.
  bool DeliverPending(Port& p) {
    {
      std::lock_guard<std::recursive_mutex> lock(state_);
      if (p.pending.empty()) return false;
    }
    bool delivered = false;
    flag_.Disable();
    {
      std::lock_guard<std::recursive_mutex> lock(state_);
      // LSR's data-ready bit stays set until the last byte is delivered.
      while (!p.pending.empty() && Deliverable(p)) {
        p.rbr.store(p.pending.Take(), std::memory_order_relaxed);
        vectors_[8 + p.irq].code();
        delivered = true;
      }
      p.has_pending.store(!p.pending.empty(), std::memory_order_release);
    }
    flag_.Enable();
    return delivered;
  }

  // How many bytes may be read from the port's device now: what the driver
  // can take, less what was read and waits for delivery.
  int Room(const Port& p) const {
    const RoomFn room = room_.load();
    const int limit = room == nullptr ? kReadChunk : room();
    const int left = limit - static_cast<int>(p.pending.size());
    return left < 0 ? 0 : (left > kReadChunk ? kReadChunk : left);
  }

  // A silent pseudo-terminal: has a peer come (back)?
  void Recheck(Port& p) {
    std::lock_guard<std::recursive_mutex> lock(state_);
    if (p.state == LineState::kPeerAway) {
      pollfd q{p.line.fd(), 0, 0};
      if (poll(&q, 1, 0) == 0) {
        p.state = LineState::kLive;
        Report(p.name + ": a program opened " + p.line.SlavePath() + "; the line is back");
      }
    } else if (p.state == LineState::kGone && p.line.IsPty()) {
      std::unique_lock<std::mutex> io(p.io);
      if (p.line.Reopen()) {
        io.unlock();
        p.state = LineState::kLive;
        Report(p.name + ": " + p.line.Path() + " is back");
      }
    }
  }

  // Whether the receive thread leaves the devices to the program: while the
  // program is in a wait it serves itself, and for kHandOverMs after one,
  // as a program that waits often (a transfer: once a block) will soon
  // wait again. Sets `nap` to how long to sleep before looking again:
  // kProgramWaitsNapMs while a wait runs (nothing wakes the thread when it
  // ends, so that back-to-back waits cost no wake-up each), the rest of
  // kHandOverMs after one.
  bool ProgramServes(int& nap) {
    if (serving_since_.load(std::memory_order_acquire) != 0) {
      nap = kProgramWaitsNapMs;
      return true;
    }
    const int64_t until = served_until_.load(std::memory_order_acquire);
    const int64_t since_end = platform::dos::MonotonicMs() - until;
    if (until != 0 && since_end < kHandOverMs) {
      nap = static_cast<int>(kHandOverMs - since_end);
      return true;
    }
    return false;
  }

  void Run() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    pthread_setname_np(pthread_self(), "uart-receive");  // as top -H and perf show it
    flag_.BecomeReceiveThread();
    int64_t last_recheck = 0;
    while (!stop_.load()) {
      std::vector<pollfd> fds;
      std::vector<Port*> owners;
      int timeout = -1;
      bool recheck = false;
      int nap = -1;
      const bool program_serves = ProgramServes(nap);
      {
        std::lock_guard<std::recursive_mutex> lock(state_);
        for (Port& p : ports_) {
          if (p.state == LineState::kLive && p.line.IsOpen()) {
            if (program_serves) continue;
            const bool open = Deliverable(p);
            const bool room = open && Room(p) > 0;
            fds.push_back(pollfd{p.line.fd(), static_cast<short>(room ? POLLIN : 0), 0});
            owners.push_back(&p);
            if (open && !p.pending.empty()) {
              timeout = 0;
            } else if (open && !room && (timeout < 0 || timeout > kFullRecheckMs)) {
              timeout = kFullRecheckMs;  // the driver's ring is full: look again soon
            }
          } else if (p.state == LineState::kPeerAway || (p.state == LineState::kGone && p.line.IsPty())) {
            if (timeout < 0 || timeout > kRecheckMs) timeout = kRecheckMs;
            recheck = true;
          }
        }
      }
      if (program_serves && (timeout < 0 || timeout > nap)) timeout = nap;
      fds.push_back(pollfd{control_, POLLIN, 0});
      const int n = poll(fds.data(), fds.size(), timeout);
      if (stop_.load()) break;
      if (n > 0 && (fds.back().revents & POLLIN) != 0) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t r = read(control_, &count, sizeof count);
      }
      for (std::size_t i = 0; i < owners.size(); ++i) {
        if (fds[i].revents != 0) ReadDevice(*owners[i], fds[i].revents);
      }
      if (!program_serves) {
        bool delivered = false;
        for (Port& p : ports_) delivered = DeliverPending(p) || delivered;
        if (delivered) SignalWake();
      }
      if (recheck && platform::dos::MonotonicMs() - last_recheck >= kRecheckMs) {
        last_recheck = platform::dos::MonotonicMs();
        for (Port& p : ports_) Recheck(p);
      }
    }
  }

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
  std::vector<Port*> served_;
  std::thread thread_;
  // The machine whose output the clock's wait hook hands over.
  static inline std::atomic<VirtualPc*> instance_{nullptr};
};

}  // namespace

std::unique_ptr<Machine> MakeVirtualPc(bool mouse, ReportFn report) {
  return std::make_unique<VirtualPc>(mouse, report);
}

}  // namespace platform::pc
