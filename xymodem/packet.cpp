// The packet layer: blocks, their checks, start and end handshakes.
#include "xymodem/packet.h"

#include <cstring>

#include "platform/dos/clock.h"
#include "platform/dos/signals.h"
#include "serial/line_io.h"
#include "serial/serial_port.h"
#include "ui/messages.h"
#include "ui/toolkit/keys.h"
#include "xymodem/crc.h"
#include "xymodem/wire.h"

namespace xymodem {

int16_t PendingFirstByte = -1;

namespace {

constexpr int kMessageRow = 15;
constexpr double kMessageSeconds = 2.0;
constexpr int64_t kLeftoverLimitMs = 5000;

void SendBytes(const uint8_t* bytes, int n) {
  for (int i = 0; i < n; ++i) serial::SendByte(bytes[i]);
}

}  // namespace

int16_t ReadWireByte(int16_t ticks) {
  if (serial::ByteAvailable()) return serial::ReadByte();
  return serial::ReadByteTimed(ticks);
}

int FrameBlock(uint32_t block, int length, const uint8_t* data, bool crc, uint8_t* frame) {
  const uint8_t number = static_cast<uint8_t>(block & 0xFF);
  frame[0] = length == kLongBlock ? kStx : kSoh;
  frame[1] = number;
  frame[2] = static_cast<uint8_t>(255 - number);
  std::memcpy(frame + kBlockPrefix, data, static_cast<std::size_t>(length));
  int n = kBlockPrefix + length;
  if (crc) {
    const uint16_t check = Crc16(data, static_cast<std::size_t>(length));
    frame[n++] = static_cast<uint8_t>(check >> 8);
    frame[n++] = static_cast<uint8_t>(check & 0xFF);
  } else {
    frame[n++] = Checksum(data, static_cast<std::size_t>(length));
  }
  return n;
}

void CancelPeer() {
  for (int i = 0; i < kCancelBytes; ++i) serial::SendByte(kCan);
}

void DropLeftovers() {
  auto& clock = platform::dos::TheClock();
  const int64_t start = clock.Millis();
  while (ReadWireByte(kByteTicks) >= 0) {
    platform::dos::EndIfSignalled();  // a peer that never goes quiet never lets it wait
    if (clock.Millis() - start >= kLeftoverLimitMs) break;
  }
}

void GiveUp(const std::string& message) {
  CancelPeer();
  ui::TimedMessage(kMessageRow, message, kMessageSeconds);
  DropLeftovers();
}

void GiveUpOnStatus(const std::string& message, int col) {
  CancelPeer();
  serial::ShowStatus(message, col);
  DropLeftovers();
}

bool SendPacket(uint32_t block, int length, const uint8_t* data, bool crc, bool first_of_phase) {
  uint8_t frame[kMaxBlockBytes];
  const int size = FrameBlock(block, length, data, crc, frame);
  for (int tries = 1;; ++tries) {
    platform::dos::EndIfSignalled();  // once a block: a peer that answers at once never lets it wait
    SendBytes(frame, size);
    const int16_t answer = ReadWireByte(kAnswerTicks);
    if (answer == kAck) return true;
    if (answer == kCan) {
      GiveUp("Canceled by remote");
      return false;
    }
    const bool refused = answer == kNak || (first_of_phase && answer == kCrcRequest);
    if (!refused) {
      GiveUp("Out of sync");
      return false;
    }
    if (tries == kBlockSends) {
      GiveUp("Packet timeout");
      return false;
    }
  }
}

bool ReceivePacket(uint32_t expected, int& length, uint8_t* buffer, bool crc, bool& eof) {
  const uint8_t want = static_cast<uint8_t>(expected & 0xFF);
  const uint8_t previous = static_cast<uint8_t>((expected - 1) & 0xFF);
  for (int tries = 1;; ++tries) {
    platform::dos::EndIfSignalled();  // once a block: a peer that is always ahead never lets it wait
    int16_t first;
    if (PendingFirstByte != -1) {
      first = PendingFirstByte;
      PendingFirstByte = -1;
    } else {
      first = ReadWireByte(kAnswerTicks);
    }
    if (first < 0) {
      // Silence: ask again, so that a sender whose block (or our ACK of the
      // one before) was lost sends it again now.
      serial::SendByte(kNak);
      if (tries == kBlockTries) {
        GiveUp("Timed out waiting for sender");
        return false;
      }
      continue;
    }
    switch (first) {
      case kSoh: length = kShortBlock; break;
      case kStx: length = kLongBlock; break;
      case kEot:
        serial::SendByte(kAck);
        eof = true;
        return true;
      case kCan:
        GiveUp("Canceled by remote");
        return false;
      default:
        GiveUp("Expecting SOH/STX/EOT/CAN not $" + serial::HexByte(static_cast<uint8_t>(first)));
        return false;
    }
    const int16_t number = ReadWireByte(kByteTicks);
    if (number < 0) {
      GiveUp("timed out waiting for packet #");
      return false;
    }
    if (ReadWireByte(kByteTicks) < 0) {  // the complement, not compared
      GiveUp("timed out waiting for complement of packet #");
      return false;
    }
    uint16_t sum = 0;
    for (int i = 0; i < length; ++i) {
      const int16_t b = ReadWireByte(kByteTicks);
      if (b < 0) {
        GiveUp("timed out waiting for data for packet #");
        return false;
      }
      buffer[i] = static_cast<uint8_t>(b);
      sum = crc ? CrcUpdate(sum, buffer[i]) : static_cast<uint16_t>((sum + buffer[i]) & 0xFF);
    }
    uint16_t check;
    if (crc) {
      const int16_t high = ReadWireByte(kByteTicks);
      if (high < 0) {
        GiveUp("timed out waiting for 1st CRC byte");
        return false;
      }
      const int16_t low = ReadWireByte(kByteTicks);
      if (low < 0) {
        GiveUp("timed out waiting for 2nd CRC byte");
        return false;
      }
      check = static_cast<uint16_t>(high * 256 + low);
    } else {
      const int16_t b = ReadWireByte(kByteTicks);
      if (b < 0) {
        GiveUp("timed out waiting for checksum");
        return false;
      }
      check = static_cast<uint16_t>(b);
    }
    if (check == sum && number == want) {
      serial::SendByte(kAck);
      return true;
    }
    if (check == sum && expected > 0 && number == previous) {
      // The sender did not see our ACK and sent the last block again.
      serial::SendByte(kAck);
      --tries;
      continue;
    }
    serial::ShowStatus("Bad Packet", 1);
    serial::SendByte(kNak);
    if (tries == kBlockTries) {
      GiveUp("RX packet timeout");
      return false;
    }
  }
}

bool WaitForReceiver(bool& crc, bool flush) {
  if (flush) serial::FlushRx();
  bool cancel_seen = false;
  for (int tries = 1;; ++tries) {
    if (ui::toolkit::KeyWaiting()) {
      GiveUp("Aborted by user");
      ui::toolkit::WaitKey();
      return false;
    }
    const int16_t answer = ReadWireByte(kStartTicks);
    if (answer == kNak) {
      crc = false;
      return true;
    }
    if (answer == kCrcRequest) {
      crc = true;
      return true;
    }
    if (answer == kCan && cancel_seen) {
      GiveUp("Canceled by remote");
      return false;
    }
    cancel_seen = answer == kCan;
    if (tries == kStartTries) {
      GiveUp("No response from receiver");
      return false;
    }
  }
}

bool StartReceiver(bool& crc) {
  serial::FlushRx();
  for (int tries = 1;; ++tries) {
    if (ui::toolkit::KeyWaiting()) {
      GiveUp("Canceled by user");
      ui::toolkit::WaitKey();
      return false;
    }
    if (crc && tries == kCrcPrompts + 1) crc = false;
    serial::SendByte(crc ? kCrcRequest : kNak);
    const int16_t answer = ReadWireByte(kStartTicks);
    if (answer >= 0) {
      PendingFirstByte = answer;
      return true;
    }
    PendingFirstByte = -1;
    if (tries == kStartTries) {
      GiveUp("No response from sender");
      return false;
    }
  }
}

bool SendEot() {
  for (int i = 0; i < kEotSends; ++i) {
    serial::SendByte(kEot);
    if (ReadWireByte(kStartTicks) == kAck) return true;
  }
  return false;
}

}  // namespace xymodem
