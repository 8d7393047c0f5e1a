// The packet layer: blocks, their checks, start and end handshakes.
#include "xymodem/packet.h"

#include <cstring>
#include <utility>

#include "platform/dos/clock.h"
#include "platform/dos/signals.h"
#include "serial/line_io.h"
#include "serial/serial_port.h"
#include "ui/messages.h"
#include "ui/toolkit/keys.h"
#include "xymodem/crc.h"
#include "xymodem/leftovers.h"
#include "xymodem/wire.h"

namespace xymodem {

int16_t PendingFirstByte = -1;

namespace {

constexpr int kMessageRow = 15;
constexpr double kMessageSeconds = 2.0;
// The longest wait for the end of a block whose start was damaged: a 1k
// block takes 1 s at 9600 baud, 9 s at 1200; a line that babbles on is
// answered after this all the same.
constexpr int64_t kPurgeLimitMs = 10000;
const char* const kAborted = "Aborted by user";    // the sender's stop
const char* const kCanceled = "Canceled by user";  // the receiver's stop
const char* const kCanceledByRemote = "Canceled by remote";

// A read's result that stops the transfer: Esc or Ctrl-C, or the line gone.
bool IsStop(int16_t b) { return b == serial::kKeyCame || b == serial::kLineLost; }

// The look of a start handshake, once a prompt or poll: any key stops it
// (the key is taken), as does the line lost. Kept in `stop`.
bool StartStopped(Stop& stop) {
  if (ui::toolkit::KeyWaiting()) {
    ui::toolkit::WaitKey();
    stop = Stop::kUser;
  } else {
    stop = serial::LineLost() ? Stop::kLineLost : Stop::kNone;
  }
  return stop != Stop::kNone;
}

// A CAN came: a second one right behind it is the peer cancelling, which
// needs no answer; a lone one (it may be noise) is answered with CAN twice.
void CanceledByRemote() {
  const int16_t next = ReadWireByte(kSettleTicks);
  if (next == kCan) {
    PeerCancelled();
    return;
  }
  if (next >= 0) serial::PutBack(std::string(1, static_cast<char>(next)));
  GiveUp(kCanceledByRemote);
}

std::string Unexpected(int16_t first) {
  return "Expecting SOH/STX/EOT/CAN not $" + serial::HexByte(static_cast<uint8_t>(first));
}

// One block as it came, after its header byte.
struct BlockRead {
  uint8_t number = 0;
  uint8_t complement = 0;
  uint16_t check = 0;  // as received
  uint16_t sum = 0;    // as computed over the data
  int16_t stop = 0;    // the read that stopped it (kKeyCame, kLineLost), or 0
  int got = 0;         // data bytes that came
};

// Reads the rest of a block of `length` data bytes into `b` and `data`.
// Returns "" when every byte came, else the time-out message of the part
// that did not (each byte is waited for 1 s); a stop ends it too, with
// b.stop set.
std::string ReadBlockRest(int length, bool crc, BlockRead& b, uint8_t* data) {
  auto part = [&b](int16_t& value) {
    value = ReadWireByte(kByteTicks);
    if (IsStop(value)) b.stop = value;
    return value >= 0;
  };
  int16_t number, complement;
  if (!part(number)) return "timed out waiting for packet #";
  if (!part(complement)) return "timed out waiting for complement of packet #";
  b.number = static_cast<uint8_t>(number);
  b.complement = static_cast<uint8_t>(complement);
  // The data: what already waits in the ring is taken at once, a byte that
  // has not come yet is waited for as every other part.
  while (b.got < length) {
    if (const int got = serial::ReadWaiting(data + b.got, length - b.got); got > 0) {
      b.got += got;
      continue;
    }
    int16_t c;
    if (!part(c)) return "timed out waiting for data for packet #";
    data[b.got++] = static_cast<uint8_t>(c);
  }
  const std::size_t n = static_cast<std::size_t>(length);
  b.sum = crc ? Crc16(data, n) : Checksum(data, n);
  if (crc) {
    int16_t high, low;
    if (!part(high)) return "timed out waiting for 1st CRC byte";
    if (!part(low)) return "timed out waiting for 2nd CRC byte";
    b.check = static_cast<uint16_t>(high * 256 + low);
  } else {
    int16_t c;
    if (!part(c)) return "timed out waiting for checksum";
    b.check = static_cast<uint16_t>(c);
  }
  return "";
}

}  // namespace

int16_t ReadWireByte(int16_t ticks) {
  if (serial::ByteAvailable()) return serial::ReadByte();
  return serial::ReadByteOrStop(ticks);
}

Stop StopRequested() {
  const int16_t stop = serial::LookForStop();
  if (stop == serial::kKeyCame && ui::toolkit::TakeStopKey()) return Stop::kUser;
  return stop == serial::kLineLost ? Stop::kLineLost : Stop::kNone;
}

bool EndTransfer(Stop stop, const std::string& user_text) {
  if (stop == Stop::kLineLost) {
    // Nothing more will come: the peer is told in case the line is back
    // before it gives up, and there is nothing to wait for.
    const std::string why = serial::LineLostReason();
    CancelPeer();
    serial::ShowStatus(why, 1);
    ui::TimedMessage(kMessageRow, why, kMessageSeconds);
    return false;
  }
  serial::ShowStatus(user_text, 1);
  GiveUp(user_text);
  return false;
}

bool EndTransferOn(int16_t stop, const std::string& user_text) {
  if (stop == serial::kKeyCame) ui::toolkit::TakeStopKey();
  return EndTransfer(stop == serial::kLineLost ? Stop::kLineLost : Stop::kUser, user_text);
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

int16_t FlushKeepingRequest() {
  int16_t last = -1;
  while (serial::ByteAvailable()) last = serial::ReadByte();
  serial::FlushRx();
  return last == kNak || last == kCrcRequest ? last : -1;
}

void CancelPeer() {
  for (int i = 0; i < kCancelBytes; ++i) serial::SendByte(kCan);
}

bool DropLeftovers(int64_t limit_ms) {
  auto& clock = platform::dos::TheClock();
  const int64_t start = clock.Millis();
  bool cancelled = false;
  int16_t last = -1;
  for (int16_t b; (b = ReadWireByte(kByteTicks)) >= 0; last = b) {
    platform::dos::EndIfSignalled();  // a peer that never goes quiet never lets it wait
    if (b == kCan && last == kCan) cancelled = true;
    if (clock.Millis() - start >= limit_ms) break;
  }
  return cancelled;
}

void GiveUp(const std::string& message) {
  CancelPeer();
  ui::TimedMessage(kMessageRow, message, kMessageSeconds);
  DropTransferTail();
}

void GiveUpOnStatus(const std::string& message, int col) {
  CancelPeer();
  serial::ShowStatus(message, col);
  DropTransferTail();
}

void PeerCancelled() {
  ui::TimedMessage(kMessageRow, kCanceledByRemote, kMessageSeconds);
  DropTransferTail();
}

bool PeerMovedOn(int16_t answer, const std::string& message) {
  if (answer < 0 || answer > 255) return false;
  // A "C" with nothing behind it is a receiver's request; one that a
  // command's bytes follow at once is that command's first letter.
  if (answer == kCrcRequest && !serial::ByteAvailable()) return false;
  if (!CommandLineFollows(static_cast<uint8_t>(answer))) return false;
  // On the status line: the peer waits for its next command to be served.
  serial::ShowStatus(message, 1);
  return true;
}

bool SendPacket(uint32_t block, int length, const uint8_t* data, bool crc, bool first_of_phase,
                bool silence_ends) {
  uint8_t frame[kMaxBlockBytes];
  const int size = FrameBlock(block, length, data, crc, frame);
  return SendFrame(frame, size, first_of_phase, silence_ends);
}

bool SendFrame(const uint8_t* frame, int size, bool first_of_phase, bool silence_ends,
               const std::function<void()>& meanwhile) {
  int refusals = 0;  // in a row
  for (int tries = 1;; ++tries) {
    platform::dos::EndIfSignalled();  // once a block: a peer that answers at once never lets it wait
    if (const Stop stop = StopRequested(); stop != Stop::kNone) return EndTransfer(stop, kAborted);
    serial::SendBytes(frame, size);
    if (tries == 1 && meanwhile) {
      platform::dos::HandOverOutput();  // the block goes now, not after the work
      meanwhile();
    }
    const int16_t answer = ReadWireByte(kAnswerTicks);
    if (answer == kAck || (silence_ends && answer == -1)) return true;
    if (IsStop(answer)) return EndTransferOn(answer, kAborted);
    if (answer == kCan) {
      CanceledByRemote();
      return false;
    }
    const bool refused = answer == kNak || (first_of_phase && answer == kCrcRequest);
    // A command line instead of the answer: at the end of a batch, the
    // receiver has ended (its last ACK lost) and its client went on.
    if (answer != kNak && PeerMovedOn(answer, "Out of sync")) return silence_ends;
    if (tries == kBlockSends) {
      GiveUp(refused ? "Packet timeout" : "Out of sync");
      return false;
    }
    refusals = refused ? refusals + 1 : 0;
    // A damaged answer, or a second refusal in a row (a receiver that lost
    // its place in the block answers again once the rest has passed): send
    // again once the line is quiet, unless the receiver cancelled meanwhile.
    if (((answer >= 0 && !refused) || refusals >= 2) && DropLeftovers()) {
      PeerCancelled();
      return false;
    }
  }
}

bool ReceivePacket(uint32_t expected, int& length, uint8_t* buffer, bool crc, bool& eof,
                   bool eot_due, bool answer_eot) {
  const uint8_t want = static_cast<uint8_t>(expected & 0xFF);
  const uint8_t previous = static_cast<uint8_t>((expected - 1) & 0xFF);
  const int held = length;  // the block in `buffer`, accepted last; 0 when none
  uint8_t data[kLongBlock];
  std::string reason;
  for (int tries = 1;; ++tries) {
    platform::dos::EndIfSignalled();  // once a block: a peer that is always ahead never lets it wait
    int16_t first;
    if (PendingFirstByte != -1) {
      first = PendingFirstByte;  // the start handshake looked just now
      PendingFirstByte = -1;
    } else {
      if (const Stop stop = StopRequested(); stop != Stop::kNone) return EndTransfer(stop, kCanceled);
      first = ReadWireByte(kAnswerTicks);
    }
    if (IsStop(first)) return EndTransferOn(first, kCanceled);
    if (first < 0) {
      // Silence: ask again, so that a sender whose block (or our ACK of the
      // one before) was lost sends it again now.
      reason = "Timed out waiting for sender";
    } else if (first == kSoh || first == kStx) {
      const int n = first == kStx ? kLongBlock : kShortBlock;
      BlockRead b;
      reason = ReadBlockRest(n, crc, b, data);
      if (b.stop != 0) return EndTransferOn(b.stop, kCanceled);
      const bool sound = reason.empty() && b.check == b.sum && b.number + b.complement == 255;
      if (!sound && CancelInBlock(data, b.got, !reason.empty())) {
        PeerCancelled();
        return false;
      }
      if (sound && b.number == want) {
        std::memcpy(buffer, data, static_cast<std::size_t>(n));
        length = n;
        serial::SendByte(kAck);
        return true;
      }
      if (sound && held == n && b.number == previous &&
          std::memcmp(data, buffer, static_cast<std::size_t>(n)) == 0) {
        serial::SendByte(kAck);  // the sender did not see our ACK of it
        --tries;
        continue;
      }
      if (reason.empty()) reason = "RX packet timeout";
      serial::ShowStatus("Bad Packet", 1);
    } else {
      // An EOT or CAN may be the damaged start of a block, whose other bytes
      // then follow it: look a little while for them. An EOT that was due
      // (the file has all its declared bytes) only has to stand alone.
      int16_t next = 0;
      if (first == kEot && eot_due) {
        next = serial::ByteAvailable() ? serial::ReadByte() : int16_t{-1};
      } else if (first == kEot || first == kCan) {
        next = ReadWireByte(kSettleTicks);
      }
      if (first == kEot && next < 0) {
        if (answer_eot) serial::SendByte(kAck);
        eof = true;
        return true;
      }
      if (first == kCan && next == kCan) {
        PeerCancelled();
        return false;
      }
      if (first == kCan && next < 0) {
        GiveUp(kCanceledByRemote);
        return false;
      }
      if (PeerMovedOn(first, Unexpected(first))) return false;
      // The start of the block is damaged: wait for the rest of it to pass
      // (a stop ends that wait too, and is seen here).
      reason = Unexpected(first);
      serial::ShowStatus("Bad Packet", 1);
      DropLeftovers(kPurgeLimitMs);
      if (const Stop stop = StopRequested(); stop != Stop::kNone) return EndTransfer(stop, kCanceled);
    }
    serial::SendByte(kNak);
    if (tries == kBlockTries) {
      GiveUp(reason);
      return false;
    }
  }
}

bool WaitForReceiver(bool& crc, bool flush) {
  int16_t kept = flush ? FlushKeepingRequest() : -1;
  bool cancel_seen = false;
  for (int tries = 1;; ++tries) {
    if (Stop stop; StartStopped(stop)) return EndTransfer(stop, kAborted);
    const int16_t answer = kept >= 0 ? std::exchange(kept, int16_t{-1}) : ReadWireByte(kStartTicks);
    if (IsStop(answer)) return EndTransferOn(answer, kAborted);
    if (answer == kNak) {
      crc = false;
      return true;
    }
    if (answer == kCrcRequest) {
      if (PeerMovedOn(answer, "No response from receiver")) return false;
      crc = true;
      return true;
    }
    if (answer == kCan && cancel_seen) {
      PeerCancelled();
      return false;
    }
    cancel_seen = answer == kCan;
    if (!cancel_seen && PeerMovedOn(answer, "No response from receiver")) return false;
    if (tries == kStartTries) {
      GiveUp("No response from receiver");
      return false;
    }
  }
}

bool StartReceiver(bool& crc) {
  serial::FlushRx();
  for (int tries = 1;; ++tries) {
    if (Stop stop; StartStopped(stop)) return EndTransfer(stop, kCanceled);
    if (crc && tries == kCrcPrompts + 1) crc = false;
    serial::SendByte(crc ? kCrcRequest : kNak);
    const int16_t answer = ReadWireByte(kStartTicks);
    if (IsStop(answer)) return EndTransferOn(answer, kCanceled);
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
    if (const Stop stop = StopRequested(); stop != Stop::kNone) return EndTransfer(stop, kAborted);
    serial::SendByte(kEot);
    const int16_t answer = ReadWireByte(kStartTicks);
    if (answer == kAck) return true;
    if (IsStop(answer)) return EndTransferOn(answer, kAborted);
    if (answer == kCan) {
      CanceledByRemote();
      return false;
    }
    if (PeerMovedOn(answer, "EOT not acknowledged")) return false;
  }
  GiveUp("EOT not acknowledged");
  return false;
}

}  // namespace xymodem
