// The framing of the server's command lines.
#include "server/line_framing.h"

#include "app/settings.h"
#include "platform/dos/clock.h"
#include "platform/dos/signals.h"
#include "platform/screen/screen.h"
#include "serial/line_io.h"
#include "serial/serial_port.h"
#include "xymodem/leftovers.h"
#include "xymodem/wire.h"

namespace server {
namespace {

using app::CommandLine;

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kBackspace = 8;
// How long the line must stay quiet before bytes that came while nobody
// listened are taken to be over: many character times even at 300 baud,
// and more than a USB adapter holds bytes back.
constexpr int16_t kQuietTicks = 4;
// A line that never goes quiet is read from all the same after this long.
constexpr int64_t kDropLimitMs = 3000;

// The state of the line being framed (program-wide, as CommandLine is).
int HeldPrompts = 0;         // "C"s at the start of the line, not yet told apart
bool StartLost = false;

void Keep(uint8_t b, bool echo) {
  if (echo) platform::screen::ConsoleWrite(b);
  if (xymodem::IsKeptInCommandLine(b) && CommandLine.size() < app::kLineText) {
    CommandLine += static_cast<char>(b);
  }
}

}  // namespace

Framed TakeByte(uint8_t b, bool echo) {
  if (b == kCr || b == kLf) {
    // A line of nothing but C's is the CD command without its path.
    if (HeldPrompts > 0 && CommandLine.empty()) Keep(xymodem::kCrcRequest, echo);
    HeldPrompts = 0;
    if (echo) platform::screen::ConsoleWrite(b);
    return Framed::kLineEnd;
  }
  if ((b == xymodem::kSoh || b == xymodem::kStx) && xymodem::SkipBlock(b)) {
    // A block sent again: what came before it on this line was no command.
    HeldPrompts = 0;
    CommandLine.clear();
    return Framed::kTaken;
  }
  if (CommandLine.empty()) {
    if (b == xymodem::kCrcRequest) {
      ++HeldPrompts;
      return Framed::kTaken;
    }
    if (HeldPrompts > 0) {
      const bool prompts = xymodem::PromptsEndAt(b);
      HeldPrompts = 0;
      if (!prompts) Keep(xymodem::kCrcRequest, echo);
    }
    // Backspaces before anything of the line: lrzsz's, after its CANs.
    if (CommandLine.empty() && b == kBackspace) return Framed::kTaken;
  }
  if (xymodem::IsProtocolByte(b)) return Framed::kTaken;
  Keep(b, echo);
  return Framed::kTaken;
}

bool LineStartWasLost() { return StartLost; }

void LineDone() {
  StartLost = false;
  HeldPrompts = 0;
}

int DropWaitingLines() {
  HeldPrompts = 0;
  if (!serial::ByteAvailable()) return 0;
  auto& clock = platform::dos::TheClock();
  const int64_t start = clock.Millis();
  int lines = 0;
  for (int16_t b; (b = serial::ReadByteTimed(kQuietTicks)) >= 0;) {
    platform::dos::EndIfSignalled();  // a peer that never goes quiet never lets it wait
    if (TakeByte(static_cast<uint8_t>(b), false) == Framed::kLineEnd) {
      if (!CommandLine.empty() || StartLost) ++lines;
      CommandLine.clear();
      StartLost = false;
    }
    if (clock.Millis() - start >= kDropLimitMs) break;
  }
  // What is left is the start of a line whose rest comes later.
  StartLost = StartLost || !CommandLine.empty();
  CommandLine.clear();
  HeldPrompts = 0;
  return lines;
}

}  // namespace server
