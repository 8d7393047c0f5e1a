// The ending signals' record, their handlers and the end they lead to; the
// faults' handler; the emergency restore's slots.
//
// Choices made here:
// - The record is two atomics: the signal pending (set by the handler, read
//   by every wait and EndIfSignalled) and the signal whose end runs (set by
//   EndBySignal before it clears the pending one, so a handler always sees
//   one of them). Only the first signal is recorded; a later one while it
//   is pending is the same request again, and one while the end runs ends
//   the process at once, whatever its kind.
// - The wake descriptor is an eventfd, written by the handler and never
//   read: it stays readable until the process ends, so every wait that
//   polls it returns at once. The end's own waits no longer poll it.
// - The handlers run with SA_RESTART and with the other ending signals
//   blocked; they save and restore errno.
// - A fault sent by another process or by raise (si_code <= 0) is raised
//   again once the previous action is back; a fault of the program itself
//   returns, so that the faulting instruction runs again and meets the
//   previous action (a sanitizer then reports where it was).
// - A slot of the emergency restore is guarded by a flag that its writer
//   and the signal path take with an exchange; the signal path skips a slot
//   whose flag is taken (being changed, perhaps by the very code that the
//   signal interrupted) instead of waiting for it.
#include "platform/dos/signals.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/dos/exit.h"

