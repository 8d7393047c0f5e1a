// The virtual PC's receive side: reading the devices and delivering what
// they gave to the port's handler, one interrupt a byte.
//
// Choices made here:
//  - While the program waits for the line (a system-clock wait that the
//    serial line may end), it takes its own interrupts, as a PC does while
//    the program waits: the clock polls the devices beside its own
//    descriptors (BeginWait) and the bytes are read and delivered on the
//    program's thread when they come (EndWait). The receive thread leaves
//    the devices alone meanwhile and for 20 ms after each such wait, so a
//    transfer, which waits once a block, costs no second thread's wake-up a
//    block; it looks every 100 ms while a wait runs and takes over when the
//    program has stopped waiting (busy, or in a Delay), and then signals the
//    serial wake descriptor after each delivery. A wait that has lasted
//    100 ms (an idle program, which waits without a time limit) is a long
//    one: the thread sleeps until it ends, and the wait's end wakes it, so
//    an idle program's threads all sleep.
//  - A device is read only while the port's interrupt can be delivered (IER
//    bit 0, OUT2, the 8259 mask bit clear, a handler in the vector) and the
//    interrupt flag is not held by the reader's side; otherwise bytes wait
//    in the device. A read takes at most 2048 bytes (a 1k block whole) and
//    no more than the driver says it can take (SetReceiveRoom), so with a
//    full ring the bytes wait in the device, and the device's own flow (a
//    pty's buffer, a peer that waits for its acknowledgement) holds the
//    rest; while the ring is full it is looked at again every 10 ms.
//    Without a room function, the ring's limit (2048 waiting) drops bytes,
//    as designed.
//  - The bytes of one read are handed to the handler under one hold of the
//    interrupt flag, as back-to-back interrupts on a PC whose program does
//    not run meanwhile; bytes read wait for delivery if the gates close
//    meanwhile. Under the same hold, what the program left in the port's
//    transmitter goes out.
//  - While it runs the line for a busy program (one that has not waited for
//    20 ms), the receive thread also hands over what the program sends: a
//    first byte put into an empty transmitter wakes it, and while bytes
//    keep coming it looks every 2 ms, so a busy program's bytes get out
//    without a wake-up a byte; once nothing more comes it sleeps as before.
//  - A device that hangs up or answers EIO makes the line silent and is
//    reported once. A pseudo-terminal is looked at again every 200 ms, by
//    the receive thread: a created pty until a new peer opens its slave, a
//    pty device (a socat end) by reopening its path; any other device is
//    left alone.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/virtual_pc_machine.h"

