// The time services of DOS: time of day with hundredths, delays, and the one
// blocking wait that every time-out in the program is built on.
//
// A wait never spins: it sleeps on the serial device, the keyboard and the
// clock together. The devices make themselves known with SetWakeFd; the wait
// returns as soon as any of the requested ones has input, or when its time is
// up. Callers always look at their inputs (RxRing, the key reader) first and
// call WaitForInput only when there is nothing to take, then look again.
//
// Tests put a FakeClock in place with SetClock: its time moves only when the
// program waits or the test advances it, and events scheduled by the test
// (a byte from the peer, a key) happen at their moment of fake time.
//
// Every wait of either clock acts on an ending signal (signals.h): one
// recorded before it starts, or while it sleeps, ends the program from the
// wait (EndBySignal), which then does not return.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>

namespace platform::dos {

struct TimeOfDay {
  int hour = 0;        // 0..23
  int minute = 0;      // 0..59
  int second = 0;      // 0..59
  int hundredths = 0;  // 0..99
};

// Sources a wait may be woken by; combine with |.
enum WakeSource : unsigned {
  kWakeSerial = 1,    // the receive interrupt put a byte into the ring
  kWakeKeyboard = 2,  // a key, a mouse event or a terminal resize arrived
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local time of day.
  virtual TimeOfDay Now() = 0;
  // Milliseconds on a clock that never goes back; only differences count.
  virtual int64_t Millis() = 0;
  // Sleeps ms milliseconds whatever arrives meanwhile (DOS Delay).
  virtual void Delay(int ms) = 0;
  // Sleeps until a source in `sources` has input or ms milliseconds passed;
  // ms < 0 waits without limit. May return early for no reason: callers
  // re-check their inputs and their own time-out after every return.
  virtual void WaitForInput(int ms, unsigned sources) = 0;
};

// Milliseconds of the system's monotonic clock, whatever clock is in force:
// for bounds on real devices, which a test's fake time must not stretch.
int64_t MonotonicMs();

// The clock in force: the system clock unless a test put another in place.
Clock& TheClock();
// Puts `clock` in force (nullptr goes back to the system clock). Not owned.
void SetClock(Clock* clock);

// Registers the descriptor that signals input of one source to the system
// clock's waits (-1 removes it). A source may have several descriptors;
// `slot` tells them apart (0 for the first). A serial descriptor (eventfd or
// pipe) is drained by the wait it woke; a keyboard descriptor is only polled,
// never read. A descriptor that reports a hang-up or an error wakes one wait
// and is then left out until its slot is registered again. At most eight
// descriptors are registered at a time (the program has two); a ninth is
// ignored.
void SetWakeFd(WakeSource source, int slot, int fd);

// A device that gathers its output (the virtual PC's transmitters) hands it
// over before the program sleeps: the hook runs at the start of every Delay
// and WaitForInput, of the system clock and the FakeClock alike, so nothing
// is held back while the program waits for an answer. nullptr removes it.
using WaitHook = void (*)();
void SetWaitHook(WaitHook hook);
// Runs the wait hook now, without waiting: a program that has work to do
// between sending and its next wait (the sender preparing its next block
// while the last one travels) calls it, so that what it sent is not held
// back for that work.
void HandOverOutput();

// A device that the waiting program serves itself, as a PC takes its
// interrupts while the program waits: the virtual PC's serial lines. Before
// a system-clock wait that the serial line may end, BeginWait puts the
// descriptors to poll beside the clock's own into `room` (at most
// kMaxServed of them, their number in `used`) and may shorten the wait; after
// the poll, EndWait gets those entries back with what they reported and
// says whether it produced input (bytes delivered to the driver's ring),
// which ends the wait as the serial descriptor would. Both run on the
// waiting thread, one pair for each wait, and the program waits for the
// line on one thread at a time; a FakeClock calls neither. A descriptor
// the server opens, closes or replaces is announced with
// WaitDescriptorsChanged before its number is given to a wait.
class WaitServer {
 public:
  static constexpr std::size_t kMaxServed = 4;
  virtual ~WaitServer() = default;
  // Returns the longest the wait may last in ms (-1: no limit; 0: input is
  // there already and the wait does not sleep).
  virtual int BeginWait(std::span<pollfd> room, std::size_t& used) = 0;
  virtual bool EndWait(const pollfd* fds, std::size_t n) = 0;
};
// Not owned; nullptr removes it. Set and removed while no wait runs.
void SetWaitServer(WaitServer* server);

// Waits keep the descriptors they poll registered from one wait to the
// next, so a number that comes to name another file must be made known:
// a wait server calls this after it opened, closed or replaced a descriptor
// and before it gives that number to a wait (its device), so that the next
// wait does not take the new file for the old one. SetWakeFd and
// SetWaitServer do it themselves; call SetWakeFd(..., -1) before closing a
// wake descriptor.
void WaitDescriptorsChanged();

// True when the system clock's last wait on this thread polled the keyboard
// source, found nothing on it, and ended less than a millisecond ago: a look
// at the keyboard now would find what that wait found, and a key that came
// since ends the next wait at once. Always false under a FakeClock.
bool KeyboardQuietJustNow();

// Convenience forms of the clock in force.
inline TimeOfDay GetTime() { return TheClock().Now(); }
inline void Delay(int ms) { TheClock().Delay(ms); }

// A clock for tests. Time starts at `start` (default 10:00:00.00) and moves
// only through Delay, WaitForInput and Advance. Scheduled events run, in time
// order, when fake time reaches them; a WaitForInput returns right after an
// event ran (the event may have produced input). A wait without limit and
// with nothing scheduled throws Stalled, so a test that forgot to feed its
// program fails instead of hanging.
class FakeClock : public Clock {
 public:
  struct Stalled {};

  explicit FakeClock(TimeOfDay start = {10, 0, 0, 0});
  TimeOfDay Now() override;
  int64_t Millis() override { return now_ms_; }
  void Delay(int ms) override;
  void WaitForInput(int ms, unsigned sources) override;

  // Moves time on by ms, running every event that falls due.
  void Advance(int64_t ms);
  // Sets the time of day without moving Millis (the user set the clock).
  void SetTimeOfDay(TimeOfDay t);
  // Runs `event` when fake time reaches now + after_ms (0: at the next wait).
  void Schedule(int64_t after_ms, std::function<void()> event);
  // Drops every scheduled event.
  void ClearSchedule();
  bool HasScheduled() const { return !events_.empty(); }
  // How many times the program waited (for tests of "nothing spins").
  int64_t waits() const { return waits_; }

 private:
  void RunDue();

  int64_t now_ms_ = 0;
  int64_t day_offset_ms_ = 0;  // time of day in ms at Millis() == 0
  int64_t waits_ = 0;
  int64_t next_seq_ = 0;
  std::multimap<int64_t, std::function<void()>> events_;
};

}  // namespace platform::dos
