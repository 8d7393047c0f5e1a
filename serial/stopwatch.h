// Elapsed time in seconds and hundredths, for every time-out of the serial
// dialogue and the message windows' waits.
//
// A stopwatch reads the clock's monotonic milliseconds (Clock::Millis), not
// the time of day: setting the clock, a daylight-saving change or a step of
// the system time never ends a wait early or stretches it, and a reading
// costs no local-time conversion. The record keeps the design's fields: the
// "time of day" fields hold that clock's reading within its day (hours,
// minutes, seconds, hundredths), so the rule for a wait that spans midnight
// is the rule for one that spans the end of that clock's day, and measures
// the same.
#pragma once

#include <cstdint>

namespace serial {

struct Stopwatch {
  int16_t hour = 0;
  int16_t minute = 0;
  int16_t second = 0;
  int16_t hundredths = 0;
  int32_t elapsedHours = 0;
  int32_t elapsedMinutes = 0;  // total minutes, not modulo 60
  int32_t elapsedSeconds = 0;  // modulo 60
  int32_t elapsedHundredths = 0;
  int16_t readings = 0;
  int32_t startSeconds = 0;
  int32_t startHundredths = 0;
  double elapsed = 0.0;        // whole seconds + hundredths * 0.01
};

// Every field := 0.
void StopwatchClear(Stopwatch& sw);
// Reads the clock into the reading fields and the start fields.
void StopwatchStart(Stopwatch& sw);
// Updates every elapsed field, the reading fields and the reading count.
void StopwatchRead(Stopwatch& sw);

// The shared stopwatch of ReadByteTimed and WaitForPeer, and the one of the
// message windows' waits.
extern Stopwatch LineStopwatch;
extern Stopwatch WaitStopwatch;

}  // namespace serial