namespace platform::dos {

namespace signal_detail {
constinit std::atomic<int> g_pending{0};
}  // namespace signal_detail

namespace {

using signal_detail::g_pending;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
constexpr std::size_t kSignalCount = std::size(kEndingSignals) + std::size(kFaultSignals);

constinit std::atomic<int> g_ending{0};
constinit std::atomic<int> g_wake{-1};
constinit std::atomic<bool> g_installed{false};

// The actions in force before ours, by signal (for the faults' course and
// for RestoreSignalActions).
struct Previous {
  int sig = 0;
  struct sigaction action {};
};
std::array<Previous, kSignalCount> g_previous;

void Wake() {
  const int fd = g_wake.load(std::memory_order_relaxed);
  if (fd < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
}

void Unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Ends the process by `sig` with its default action; async-signal-safe.
[[noreturn]] void DieOf(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  Unblock(sig);
  raise(sig);
  _exit(128 + sig);  // a signal whose default is not to end (none of ours)
}

void OnEndingSignal(int sig) {
  const int saved = errno;
  if (g_ending.load() != 0) {
    RunEmergencyRestore();
    DieOf(sig);
  }
  int none = 0;
  if (g_pending.compare_exchange_strong(none, sig)) Wake();
  errno = saved;
}

void OnFault(int sig, siginfo_t* info, void* /*context*/) {
  const int saved = errno;
  RunEmergencyRestore();
  for (const Previous& p : g_previous) {
    if (p.sig == sig) sigaction(sig, &p.action, nullptr);
  }
  // Blocked while this handler runs: what is raised now meets the previous
  // action as the handler returns.
  if (info == nullptr || info->si_code <= 0) raise(sig);
  errno = saved;
}

// ---- the emergency restore's slots ----

struct Slot {
  std::atomic<bool> taken{false};  // owned by a holder
  std::atomic<bool> busy{false};   // being changed, or being restored
  int fd = -1;
  termios settings{};
  bool has_settings = false;
  bool exclusive = false;
  char reset[EmergencyRestore::kResetBytes] = {};
  std::size_t reset_length = 0;
};
constexpr std::size_t kSlots = 16;
// Constant-initialised: holders made during static initialisation (the
// terminal's) find the table ready.
constinit std::array<Slot, kSlots> g_slots;

void Lock(Slot& s) {
  while (s.busy.exchange(true, std::memory_order_acquire)) {
  }
}
void Unlock(Slot& s) { s.busy.store(false, std::memory_order_release); }

}  // namespace

void InstallFatalSignalHandlers() {
  if (g_installed.exchange(true)) return;
  if (g_wake.load() < 0) g_wake.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  std::size_t n = 0;
  for (int sig : kEndingSignals) {
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sigemptyset(&sa.sa_mask);
    for (int other : kEndingSignals) sigaddset(&sa.sa_mask, other);
    sa.sa_flags = SA_RESTART;
    g_previous[n].sig = sig;
    sigaction(sig, &sa, &g_previous[n++].action);
  }
  for (int sig : kFaultSignals) {
    struct sigaction sa {};
    sa.sa_sigaction = OnFault;
    sigemptyset(&sa.sa_mask);
    for (int other : kEndingSignals) sigaddset(&sa.sa_mask, other);
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    g_previous[n].sig = sig;
    sigaction(sig, &sa, &g_previous[n++].action);
  }
}

void RestoreSignalActions() {
  if (!g_installed.exchange(false)) return;
  for (const Previous& p : g_previous) sigaction(p.sig, &p.action, nullptr);
}

void EndBySignal(int sig) {
  // The end runs from here on: a handler now sees g_ending before the
  // pending record goes.
  g_ending.store(sig);
  g_pending.store(0);
  RunExitChain();
  RunEmergencyRestore();
  if (HaltHandler handler = GetHaltHandler()) {
    // A test: forget the end, so that the next one starts afresh.
    if (const int fd = g_wake.load(); fd >= 0) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t r = read(fd, &count, sizeof count);
    }
    g_ending.store(0);
    handler(128 + sig);
  }
  DieOf(sig);
}

void RecordEndingSignal(int sig) {
  if (g_ending.load() != 0) return;
  int none = 0;
  if (g_pending.compare_exchange_strong(none, sig)) Wake();
}

bool EndingBySignal() { return g_pending.load() != 0 || g_ending.load() != 0; }

int SignalWakeFd() { return g_ending.load(std::memory_order_relaxed) != 0 ? -1 : g_wake.load(std::memory_order_relaxed); }

void RunEmergencyRestore() {
  for (Slot& s : g_slots) {
    if (!s.taken.load(std::memory_order_acquire)) continue;
    if (s.busy.exchange(true, std::memory_order_acquire)) continue;
    if (s.fd >= 0) {
      std::size_t done = 0;
      while (done < s.reset_length) {
        const ssize_t w = write(s.fd, s.reset + done, s.reset_length - done);
        if (w <= 0) break;  // a terminal that is gone or full: settings still go back
        done += static_cast<std::size_t>(w);
      }
      if (s.has_settings) tcsetattr(s.fd, TCSANOW, &s.settings);
      if (s.exclusive) ioctl(s.fd, TIOCNXCL);
    }
    Unlock(s);
  }
}

EmergencyRestore::EmergencyRestore() {
  for (std::size_t i = 0; i < kSlots; ++i) {
    bool free_slot = false;
    if (g_slots[i].taken.compare_exchange_strong(free_slot, true)) {
      slot_ = static_cast<int>(i);
      return;
    }
  }
}

EmergencyRestore::~EmergencyRestore() {
  if (slot_ < 0) return;
  Disarm();
  g_slots[static_cast<std::size_t>(slot_)].taken.store(false, std::memory_order_release);
}

void EmergencyRestore::Arm(int fd, const termios* settings, bool exclusive, std::string_view reset) {
  if (slot_ < 0) return;
  Slot& s = g_slots[static_cast<std::size_t>(slot_)];
  Lock(s);
  s.fd = fd;
  s.has_settings = settings != nullptr;
  if (settings != nullptr) s.settings = *settings;
  s.exclusive = exclusive;
  s.reset_length = reset.size() < kResetBytes ? reset.size() : kResetBytes;
  if (s.reset_length > 0) std::memcpy(s.reset, reset.data(), s.reset_length);
  Unlock(s);
}

void EmergencyRestore::Disarm() {
  if (slot_ < 0) return;
  Slot& s = g_slots[static_cast<std::size_t>(slot_)];
  Lock(s);
  s.fd = -1;
  Unlock(s);
}

}  // namespace platform::dos