namespace platform::pc::virtual_pc {

namespace {

// The shorter of two waits in ms, -1 meaning no limit.
int Sooner(int a, int b) { return a < 0 || (b >= 0 && b < a) ? b : a; }

}  // namespace

int VirtualPc::PollLivePorts(std::span<pollfd> fds, std::span<Port*> owners, std::size_t& n) {
  int limit = -1;
  n = 0;
  for (Port& p : ports_) {
    if (p.state != LineState::kLive || !p.line.IsOpen() || n == fds.size() || n == owners.size()) continue;
    const bool open = Deliverable(p);
    const bool room = open && Room(p) > 0;
    fds[n] = pollfd{p.line.fd(), static_cast<short>(room ? POLLIN : 0), 0};
    owners[n++] = &p;
    if (open && !p.pending.empty()) {
      limit = 0;  // bytes already read wait for delivery
    } else if (open && !room) {
      limit = Sooner(limit, kFullRecheckMs);  // the driver's ring is full: look again soon
    }
  }
  return limit;
}

bool VirtualPc::TakeInput(const pollfd* fds, std::size_t n, Port* const* owners) {
  for (std::size_t i = 0; i < n; ++i) {
    Port& p = *owners[i];
    if (fds[i].revents != 0 && fds[i].fd == p.line.fd()) ReadDevice(p, fds[i].revents);
  }
  bool delivered = false;
  for (Port& p : ports_) delivered = DeliverPending(p) || delivered;
  return delivered;
}

int VirtualPc::BeginWait(std::span<pollfd> room, std::size_t& used) {
  served_count_ = 0;
  used = 0;
  if (flag_.HeldHere()) return -1;
  const int64_t now = platform::dos::MonotonicMs();
  serving_since_.store(now > 0 ? now : 1, std::memory_order_release);
  std::lock_guard<std::recursive_mutex> lock(state_);
  const int limit = PollLivePorts(room, served_, served_count_);
  used = served_count_;
  return limit;
}

bool VirtualPc::EndWait(const pollfd* fds, std::size_t n) {
  if (served_count_ == 0 && serving_since_.load(std::memory_order_relaxed) == 0) return false;
  const bool delivered = TakeInput(fds, n < served_count_ ? n : served_count_, served_.data());
  served_until_.store(platform::dos::MonotonicMs(), std::memory_order_release);
  serving_since_.store(0, std::memory_order_release);
  LightFence();
  if (deep_.load(std::memory_order_relaxed)) {
    deep_.store(false, std::memory_order_relaxed);
    Kick();
  }
  return delivered;
}

void VirtualPc::LineGone(Port& p, const std::string& why) {
  std::lock_guard<std::mutex> io(p.io);
  if (p.line.OwnPty()) {
    p.state = LineState::kPeerAway;
    p.lost = p.name + ": the peer closed " + p.line.SlavePath();
    Report(p.lost + "; the line is silent until a program opens it again");
    return;
  }
  const bool pty = p.line.IsPty();
  p.line.MarkGone();
  p.state = LineState::kGone;
  p.lost = p.name + ": " + p.line.Path() + " went away (" + why + ")";
  Report(p.lost + "; the line is silent" + (pty ? " until it can be opened again" : ""));
}

void VirtualPc::ReadDevice(Port& p, short revents) {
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

bool VirtualPc::DeliverPending(Port& p) {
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
  if (p.tx->Waiting() != 0) p.tx->HandOver();
  flag_.Enable();
  return delivered;
}

bool VirtualPc::HandOverQueued() {
  bool any = false;
  for (Port& p : ports_) any = HandOver(p) || any;
  return any;
}

int VirtualPc::Room(const Port& p) const {
  const RoomFn room = room_.load();
  const int limit = room == nullptr ? kReadChunk : room();
  const int left = limit - static_cast<int>(p.pending.size());
  return left < 0 ? 0 : (left > kReadChunk ? kReadChunk : left);
}

void VirtualPc::Recheck(Port& p) {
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

bool VirtualPc::ProgramServes(int& nap) {
  const int64_t since = serving_since_.load(std::memory_order_acquire);
  if (since != 0) {
    nap = kProgramWaitsNapMs;
    if (platform::dos::MonotonicMs() - since < kProgramWaitsNapMs) return true;
    deep_.store(true, std::memory_order_relaxed);
    HeavyFence();
    if (serving_since_.load(std::memory_order_acquire) == since) {
      nap = -1;
    } else {
      deep_.store(false, std::memory_order_relaxed);  // it just ended: look again soon
    }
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

void VirtualPc::Run() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  pthread_setname_np(pthread_self(), "uart-receive");  // as top -H and perf show it
  flag_.BecomeReceiveThread();
  int64_t last_recheck = 0;
  bool sending = false;  // the busy program's bytes went out last turn
  while (!stop_.load()) {
    std::array<pollfd, 5> fds;  // the ports, then the control descriptor
    std::array<Port*, 4> owners{};
    std::size_t n = 0;
    int timeout = -1;
    bool recheck = false;
    int nap = -1;
    const bool program_serves = ProgramServes(nap);
    {
      std::lock_guard<std::recursive_mutex> lock(state_);
      if (!program_serves) timeout = PollLivePorts(std::span<pollfd>(fds).first(4), owners, n);
      for (const Port& p : ports_) {
        recheck = recheck || p.state == LineState::kPeerAway || (p.state == LineState::kGone && p.line.IsPty());
      }
    }
    if (recheck) timeout = Sooner(timeout, kRecheckMs);
    if (program_serves) timeout = Sooner(timeout, nap);
    if (!program_serves) {
      // The program's waits hand over what it sent; a busy one's bytes are
      // this thread's to send. While they keep coming it looks every 2 ms;
      // else the first byte put must wake it (FirstQueued).
      if (!sending) {
        watching_.store(true, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
      }
      bool queued = sending;
      for (const Port& p : ports_) queued = queued || p.tx->Waiting() != 0;
      if (queued) timeout = Sooner(timeout, kTransmitLookMs);
    }
    fds[n] = pollfd{control_, POLLIN, 0};
    const int ready = poll(fds.data(), n + 1, timeout);
    watching_.store(false, std::memory_order_relaxed);
    if (stop_.load()) break;
    if (ready > 0 && (fds[n].revents & POLLIN) != 0) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t r = read(control_, &count, sizeof count);
    }
    if (!program_serves && TakeInput(fds.data(), n, owners.data())) SignalWake();
    sending = !program_serves && HandOverQueued();
    if (recheck && platform::dos::MonotonicMs() - last_recheck >= kRecheckMs) {
      last_recheck = platform::dos::MonotonicMs();
      for (Port& p : ports_) Recheck(p);
    }
  }
}

}  // namespace platform::pc::virtual_pc
