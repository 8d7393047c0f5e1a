// The system clock and the fake clock of the tests.
//
// The system clock reads the local time of day from CLOCK_REALTIME, measures
// intervals on CLOCK_MONOTONIC, and builds every wait on one sleep over the
// descriptors that the devices registered with SetWakeFd (an epoll set that
// stands for poll(), see WaitSet).
//
// Choices made here:
// - A serial wake descriptor (an eventfd or the read end of a pipe) is drained
//   after it woke a wait, so that it does not stay readable; a keyboard
//   descriptor is only polled, never read (the key reader owns its bytes).
// - A descriptor that reports POLLHUP, POLLERR or POLLNVAL wakes the wait that
//   saw it once and is then left out of every later wait until its slot is
//   registered again, so that a hung-up terminal cannot make waits spin.
// - A wait interrupted by a signal returns early (callers re-check anyway).
// - Every wait, of either clock, acts on a recorded ending signal before it
//   starts and again whenever it wakes (signals.h): the system clock's
//   waits poll the signal wake descriptor beside their own, so a signal
//   ends the program from the wait it came in, and the FakeClock looks
//   after each event it ran. Delay, too, sleeps in poll for that reason.
// - FakeClock::Delay counts as a wait for waits(), like WaitForInput.
// - A wait server's descriptors are its own: the clock neither drains them
//   nor marks them dead; EndWait runs after every poll, a time-out or a
//   signal included, so the server always learns that the wait is over.
// - A wait is on the path of every block a transfer moves, so it prepares
//   nothing per call: the registered descriptors sit in a small fixed table
//   of one atomic word each (descriptor, source, slot, dead), which SetWakeFd
//   writes under its own lock and every wait reads without one, and the
//   poll's entries are built on the stack. They are polled through an epoll
//   set that each thread keeps from one wait to the next (WaitSet): a wait
//   that polls what the last one polled is one epoll_wait, which neither
//   looks at every descriptor twice nor hooks into each one's wait queue as
//   poll does. Its only system call is that, besides what the wait hook and
//   the wait server do.
// - The set is made anew after a descriptor it may hold was closed: SetWakeFd,
//   SetWaitServer and WaitDescriptorsChanged move a generation number, so a
//   number that now names another file is never taken for the old one. A
//   descriptor that epoll cannot take is reported as poll reports it: a
//   closed one as POLLNVAL, a file that cannot be polled as ready; any other
//   failure falls back to poll for that wait.
// - A wait that polled the keyboard and found nothing there says so for a
//   millisecond (KeyboardQuietJustNow), so that a transfer's once-a-block
//   look at the keys, right after the wait for the block's answer, costs no
//   second system call; a key that comes meanwhile ends the next wait at once.
#include "platform/dos/clock.h"

#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <span>

#include "platform/dos/signals.h"

namespace platform::dos {

namespace {

constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;

// The registered wake descriptors, one word each: the descriptor in the low
// 32 bits, then the source (0: a free entry), the slot, and whether it is
// dead (it reported a hang-up or an error once; no longer polled).
constexpr std::size_t kWakeEntries = 8;
constexpr uint64_t kDead = uint64_t{1} << 56;
std::array<std::atomic<uint64_t>, kWakeEntries> g_wake{};
std::mutex g_wake_mutex;  // SetWakeFd's alone: waits read without it

uint64_t Entry(WakeSource source, int slot, int fd) {
  return static_cast<uint32_t>(fd) | uint64_t{source & 0xFF} << 32 | uint64_t{static_cast<uint16_t>(slot)} << 40;
}
unsigned SourceOf(uint64_t e) { return static_cast<unsigned>(e >> 32 & 0xFF); }
int SlotOf(uint64_t e) { return static_cast<int>(e >> 40 & 0xFFFF); }
int FdOf(uint64_t e) { return static_cast<int>(static_cast<uint32_t>(e)); }

// Leaves the entry out of later waits, unless it was registered anew since
// the wait read it.
void MarkDead(std::size_t index, uint64_t seen) {
  g_wake[index].compare_exchange_strong(seen, seen | kDead, std::memory_order_acq_rel);
}

// Empties a serial wake descriptor without blocking: one read takes an
// eventfd's whole count; a pipe is read while poll says more is there.
void Drain(int fd) {
  char buf[256];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < static_cast<ssize_t>(sizeof buf)) return;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
  }
}

// Moves whenever a descriptor that a wait may have polled is closed or
// replaced (WaitSet says why).
std::atomic<uint64_t> g_descriptors_generation{1};

// One thread's epoll set and what is registered in it: the entries of that
// thread's last wait, merged by descriptor.
class WaitSet {
 public:
  static constexpr std::size_t kMostFds = kWakeEntries + 1 + WaitServer::kMaxServed;

