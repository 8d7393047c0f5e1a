// Elapsed time measured against the DOS time of day, in seconds and
// hundredths; a wait that spans midnight still measures the same.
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

void StopwatchClear(Stopwatch& sw);
void StopwatchStart(Stopwatch& sw);
void StopwatchRead(Stopwatch& sw);

// The shared stopwatch of ReadByteTimed and WaitForPeer, and the one of the
// message windows' waits.
extern Stopwatch LineStopwatch;
extern Stopwatch WaitStopwatch;

}  // namespace serial
