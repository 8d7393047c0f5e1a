// A lone Esc on the fake clock, as a program meets it that waits on the
// clock's keyboard source itself (a wait on the serial line that also
// listens for keys) rather than through WaitForKeyOrMouse: the Esc prefix's
// alarm must end that wait when the Esc falls due, for every moment at which
// the next bytes may come around the end of the delay.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/screen/key_translate.h"

namespace platform::screen {
namespace {

using platform::dos::FakeClock;

TermInput Char(int c) { return TermInput{false, c, ""}; }
TermInput Code(int code) { return TermInput{true, code, ""}; }

// The alarm on the fake clock: an event at the moment wakes the wait there.
// A cleared alarm's event is left in place; it only wakes the wait once for
// nothing, which every wait allows.
class FakeAlarm : public KeyAlarm {
 public:
  explicit FakeAlarm(FakeClock& clock) : clock_(clock) {}
  void Set(int64_t at_ms) override { clock_.Schedule(at_ms - clock_.Millis(), [] {}); }
  void Clear() override {}

 private:
  FakeClock& clock_;
};

struct Arrival {
  int64_t at_ms;
  std::vector<TermInput> inputs;  // what one read of the terminal gives
};

struct Seen {
  int ch, scan;
  int64_t at_ms;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "(" << s.ch << "," << s.scan << ")@" << s.at_ms;
}

// The terminal's bytes arrive at their moments; the program takes whatever
// has arrived after every wake, then waits on the keyboard source with a
// long time-out (5 s), until `end_ms`. Gives the keys with the moment each
// was taken.
std::vector<Seen> RunWaits(const std::vector<Arrival>& arrivals, int64_t end_ms) {
  FakeClock clock;
  FakeAlarm alarm(clock);
  AltPrefixer prefixer(&alarm);
  std::deque<TermInput> arrived;
  for (const Arrival& a : arrivals) {
    clock.Schedule(a.at_ms, [&arrived, inputs = a.inputs] { arrived.insert(arrived.end(), inputs.begin(), inputs.end()); });
  }
  std::vector<Seen> seen;
  std::deque<Key> keys;
  while (clock.Millis() < end_ms) {
    const int64_t now = clock.Millis();
    for (; !arrived.empty(); arrived.pop_front()) prefixer.Input(arrived.front(), now, keys);
    prefixer.Tick(now, keys);
    for (Key k : keys) seen.push_back(Seen{k.ch, k.scan, now});
    keys.clear();
    clock.WaitForInput(5000, platform::dos::kWakeKeyboard);
  }
  return seen;
}

TEST(LoneEscTest, AWaitOnTheKeyboardSourceEndsWhenTheEscFallsDue) {
  const int d = AltPrefixer::kAltDelayMs;
  const TermInput esc = Char(27);
  struct Case {
    const char* what;
    std::vector<Arrival> arrivals;
    std::vector<Seen> expected;
  };
  const Case cases[] = {
      {"a lone Esc", {{0, {esc}}}, {{27, 1, d}}},
      {"Esc, then Alt-r well inside the delay", {{0, {esc}}, {40, {esc, Char('r')}}}, {{27, 1, 40}, {0, 19, 40}}},
      {"Esc, then Alt-r just before it falls due", {{0, {esc}}, {d - 1, {esc, Char('r')}}},
       {{27, 1, d - 1}, {0, 19, d - 1}}},
      {"Esc, then Alt-r as it falls due", {{0, {esc}}, {d, {esc, Char('r')}}}, {{27, 1, d}, {0, 19, d}}},
      {"Esc, then Alt-r just after", {{0, {esc}}, {d + 1, {esc, Char('r')}}}, {{27, 1, d}, {0, 19, d + 1}}},
      {"Esc, then Alt-r much later", {{0, {esc}}, {3 * d, {esc, Char('r')}}}, {{27, 1, d}, {0, 19, 3 * d}}},
      {"Esc, then its r read apart, inside the delay", {{0, {esc}}, {d / 2, {Char('r')}}}, {{0, 19, d / 2}}},
      {"Esc, then its r read apart, too late", {{0, {esc}}, {d + 5, {Char('r')}}},
       {{27, 1, d}, {'r', 19, d + 5}}},
      {"two lone Escs inside the delay", {{0, {esc}}, {d / 2, {esc}}}, {{27, 1, d / 2}, {27, 1, d / 2 + d}}},
      {"two lone Escs, the second as the first falls due", {{0, {esc}}, {d, {esc}}},
       {{27, 1, d}, {27, 1, 2 * d}}},
      {"Esc, then Esc F1 just after", {{0, {esc}}, {d + 1, {esc, Code(KEY_F(1))}}},
       {{27, 1, d}, {0, 104, d + 1}}},
      {"Esc, then a key with no Alt form", {{0, {esc}}, {d / 2, {Char(3)}}}, {{27, 1, d / 2}, {3, 46, d / 2}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunWaits(c.arrivals, 10000), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace platform::screen
