// The signals that end the program, and the emergency restore of the
// devices it changed.
//
// An ending signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) is only recorded by
// its handler, which also makes SignalWakeFd readable so that a wait in
// progress returns at once. The program's own thread acts on it at its next
// wait (every wait of the system clock and of the FakeClock looks) or at the
// next EndIfSignalled of a loop that may go on for long without waiting:
// EndBySignal runs the exit chain there, outside signal context and holding
// no lock that the interrupted code held, and then ends the process as the
// signal would. An ending signal that arrives while that chain runs ends the
// process at once, after the emergency restore; one that arrives while an
// end is recorded and not yet acted on is the same request again.
//
// A fault (SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL) runs the emergency
// restore and then takes its course as it would without this handler: the
// handler in force before (a sanitizer's report) or the default action.
//
// The emergency restore puts back, with async-signal-safe calls only, what
// the devices registered through their EmergencyRestore holders: the bytes
// that undo the terminal's modes, each tty's own settings, and exclusive use
// given up.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstddef>
#include <string_view>

namespace platform::dos {

// Installs the handlers of the ending signals and of the faults, and makes
// the wake descriptor. Called once at start-up, before the terminal is
// changed. Calling it again does nothing.
void InstallFatalSignalHandlers();
// Puts back the actions that were in force before InstallFatalSignalHandlers
// (for tests; the wake descriptor stays).
void RestoreSignalActions();

namespace signal_detail {
extern std::atomic<int> g_pending;
}  // namespace signal_detail

// The ending signal recorded and not yet acted on; 0 when none.
inline int PendingSignal() { return signal_detail::g_pending.load(std::memory_order_relaxed); }

// Ends the program by `sig` on the calling (the program's) thread: runs the
// exit chain, then the emergency restore for whatever the chain left, then
// ends the process as `sig` ends it. With a halt handler in force (tests),
// the record is cleared instead and the handler is called with 128 + sig.
[[noreturn]] void EndBySignal(int sig);

// Acts on a recorded ending signal: EndBySignal when there is one. One
// relaxed load when there is none, so loops may call it once a block or a
// turn.
inline void EndIfSignalled() {
  if (const int sig = PendingSignal(); sig != 0) [[unlikely]] EndBySignal(sig);
}

// Records `sig` as its handler does, for an end the program finds itself (a
// terminal whose input hung up): nothing when an end is recorded or runs.
void RecordEndingSignal(int sig);

// True from the moment an ending signal is recorded until the process ends:
// device waits (a write to a full tty, a drain at closing) then no longer
// wait their full bound, so that the end comes within a second.
bool EndingBySignal();

// The descriptor that becomes readable when an ending signal is recorded,
// for the program's waits to poll beside their own; never read by them.
// -1 before the handlers are installed and while the end runs (the exit
// chain's own waits last as long as they ask).
int SignalWakeFd();

// Puts back every armed holder's device, with async-signal-safe calls only.
// The signal paths call it; a test may too.
void RunEmergencyRestore();

// One device's entry in the emergency restore: armed while the program has
// changed the device's settings, with what puts it back. A holder takes one
// of a fixed number of slots (16) as it is made; when none is free it does
// nothing. Arm and Disarm may be called from any thread, one at a time for
// a holder; the signal paths skip a slot that is being changed.
class EmergencyRestore {
 public:
  static constexpr std::size_t kResetBytes = 96;

  EmergencyRestore();
  ~EmergencyRestore();
  EmergencyRestore(const EmergencyRestore&) = delete;
  EmergencyRestore& operator=(const EmergencyRestore&) = delete;

  // The restore writes `reset` (at most kResetBytes; the terminal's
  // sequences that leave its modes) to `fd`, applies `settings` unless it is
  // nullptr and, with `exclusive`, gives up exclusive use (TIOCNXCL).
  void Arm(int fd, const termios* settings, bool exclusive, std::string_view reset = {});
  void Disarm();

 private:
  int slot_ = -1;
};

}  // namespace platform::dos
