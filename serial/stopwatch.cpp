// The stopwatch behind every time-out: elapsed time as the difference of two
// readings of the clock within its day, with a day added when the reading
// passed the end of one.
#include "serial/stopwatch.h"

#include "platform/dos/clock.h"

namespace serial {

Stopwatch LineStopwatch;
Stopwatch WaitStopwatch;

namespace {

constexpr int64_t kDayHundredths = 24LL * 3600 * 100;

// The clock's reading in hundredths within its day.
int32_t Reading() {
  const int64_t hundredths = platform::dos::TheClock().Millis() / 10 % kDayHundredths;
  return static_cast<int32_t>(hundredths < 0 ? hundredths + kDayHundredths : hundredths);
}

void Store(Stopwatch& sw, int32_t reading) {
  const int32_t seconds = reading / 100;
  sw.hour = static_cast<int16_t>(seconds / 3600);
  sw.minute = static_cast<int16_t>(seconds / 60 % 60);
  sw.second = static_cast<int16_t>(seconds % 60);
  sw.hundredths = static_cast<int16_t>(reading % 100);
}

}  // namespace

void StopwatchClear(Stopwatch& sw) { sw = Stopwatch{}; }

void StopwatchStart(Stopwatch& sw) {
  Store(sw, Reading());
  sw.startSeconds = int32_t{sw.hour} * 3600 + int32_t{sw.minute} * 60 + sw.second;
  sw.startHundredths = sw.hundredths;
}

void StopwatchRead(Stopwatch& sw) {
  const int32_t reading = Reading();
  int32_t now = reading / 100;
  int32_t hundredths = reading % 100 - sw.startHundredths;
  if (hundredths < 0) {
    hundredths += 100;
    now -= 1;
  }
  sw.elapsedHundredths = hundredths;
  int32_t total = now - sw.startSeconds;
  if (total < 0) total += 86400;
  sw.elapsedSeconds = total % 60;
  sw.elapsedMinutes = total / 60;
  sw.elapsedHours = total / 3600;
  Store(sw, reading);
  sw.elapsed = total + hundredths * 0.01;
  sw.readings = static_cast<int16_t>(sw.readings + 1);
}

}  // namespace serial
