// The packet layer of XMODEM/YMODEM: one block on the wire with its CRC-16
// or checksum, sending a block with retries, receiving one with its
// time-outs and checks, the start handshakes of both sides ("C" asks for
// CRC mode, NAK for checksum mode) and the end-of-file handshake.
//
// Block on the wire: SOH (128 data bytes) or STX (1024), the block number's
// low 8 bits, 255 minus that, the data, then the CRC high byte first or the
// 8-bit sum. The check covers the data only. The complement is sent but not
// checked on receipt.
//
// Every failure is shown here, and the peer is told: a side that gives up
// sends CAN twice, shows its message, then drops what the peer sent before
// it learned of it (so that, in server mode, the rest of a block is not read
// as a command line). Callers only test the result.
//
// Choices where the design left room, and repairs of it:
// - A good repeat of the block just received (its ACK was lost) is
//   acknowledged and dropped without counting as a try; a time-out waiting
//   for a block's first byte is answered with NAK and counts as a try, so
//   the sender resends at once.
// - While the sender waits for the answer to the first block of a phase
//   (block 0, or the first data block) a "C" counts as NAK: receivers ask
//   for a damaged first block again that way.
// - After block 0 the sender waits for the receiver's next request without
//   flushing first, since the receiver sends it together with the ACK.
// - Block numbers are 32-bit, so a file of any length goes whole.
// - Two CANs in a row while the sender waits for the receiver's request are
//   the receiver cancelling ("Canceled by remote"), not 2 of its 20 polls.
#pragma once

#include <cstdint>
#include <string>

namespace xymodem {

// A byte that StartReceiver received in answer to its prompt and that the
// next ReceivePacket takes as the first byte of its block; -1 when none.
extern int16_t PendingFirstByte;

// A received byte 0..255, or -1 when none came within `ticks` eighteenths
// of a second; ReadByteTimed, taking a byte that is already waiting at once.
int16_t ReadWireByte(int16_t ticks);

// Writes block `block` of `length` (128 or 1024) data bytes as it goes on
// the wire into `frame` (at least kMaxBlockBytes) and returns its size.
int FrameBlock(uint32_t block, int length, const uint8_t* data, bool crc, uint8_t* frame);

// Sends the block up to 3 times while the receiver answers NAK (or "C",
// when `first_of_phase`), and waits 10 s for each answer. True on ACK.
// Fails with "Canceled by remote" (CAN), "Packet timeout" (third refusal)
// or "Out of sync" (anything else, silence included).
bool SendPacket(uint32_t block, int length, const uint8_t* data, bool crc,
                bool first_of_phase = false);

// Receives block `expected` into `buffer` (1024 bytes); `length` becomes 128
// or 1024 from its header. EOT is acknowledged and sets `eof`. A bad block
// (wrong check or number) is answered with NAK, shows "Bad Packet" and
// counts as a try; so does silence before the first byte; the third failed
// try fails the call. True when a good block or EOT came.
bool ReceivePacket(uint32_t expected, int& length, uint8_t* buffer, bool crc, bool& eof);

// The sender's start: polls up to 20 times 3 s for the receiver's NAK
// (`crc` := false) or "C" (`crc` := true). `flush` first drops what is
// waiting. A key stops it ("Aborted by user", the key is read); so do two
// CANs in a row ("Canceled by remote").
bool WaitForReceiver(bool& crc, bool flush = true);

// The receiver's start: sends "C" (4 times, then NAK, as long as `crc`
// starts true) or NAK up to 20 times, 3 s apart; any byte in answer becomes
// PendingFirstByte. A key stops it ("Canceled by user", the key is read).
bool StartReceiver(bool& crc);

// Sends EOT up to 11 times, 3 s apart, until the receiver ACKs it. No
// message of its own.
bool SendEot();

// Tells the peer that this side gives up: CAN twice.
void CancelPeer();
// Drops what the peer still sends after being cancelled: reads until the
// line has been quiet for 1 s (at most 5 s).
void DropLeftovers();
// Gives up with a message window: CancelPeer, `message` for 2 s at row 15,
// DropLeftovers.
void GiveUp(const std::string& message);
// Gives up with a status-line message at `col`: CancelPeer, ShowStatus,
// DropLeftovers.
void GiveUpOnStatus(const std::string& message, int col);

}  // namespace xymodem