  WaitSet() = default;
  WaitSet(const WaitSet&) = delete;
  WaitSet& operator=(const WaitSet&) = delete;
  ~WaitSet() {
    if (ep_ >= 0) close(ep_);
  }

  // As poll(fds, n, timeout): fills every entry's revents and returns how
  // many have some, 0 at the time-out, -1 with errno on an error (EINTR for
  // a signal).
  int Poll(pollfd* fds, std::size_t n, int timeout) {
    for (std::size_t i = 0; i < n; ++i) fds[i].revents = 0;
    const uint64_t generation = g_descriptors_generation.load(std::memory_order_acquire);
    if (generation != generation_ || ep_ < 0) {
      if (ep_ >= 0) close(ep_);
      ep_ = epoll_create1(EPOLL_CLOEXEC);
      kept_n_ = 0;
      generation_ = generation;
      if (ep_ < 0) return poll(fds, n, timeout);
    }
    // What this wait polls, one entry a descriptor.
    std::array<pollfd, kMostFds> wanted;
    std::size_t wanted_n = 0;
    for (std::size_t i = 0; i < n; ++i) {
      pollfd* same = Find(wanted.data(), wanted_n, fds[i].fd);
      if (same != nullptr) {
        same->events = static_cast<short>(same->events | fds[i].events);
      } else {
        wanted[wanted_n++] = pollfd{fds[i].fd, fds[i].events, 0};
      }
    }
    // The set follows: what is no longer polled goes, what changed is
    // changed, what is new comes in.
    for (std::size_t k = 0; k < kept_n_;) {
      if (Find(wanted.data(), wanted_n, kept_[k].fd) != nullptr) {
        ++k;
        continue;
      }
      epoll_ctl(ep_, EPOLL_CTL_DEL, kept_[k].fd, nullptr);
      kept_[k] = kept_[--kept_n_];
    }
    int at_once = 0;  // entries answered without the set, as poll would
    for (std::size_t w = 0; w < wanted_n; ++w) {
      pollfd* kept = Find(kept_.data(), kept_n_, wanted[w].fd);
      if (kept != nullptr && kept->events == wanted[w].events) continue;
      epoll_event ev{};
      ev.events = static_cast<uint16_t>(wanted[w].events);
      ev.data.fd = wanted[w].fd;
      if (epoll_ctl(ep_, kept != nullptr ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, wanted[w].fd, &ev) == 0) {
        if (kept != nullptr) {
          kept->events = wanted[w].events;
        } else {
          kept_[kept_n_++] = wanted[w];
        }
        continue;
      }
      short answer = 0;
      if (errno == EBADF) {
        answer = POLLNVAL;
      } else if (errno == EPERM) {
        answer = static_cast<short>(wanted[w].events & (POLLIN | POLLOUT));  // a plain file is always ready
      } else {
        generation_ = 0;  // start afresh next time
        return poll(fds, n, timeout);
      }
      if (kept != nullptr) *kept = kept_[--kept_n_];
      at_once += Answer(fds, n, wanted[w].fd, answer);
    }
    std::array<epoll_event, kMostFds> events;
    const int ready = epoll_wait(ep_, events.data(), static_cast<int>(events.size()), at_once > 0 ? 0 : timeout);
    if (ready < 0) return at_once > 0 ? at_once : -1;
    int answered = at_once;
    for (int e = 0; e < ready; ++e) {
      answered += Answer(fds, n, events[e].data.fd, static_cast<short>(events[e].events));
    }
    return answered;
  }

 private:
  static pollfd* Find(pollfd* in, std::size_t n, int fd) {
    for (std::size_t i = 0; i < n; ++i) {
      if (in[i].fd == fd) return &in[i];
    }
    return nullptr;
  }
  // Gives every entry of `fd` what it asked for of `got` (errors and
  // hang-ups always); returns how many entries had nothing before and now do.
  static int Answer(pollfd* fds, std::size_t n, int fd, short got) {
    int newly = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (fds[i].fd != fd) continue;
      const short mine = static_cast<short>(got & (fds[i].events | POLLERR | POLLHUP | POLLNVAL));
      if (fds[i].revents == 0 && mine != 0) ++newly;
      fds[i].revents = static_cast<short>(fds[i].revents | mine);
    }
    return newly;
  }

  int ep_ = -1;
  uint64_t generation_ = 0;
  std::array<pollfd, kMostFds> kept_{};  // as registered: descriptor and events
  std::size_t kept_n_ = 0;
};

thread_local WaitSet t_wait_set;

