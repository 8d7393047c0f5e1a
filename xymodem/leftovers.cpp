// What a peer still sends for a transfer that is over.
#include "xymodem/leftovers.h"

#include <string>

#include "app/settings.h"
#include "platform/dos/clock.h"
#include "platform/dos/signals.h"
#include "serial/line_io.h"
#include "serial/serial_port.h"
#include "xymodem/crc.h"
#include "xymodem/packet.h"
#include "xymodem/wire.h"

namespace xymodem {

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr int64_t kTailLimitMs = 5000;
// CANs in a row inside a block that make a cancel: lrzsz sends ten, and a
// run of five in the data of a damaged block is no accident of noise.
constexpr int kCancelRun = 5;

bool IsLineEnd(int16_t b) { return b == kCr || b == kLf; }

// The rest of a block whose header, number and complement have been read:
// its data, then its check. A block cut short is dropped as far as it came.
void DropBlockRest(int length) {
  uint8_t data[kLongBlock];
  for (int i = 0; i < length; ++i) {
    const int16_t c = ReadWireByte(kByteTicks);
    if (c < 0) return;
    data[i] = static_cast<uint8_t>(c);
  }
  const uint16_t crc = Crc16(data, static_cast<std::size_t>(length));
  const uint8_t sum = Checksum(data, static_cast<std::size_t>(length));
  const int16_t first = ReadWireByte(kByteTicks);
  if (first < 0) return;
  if (first == sum && first != crc >> 8) return;  // a checksum block
  const int16_t second = ReadWireByte(kByteTicks);
  if (second < 0 || (first == crc >> 8 && second == (crc & 0xFF))) return;
  // A checksum block whose sum equals its CRC's high byte: the byte after it
  // is not the block's. (A damaged block keeps both.)
  if (first == sum) serial::PutBack(std::string(1, static_cast<char>(second)));
}

}  // namespace

bool IsKeptInCommandLine(uint8_t b) { return b == kBackspace || (b >= 32 && b <= 126); }

bool IsProtocolByte(uint8_t b) {
  return b == kSoh || b == kStx || b == kEot || b == kAck || b == kNak || b == kCan;
}

bool PromptsEndAt(uint8_t next) {
  if (next == 'X' || next == 'Y' || next == 'T') return true;
  return !IsKeptInCommandLine(next);
}

bool SkipBlock(uint8_t header) {
  const int16_t number = ReadWireByte(kByteTicks);
  if (number < 0) return false;
  const int16_t complement = ReadWireByte(kByteTicks);
  if (complement < 0) {
    serial::PutBack(std::string(1, static_cast<char>(number)));
    return false;
  }
  if (number + complement != 255) {
    serial::PutBack(std::string{static_cast<char>(number), static_cast<char>(complement)});
    return false;
  }
  DropBlockRest(header == kStx ? kLongBlock : kShortBlock);
  return true;
}

bool CancelInBlock(const uint8_t* data, int got, bool cut_short) {
  int run = 0;
  int end = -1;  // just past the first run long enough
  for (int i = 0; i < got && end < 0; ++i) {
    run = data[i] == kCan ? run + 1 : 0;
    if (run == kCancelRun) end = i + 1;
  }
  if (end < 0) return false;
  const int start = end - kCancelRun;
  while (end < got && (data[end] == kCan || data[end] == kBackspace)) ++end;
  if (cut_short) {
    if (end < got) {
      serial::PutBack(std::string(reinterpret_cast<const char*>(data + end), static_cast<std::size_t>(got - end)));
    }
    return true;
  }
  // The block came whole around the cancel: as many of its own bytes as the
  // cancel took up follow it, in the same burst.
  for (int displaced = end - start; displaced > 0 && serial::ByteAvailable(); --displaced) serial::ReadByte();
  return true;
}

bool CommandLineFollows(uint8_t first) {
  std::string after;  // what was read after `first`
  bool prompts = first == kCrcRequest;  // a run of C's still undecided
  bool content = !prompts && IsKeptInCommandLine(first);
  bool line = false;
  if (IsKeptInCommandLine(first)) {
    // Esc, Ctrl-C or the line gone end the look at once: the caller acts on them.
    while (after.size() < app::kLongText && serial::LookForStop() == 0) {
      const int16_t b = ReadWireByte(kByteTicks);
      if (b < 0) break;
      after += static_cast<char>(b);
      if (IsLineEnd(b)) {
        line = content;
        break;
      }
      if (!IsKeptInCommandLine(static_cast<uint8_t>(b))) break;
      if (prompts && b != kCrcRequest) {
        prompts = false;
        content = true;  // the C's were prompts, or the command's own
      } else if (!prompts) {
        content = true;
      }
    }
  }
  if (line) after.insert(after.begin(), static_cast<char>(first));
  serial::PutBack(after);
  return line;
}

void DropTransferTail() {
  auto& clock = platform::dos::TheClock();
  const int64_t start = clock.Millis();
  int prompts = 0;  // C's read whose role the next byte decides
  for (int16_t b; serial::LookForStop() == 0 && (b = ReadWireByte(kByteTicks)) >= 0;) {
    platform::dos::EndIfSignalled();  // a peer that never goes quiet never lets it wait
    if (b == kCrcRequest) {
      ++prompts;
    } else if (b == kBackspace || !IsKeptInCommandLine(static_cast<uint8_t>(b))) {
      prompts = 0;  // every protocol byte is one that no command keeps
      if (b == kSoh || b == kStx) SkipBlock(static_cast<uint8_t>(b));
    } else {
      std::string rest(1, static_cast<char>(b));
      if (prompts > 0 && !PromptsEndAt(static_cast<uint8_t>(b))) rest.insert(rest.begin(), 'C');
      serial::PutBack(rest);
      return;
    }
    if (clock.Millis() - start >= kTailLimitMs) return;
  }
}

}  // namespace xymodem
