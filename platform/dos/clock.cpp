// The system clock and the fake clock of the tests.
//
// The system clock reads the local time of day from CLOCK_REALTIME, measures
// intervals on CLOCK_MONOTONIC, and builds every wait on one poll() over the
// descriptors that the devices registered with SetWakeFd.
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
#include "platform/dos/clock.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/dos/signals.h"

namespace platform::dos {

namespace {

constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;

// One registered wake descriptor.
struct WakeFd {
  WakeSource source;
  int slot;
  int fd;
  bool dead;  // reported a hang-up or an error once; no longer polled
};

std::mutex g_wake_mutex;
std::vector<WakeFd> g_wake_fds;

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

std::atomic<WaitHook> g_wait_hook{nullptr};
std::atomic<WaitServer*> g_wait_server{nullptr};

void RunWaitHook() {
  if (WaitHook hook = g_wait_hook.load(std::memory_order_acquire)) hook();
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
    std::vector<pollfd> fds;
    std::vector<WakeSource> kinds;
    {
      std::lock_guard<std::mutex> lock(g_wake_mutex);
      for (const WakeFd& w : g_wake_fds) {
        if (w.dead || w.fd < 0 || !(sources & w.source)) continue;
        fds.push_back(pollfd{w.fd, POLLIN, 0});
        kinds.push_back(w.source);
      }
    }
    // The signal's descriptor is never drained: it is looked at by
    // EndIfSignalled below, not by the loop over the sources.
    const std::size_t sources_end = fds.size();
    if (const int wake = SignalWakeFd(); wake >= 0) fds.push_back(pollfd{wake, POLLIN, 0});
    int timeout = ms < 0 ? -1 : ms;
    WaitServer* server = (sources & kWakeSerial) ? g_wait_server.load(std::memory_order_acquire) : nullptr;
    const std::size_t served_from = fds.size();
    if (server != nullptr) {
      const int limit = server->BeginWait(fds);
      if (limit >= 0 && (timeout < 0 || limit < timeout)) timeout = limit;
    }
    int n = poll(fds.data(), fds.size(), timeout);
    if (n < 0) {
      for (std::size_t i = served_from; i < fds.size(); ++i) fds[i].revents = 0;
    }
    const bool served = server != nullptr && server->EndWait(fds.data() + served_from, fds.size() - served_from);
    EndIfSignalled();
    if (served || n <= 0) return;  // input was delivered, time is up, or a signal came
    std::vector<int> hung;
    for (std::size_t i = 0; i < sources_end; ++i) {
      short r = fds[i].revents;
      if (r & POLLNVAL) {
        hung.push_back(fds[i].fd);
        continue;
      }
      if ((r & POLLIN) && kinds[i] == kWakeSerial) Drain(fds[i].fd);
      if (r & (POLLHUP | POLLERR)) hung.push_back(fds[i].fd);
    }
    if (hung.empty()) return;
    std::lock_guard<std::mutex> lock(g_wake_mutex);
    for (WakeFd& w : g_wake_fds) {
      for (int fd : hung) {
        if (w.fd == fd) w.dead = true;
      }
    }
  }
};

SystemClock g_system_clock;
Clock* g_clock = nullptr;

}  // namespace

Clock& TheClock() { return g_clock ? *g_clock : g_system_clock; }

void SetClock(Clock* clock) { g_clock = clock; }

void SetWaitHook(WaitHook hook) { g_wait_hook.store(hook, std::memory_order_release); }

void SetWaitServer(WaitServer* server) { g_wait_server.store(server, std::memory_order_release); }

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

void SetWakeFd(WakeSource source, int slot, int fd) {
  std::lock_guard<std::mutex> lock(g_wake_mutex);
  for (auto it = g_wake_fds.begin(); it != g_wake_fds.end(); ++it) {
    if (it->source == source && it->slot == slot) {
      g_wake_fds.erase(it);
      break;
    }
  }
  if (fd >= 0) g_wake_fds.push_back(WakeFd{source, slot, fd, false});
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