// When the keyboard was last found quiet by a wait of this thread, plus
// kKeyboardQuietNs (KeyboardQuietJustNow).
constexpr int64_t kKeyboardQuietNs = 1000000;
thread_local int64_t t_keyboard_quiet_until_ns = INT64_MIN;

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

std::atomic<WaitHook> g_wait_hook{nullptr};
std::atomic<WaitServer*> g_wait_server{nullptr};

void RunWaitHook() {
  if (WaitHook hook = g_wait_hook.load(std::memory_order_acquire)) hook();
}

// After a wait that polled the keyboard's descriptors: found nothing on any
// of them, it is quiet for the next kKeyboardQuietNs; found something, it is
// not.
void NoteKeyboard(const pollfd* fds, const uint64_t* seen, std::size_t n) {
  bool polled = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (SourceOf(seen[i]) != kWakeKeyboard) continue;
    if (fds[i].revents != 0) {
      t_keyboard_quiet_until_ns = INT64_MIN;
      return;
    }
    polled = true;
  }
  if (polled) t_keyboard_quiet_until_ns = MonotonicNs() + kKeyboardQuietNs;
}

class SystemClock : public Clock {
 public:
  TimeOfDay Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    tm local{};
    localtime_r(&secs, &local);
    TimeOfDay t;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // leap second
    t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    return t;
  }

  int64_t Millis() override { return MonotonicMs(); }

  void Delay(int ms) override {
    EndIfSignalled();
    RunWaitHook();
    if (ms <= 0) return;
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000L;
    }
    for (;;) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      timespec left{until.tv_sec - now.tv_sec, until.tv_nsec - now.tv_nsec};
      if (left.tv_nsec < 0) {
        left.tv_sec -= 1;
        left.tv_nsec += 1000000000L;
      }
      if (left.tv_sec < 0) return;
      pollfd wake{SignalWakeFd(), POLLIN, 0};
      ppoll(&wake, wake.fd >= 0 ? 1 : 0, &left, nullptr);
      EndIfSignalled();
    }
  }

  void WaitForInput(int ms, unsigned sources) override {
    EndIfSignalled();
    RunWaitHook();
    std::array<pollfd, kWakeEntries + 1 + WaitServer::kMaxServed> fds;
    std::array<uint64_t, kWakeEntries> seen;      // the entry each source descriptor came from
    std::array<std::size_t, kWakeEntries> index;  // and where it is
    std::size_t n = 0;
    for (std::size_t i = 0; i < kWakeEntries; ++i) {
      const uint64_t e = g_wake[i].load(std::memory_order_acquire);
      if ((e & kDead) != 0 || (SourceOf(e) & sources) == 0) continue;
      fds[n] = pollfd{FdOf(e), POLLIN, 0};
      seen[n] = e;
      index[n++] = i;
    }
    // The signal's descriptor is never drained: it is looked at by
    // EndIfSignalled below, not by the loop over the sources.
    const std::size_t sources_end = n;
    if (const int wake = SignalWakeFd(); wake >= 0) fds[n++] = pollfd{wake, POLLIN, 0};
    int timeout = ms < 0 ? -1 : ms;
    WaitServer* server = (sources & kWakeSerial) ? g_wait_server.load(std::memory_order_acquire) : nullptr;
    const std::size_t served_from = n;
    if (server != nullptr) {
      std::size_t used = 0;
      const int limit = server->BeginWait(std::span<pollfd>(fds).subspan(n, WaitServer::kMaxServed), used);
      n += used;
      if (limit >= 0 && (timeout < 0 || limit < timeout)) timeout = limit;
    }
    const int ready = t_wait_set.Poll(fds.data(), n, timeout);
    if (ready < 0) {
      for (std::size_t i = served_from; i < n; ++i) fds[i].revents = 0;
    }
    const bool served = server != nullptr && server->EndWait(fds.data() + served_from, n - served_from);
    if (ready >= 0) NoteKeyboard(fds.data(), seen.data(), sources_end);
    EndIfSignalled();
    if (served || ready <= 0) return;  // input was delivered, time is up, or a signal came
    for (std::size_t i = 0; i < sources_end; ++i) {
      const short r = fds[i].revents;
      if ((r & POLLNVAL) == 0 && (r & POLLIN) != 0 && SourceOf(seen[i]) == kWakeSerial) Drain(fds[i].fd);
      if ((r & (POLLNVAL | POLLHUP | POLLERR)) != 0) MarkDead(index[i], seen[i]);
    }
  }
};

SystemClock g_system_clock;
Clock* g_clock = nullptr;

}  // namespace

Clock& TheClock() { return g_clock ? *g_clock : g_system_clock; }

void SetClock(Clock* clock) { g_clock = clock; }

void SetWaitHook(WaitHook hook) { g_wait_hook.store(hook, std::memory_order_release); }

