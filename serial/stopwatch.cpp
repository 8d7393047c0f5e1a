// The stopwatch behind every time-out: elapsed time as the difference of two
// times of day, with a day added when the clock passed midnight.
#include "serial/stopwatch.h"

#include "platform/dos/clock.h"

namespace serial {

Stopwatch LineStopwatch;
Stopwatch WaitStopwatch;

void StopwatchClear(Stopwatch& sw) { sw = Stopwatch{}; }

// Sets only the time of day and the start fields; the elapsed values and the count of readings
// stay as they were until StopwatchClear or StopwatchRead changes them.
void StopwatchStart(Stopwatch& sw) {
  const platform::dos::TimeOfDay t = platform::dos::GetTime();
  sw.hour = static_cast<int16_t>(t.hour);
  sw.minute = static_cast<int16_t>(t.minute);
  sw.second = static_cast<int16_t>(t.second);
  sw.hundredths = static_cast<int16_t>(t.hundredths);
  sw.startSeconds = int32_t{sw.hour} * 3600 + int32_t{sw.minute} * 60 + sw.second;
  sw.startHundredths = sw.hundredths;
}

void StopwatchRead(Stopwatch& sw) {
  const platform::dos::TimeOfDay t = platform::dos::GetTime();
  int32_t now = int32_t{t.hour} * 3600 + int32_t{t.minute} * 60 + t.second;
  int32_t hundredths = t.hundredths - sw.startHundredths;
  // Borrows a second: from a start at 10:00:00.90, a reading at 10:00:02.10 gives -80, which
  // becomes 20 with one second less, so 1.20 s.
  if (hundredths < 0) {
    hundredths += 100;
    now -= 1;
  }
  sw.elapsedHundredths = hundredths;
  int32_t total = now - sw.startSeconds;
  // Start 86399 and now 1 give -86398, hence 2 s. Just one midnight is made up for, so whole days
  // are lost.
  if (total < 0) total += 86400;
  sw.elapsedSeconds = total % 60;
  sw.elapsedMinutes = total / 60;
  sw.elapsedHours = total / 3600;
  // Overwrites the time of day only; startSeconds and startHundredths stay, so repeated readings
  // all measure from the same start.
  sw.hour = static_cast<int16_t>(t.hour);
  sw.minute = static_cast<int16_t>(t.minute);
  sw.second = static_cast<int16_t>(t.second);
  sw.hundredths = static_cast<int16_t>(t.hundredths);
  sw.elapsed = total + hundredths * 0.01;
  sw.readings = static_cast<int16_t>(sw.readings + 1);
}

}  // namespace serial
