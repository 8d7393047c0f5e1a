// Line I/O: timed reads and the peer handshake built on RxRing and the
// stopwatch, text lines out, and the status line.
//
// The waits keep the stopwatch rule (a wait ends once elapsed > ticks /
// 18.0) but never spin: whenever there is nothing to take they sleep in
// TheClock().WaitForInput until the moment the rule can next be true, or
// until the serial line (and, for WaitForPeer, the keyboard) has input.
//
// Choices where the design left room:
// - Drawing the screen is what a status text costs (the terminal's
//   output, not the cells), and a transfer shows one progress text a
//   block: thousands a second. So progress texts reach the terminal at
//   most every 50 ms (ShowProgress); every other status text, and the
//   progress text it replaces, is drawn at once. What the texts say, and
//   what the status line shows once a file is done, are unchanged. The
//   figures of the progress box (serial/transfer_progress.h) are written
//   with each such draw.
#include "serial/line_io.h"

#include "app/settings.h"
#include "platform/dos/clock.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "serial/stopwatch.h"
#include "serial/transfer_progress.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/writing.h"

namespace serial {
namespace {

constexpr int kPeerSettleMs = 150;
// A transfer's wait looks at the keyboard and the line at least this often
// while it is entered again and again (see ReadTimed).
constexpr int64_t kStopLookMs = 50;
constexpr int kReadyDelayMs = 200;
constexpr std::size_t kStatusWidth = 40;

bool TimedOut(const Stopwatch& sw, int16_t ticks) { return sw.elapsed > ticks / 18.0; }

// Milliseconds until elapsed (in whole hundredths, as the time of day gives
// it) first exceeds ticks / 18.0; at least one hundredth, the clock's step.
int MsToDeadline(const Stopwatch& sw, int16_t ticks) {
  const int64_t elapsed = int64_t{sw.elapsedMinutes} * 6000 + int64_t{sw.elapsedSeconds} * 100 +
                          sw.elapsedHundredths;
  const int64_t target = int64_t{ticks} * 100 / 18 + 1;  // first hundredth past the limit
  const int64_t left = target - elapsed;
  return static_cast<int>(left < 1 ? 10 : left * 10);
}

// The progress draw: when a progress text last reached the terminal, and
// whether a later one waits for its turn.
int64_t progressDrawnMs = INT64_MIN / 2;  // never
bool progressOwed = false;

void DrawProgress() {
  DrawTransferProgress();
  platform::screen::Refresh();
  progressDrawnMs = platform::dos::TheClock().Millis();
  progressOwed = false;
}

// Milliseconds until the next progress text may be drawn (0: now). A clock
// that went back (another clock put in force) makes it now.
int64_t ProgressTurnInMs() {
  const int64_t since = platform::dos::TheClock().Millis() - progressDrawnMs;
  return since < 0 || since >= kProgressDrawMs ? 0 : kProgressDrawMs - since;
}

// Draws an owed progress text whose turn has come; gives the milliseconds
// until an owed one's turn, -1 when none is owed.
int DrawOwedProgress() {
  if (!progressOwed) return -1;
  const int64_t left = ProgressTurnInMs();
  if (left > 0) return static_cast<int>(left);
  DrawProgress();
  return -1;
}

void WriteStatus(const std::string& text, int col) {
  const bool colour = app::settings.Colour;
  const int fore = colour ? 0 : 15;
  const int back = colour ? 4 : 0;
  ui::toolkit::WriteAt(1, 25, fore, back, std::string(39, ' '));
  ui::toolkit::WriteAt(col, 25, fore, back, text.substr(0, kStatusWidth));
  if (colour) {
    platform::screen::SetTextColour(14, 1);
  } else {
    platform::screen::SetTextColour(15, 0);
  }
}

// When a transfer's wait last looked at the keyboard and the line.
int64_t stopLookMs = INT64_MIN / 2;

// True when the last look is kStopLookMs old (or the clock went back:
// another clock was put in force).
bool StopLookDue() {
  const int64_t since = platform::dos::TheClock().Millis() - stopLookMs;
  return since < 0 || since >= kStopLookMs;
}

// The look of a transfer: at the keys too when `keys`.
int16_t LookAtStops(bool keys) {
  if (keys) {
    stopLookMs = platform::dos::TheClock().Millis();
    if (ui::toolkit::StopKeyWaiting()) return kKeyCame;
  }
  return LineLost() ? kLineLost : int16_t{0};
}

// The timed read. With `stops` it sleeps on the keyboard too, and looks
// for Esc or Ctrl-C and at the line after a sleep that brought no byte,
// and before sleeping when the last look is kStopLookMs old (a line that
// babbles would otherwise wake every sleep with a byte). After a sleep that
// was only shortened to draw an owed progress text it looks at the line
// alone: a key that came meanwhile is still there to wake the next sleep at
// once, but a line that went away is told only once.
int16_t ReadTimed(int16_t ticks, bool stops) {
  int16_t result = -1;
  bool came = false;
  bool slept = false;         // the loop comes round after a sleep
  bool for_progress = false;  // the last sleep was the progress draw's
  StopwatchClear(LineStopwatch);
  StopwatchStart(LineStopwatch);
  const unsigned sources = platform::dos::kWakeSerial | (stops ? platform::dos::kWakeKeyboard : 0u);
  for (;;) {
    if (ByteAvailable()) {
      result = ReadByte();
      came = true;
    } else if (stops && (slept || StopLookDue())) {
      if (const int16_t stop = LookAtStops(!for_progress || StopLookDue()); stop != 0) return stop;
    }
    StopwatchRead(LineStopwatch);
    if (came || TimedOut(LineStopwatch, ticks)) break;
    int ms = MsToDeadline(LineStopwatch, ticks);
    const int owed = DrawOwedProgress();
    for_progress = owed >= 0 && owed < ms;
    if (for_progress) ms = owed;
    platform::dos::TheClock().WaitForInput(ms, sources);
    slept = true;
  }
  return result;
}

}  // namespace

int16_t LookForStop() { return LookAtStops(true); }

int16_t ReadByteTimed(int16_t ticks) { return ReadTimed(ticks, false); }

int16_t ReadByteOrStop(int16_t ticks) { return ReadTimed(ticks, true); }

bool WaitForPeer(int16_t ticks) {
  bool result = false;
  bool stop = false;
  StopwatchClear(LineStopwatch);
  StopwatchStart(LineStopwatch);
  for (;;) {
    if (ByteAvailable() && ReadByte() == kEot) {
      result = true;
      stop = true;
    }
    StopwatchRead(LineStopwatch);
    while (!stop && ui::toolkit::KeyWaiting()) stop = ui::toolkit::IsStopKey(ui::toolkit::WaitKey());
    if (!stop && !ByteAvailable()) stop = LineLost();
    if (stop || TimedOut(LineStopwatch, ticks)) break;
    if (!ByteAvailable()) {
      platform::dos::TheClock().WaitForInput(MsToDeadline(LineStopwatch, ticks),
                                            platform::dos::kWakeSerial | platform::dos::kWakeKeyboard);
    }
  }
  platform::dos::Delay(kPeerSettleMs);
  return result;
}

void SignalReady() {
  platform::dos::Delay(kReadyDelayMs);
  SendByte(kEot);
}

void SendText(const std::string& text) {
  if (text.empty()) return;
  std::string line = text + app::settings.LineTerminator;
  if (line.size() > app::kLongText) line.resize(app::kLongText);
  SendBytes(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int>(line.size()));
}

void ShowStatus(const std::string& text, int col) {
  if (progressOwed) DrawProgress();
  WriteStatus(text, col);
  platform::screen::Refresh();
}

void ShowProgress(const std::string& text, int col) {
  WriteStatus(text, col);
  if (ProgressTurnInMs() == 0) {
    DrawProgress();
  } else {
    progressOwed = true;
  }
}

std::string HexByte(uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[b >> 4], kDigits[b & 0x0F]};
}

}  // namespace serial