void HandOverOutput() { RunWaitHook(); }

void SetWaitServer(WaitServer* server) {
  WaitDescriptorsChanged();  // first: a wait that sees the new server sees the new generation
  g_wait_server.store(server, std::memory_order_release);
}

bool KeyboardQuietJustNow() {
  return g_clock == nullptr && t_keyboard_quiet_until_ns != INT64_MIN && MonotonicNs() < t_keyboard_quiet_until_ns;
}

void WaitDescriptorsChanged() { g_descriptors_generation.fetch_add(1, std::memory_order_acq_rel); }

int64_t MonotonicMs() { return MonotonicNs() / 1000000; }

void SetWakeFd(WakeSource source, int slot, int fd) {
  std::lock_guard<std::mutex> lock(g_wake_mutex);
  std::atomic<uint64_t>* place = nullptr;
  for (std::atomic<uint64_t>& entry : g_wake) {
    const uint64_t e = entry.load(std::memory_order_relaxed);
    if (SourceOf(e) == source && SlotOf(e) == slot) {
      place = &entry;
      break;
    }
    if (place == nullptr && SourceOf(e) == 0) place = &entry;
  }
  if (place == nullptr) return;  // more sources than the table holds: none is ever registered so many
  WaitDescriptorsChanged();  // first: a wait that sees the new entry sees the new generation
  place->store(fd >= 0 ? Entry(source, slot, fd) : 0, std::memory_order_release);
}

// ---- FakeClock ----

namespace {

int64_t ToMs(TimeOfDay t) {
  return ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + int64_t{t.hundredths} * 10;
}

}  // namespace

FakeClock::FakeClock(TimeOfDay start) : day_offset_ms_(ToMs(start)) {}

TimeOfDay FakeClock::Now() {
  int64_t ms = (day_offset_ms_ + now_ms_) % kDayMs;
  if (ms < 0) ms += kDayMs;
  TimeOfDay t;
  t.hundredths = static_cast<int>(ms % 1000 / 10);
  int64_t secs = ms / 1000;
  t.second = static_cast<int>(secs % 60);
  t.minute = static_cast<int>(secs / 60 % 60);
  t.hour = static_cast<int>(secs / 3600);
  return t;
}

void FakeClock::SetTimeOfDay(TimeOfDay t) {
  day_offset_ms_ = ((ToMs(t) - now_ms_) % kDayMs + kDayMs) % kDayMs;
}

void FakeClock::Schedule(int64_t after_ms, std::function<void()> event) {
  if (after_ms < 0) after_ms = 0;
  // A multimap keeps entries with equal keys in the order they were put in,
  // so events due at the same moment run in the order they were scheduled.
  events_.emplace(now_ms_ + after_ms, std::move(event));
  ++next_seq_;
}

void FakeClock::ClearSchedule() { events_.clear(); }

// Runs every event due at or before the present moment, oldest first; an
// event may schedule more.
void FakeClock::RunDue() {
  while (!events_.empty() && events_.begin()->first <= now_ms_) {
    auto it = events_.begin();
    std::function<void()> event = std::move(it->second);
    events_.erase(it);
    event();
  }
}

void FakeClock::Advance(int64_t ms) {
  if (ms < 0) ms = 0;
  const int64_t target = now_ms_ + ms;
  while (!events_.empty() && events_.begin()->first <= target) {
    if (events_.begin()->first > now_ms_) now_ms_ = events_.begin()->first;
    RunDue();
  }
  now_ms_ = target;
}

void FakeClock::Delay(int ms) {
  EndIfSignalled();
  RunWaitHook();
  ++waits_;
  // As Advance, looking for an ending signal after each event that ran.
  const int64_t target = now_ms_ + (ms < 0 ? 0 : ms);
  while (!events_.empty() && events_.begin()->first <= target) {
    if (events_.begin()->first > now_ms_) now_ms_ = events_.begin()->first;
    RunDue();
    EndIfSignalled();
  }
  now_ms_ = target;
}

void FakeClock::WaitForInput(int ms, unsigned /*sources*/) {
  EndIfSignalled();
  RunWaitHook();
  ++waits_;
  if (events_.empty()) {
    if (ms < 0) throw Stalled{};
    now_ms_ += ms;
    return;
  }
  const int64_t due = events_.begin()->first;
  if (ms >= 0 && due > now_ms_ + ms) {
    now_ms_ += ms;
    return;
  }
  // Time moves to the first event; every event of that moment runs, then the
  // wait returns so that the program can look at what they produced.
  if (due > now_ms_) now_ms_ = due;
  RunDue();
  EndIfSignalled();
}

}  // namespace platform::dos
