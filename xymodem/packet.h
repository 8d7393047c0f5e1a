// The packet layer of XMODEM/YMODEM: one block on the wire with its CRC-16
// or checksum, sending a block with retries, receiving one with its
// time-outs and checks, the start handshakes of both sides ("C" asks for
// CRC mode, NAK for checksum mode) and the end-of-file handshake.
//
// Block on the wire: SOH (128 data bytes) or STX (1024), the block number's
// low 8 bits, 255 minus that, the data, then the CRC high byte first or the
// 8-bit sum. The check covers the data only; a block is sound when its
// check is right and its number and complement add up to 255.
//
// Every failure is shown here, and the peer is told: a side that gives up
// sends CAN twice, shows its message, then drops what the peer still sends
// for the transfer (prompts, protocol bytes, a block sent again), but
// nothing that follows them (xymodem/leftovers: in server mode the peer's
// next command line). A peer that cancelled itself (two CANs, or lrzsz's
// run of them written into the middle of a block) is not sent CAN back:
// its next transfer would take them for a cancel of its own.
// A peer that has gone on to its next command line while a transfer waited
// for its answer (a receiver killed, a sender that ended) ends the wait at
// once: the transfer fails with its message on the status line (no window
// holds the next command up), no CAN is sent, and the line is left for the
// server. Callers only test the result.
//
// Recovery on a noisy line: each block has 10 tries on either side. The
// receiver counts as a failed try, and answers with NAK: silence before the
// block (10 s), a first byte that is not SOH, STX, EOT or CAN, a time-out
// inside the block (by then the line has been quiet for 1 s), a block that
// is not sound, and a sound block of a wrong number. After a bad first byte
// it first reads until the line has been quiet for 1 s, so that its NAK
// does not fall into the rest of the block. The sender counts NAK, silence
// and any other answer; after another answer, and after a second refusal
// in a row, it too waits for the line to go quiet (1 s) before it sends
// again: a receiver that lost its place in a block (lrzsz's rx reads at most
// 1000 bytes after a garbled block number, and then takes the rest of the
// block for the start of the next) answers once more when the rest has
// passed, and would otherwise never find the start of a block again. The
// message of the tenth failure names its reason.
//
// What ends a wait of a transfer: a byte, its time-out, Esc or Ctrl-C, or
// the line going away. The keyboard and the line are looked at once a
// block (once a try) and once a prompt or poll of the start and end
// handshakes; the waits themselves sleep on the keyboard and the line
// beside the serial data and look again only when a sleep ends without a
// byte (and every 50 ms on a line that never stops, serial::ReadByteOrStop),
// so Esc or Ctrl-C ends any wait within the key reader's 0.1 s for telling
// Esc from Alt, and a byte costs no look.
// - Esc or Ctrl-C (behind other keys too): the key is taken, the peer gets
//   CAN twice, and "Aborted by user" (sending) or "Canceled by user"
//   (receiving) shows in a message window and on the status line, where it
//   stays unless the caller clears it (a failed send batch does).
//   Another key is left waiting (a YMODEM receive batch ends after the
//   current file when one is there), but the start handshakes stop on any
//   key, which they take, at their next prompt or poll.
// - The line going away (serial::LineLost: the device hung up or the peer
//   closed its pseudo-terminal): the peer gets CAN twice in case the line
//   comes back, and the words of the loss ("COM1: /dev/ttyUSB0 went away
//   (hung up)") show in the window and on the status line; nothing is
//   waited for after it.
//
// Choices where the design left room, and repairs of it:
// - A block numbered one less than expected is a repeat (the sender missed
//   our ACK) only when it is sound and its data are those of the block last
//   accepted: then it is acknowledged and dropped without counting as a
//   try. Any other wrong number, and an unsound block, is a bad block: the
//   complement is compared, and a repeat is never taken on its number alone
//   (one flipped bit in the number would otherwise drop a block unseen).
// - EOT, and CAN, as the first byte count only when nothing follows at once
//   (within 2 ticks) or, for CAN, a second CAN follows: a dropped header
//   byte makes the block number the first byte, and block 4 or 24 would
//   otherwise end or cancel the file.
// - While the sender waits for the answer to the first block of a phase
//   (block 0, or the first data block) a "C" counts as NAK: receivers ask
//   for a damaged first block again that way.
// - After block 0 the sender waits for the receiver's next request without
//   flushing first, since the receiver sends it together with the ACK.
// - The sender's start flush keeps a request (NAK or "C") that is the last
//   byte waiting: a receiver that prompted while the sender was getting
//   ready (a server reading the command line that asked it to send) still
//   waits for that answer, and dropping it cost a whole 3 s prompt.
// - Block numbers are 32-bit, so a file of any length goes whole.
// - Two CANs in a row while the sender waits for the receiver's request are
//   the receiver cancelling ("Canceled by remote"), not 2 of its 20 polls;
//   so is CAN in answer to EOT.
// - SendEot shows its own failure ("EOT not acknowledged").
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace xymodem {

// A byte that StartReceiver received in answer to its prompt and that the
// next ReceivePacket takes as the first byte of its block; -1 when none.
extern int16_t PendingFirstByte;

// A received byte 0..255, or -1 when none came within `ticks` eighteenths
// of a second; a byte already waiting is taken at once. A wait ends early
// with serial::kKeyCame when Esc or Ctrl-C comes (the key is left waiting)
// and serial::kLineLost when the line goes away (ReadByteOrStop).
int16_t ReadWireByte(int16_t ticks);

// The look of a block: Esc or Ctrl-C waiting (it is taken), or the line
// lost.
enum class Stop { kNone, kUser, kLineLost };
Stop StopRequested();
// Ends the transfer for `stop` as described above, with `user_text` for
// the user's stop; returns false (the transfer's result).
bool EndTransfer(Stop stop, const std::string& user_text);
// The same for a read that gave serial::kKeyCame (the stop key is taken
// here) or serial::kLineLost.
bool EndTransferOn(int16_t stop, const std::string& user_text);

// Writes block `block` of `length` (128 or 1024) data bytes as it goes on
// the wire into `frame` (at least kMaxBlockBytes) and returns its size.
int FrameBlock(uint32_t block, int length, const uint8_t* data, bool crc, uint8_t* frame);

// Sends the block up to 10 times while the receiver answers NAK (or "C",
// when `first_of_phase`), anything else, or nothing within 10 s. True on
// ACK, and with `silence_ends` also when no answer at all came within 10 s,
// or a command line came instead (the end of a batch: a receiver that has
// it and ended, its last ACK lost, never answers, and its client goes on).
// Fails with "Canceled by remote" (CAN), "Aborted by user" (Esc or
// Ctrl-C), "Out of sync" at once when a command line came instead of an
// answer, or after the tenth try with "Packet timeout" (refused) or "Out of
// sync" (another answer, or silence).
bool SendPacket(uint32_t block, int length, const uint8_t* data, bool crc,
                bool first_of_phase = false, bool silence_ends = false);

// SendPacket for a block that FrameBlock wrote into `frame` (`size` bytes).
// `meanwhile`, when given, runs once, after the block first went out and
// before its answer is read: the sender reads and frames its next block
// while this one travels and the receiver checks it, instead of after the
// ACK, while the receiver waits. It must not touch the line or the screen.
bool SendFrame(const uint8_t* frame, int size, bool first_of_phase, bool silence_ends,
               const std::function<void()>& meanwhile = {});

// Receives block `expected` into `buffer` (1024 bytes). On entry `length`
// is the length of the block that `buffer` holds, the one accepted last (0
// when none): a sound repeat of it is acknowledged and dropped. On a good
// block, `buffer` and `length` (128 or 1024, from its header) take it; EOT
// is acknowledged and sets `eof`. A failed try (see above) is answered with
// NAK and, when a block came, shows "Bad Packet"; the tenth fails the call
// with the message of its reason: "Timed out waiting for sender", "Expecting
// SOH/STX/EOT/CAN not $41", "timed out waiting for packet #" (and the like
// for the other parts of a block) or "RX packet timeout" (not sound, or a
// wrong number). Fails at once with "Canceled by remote" or "Canceled by
// user". True when a good block or EOT came. An EOT (or a lone CAN) counts
// only when no byte follows it within kSettleTicks, as a damaged block start
// is followed by the rest of its block; with `eot_due` (every byte the
// sender declared is in) an EOT counts when no byte is already waiting
// behind it, so that a batch of small files does not wait at each end.
// Without `answer_eot` an EOT sets `eof` unanswered: the caller acknowledges
// it once the file is in place, or cancels the sender.
bool ReceivePacket(uint32_t expected, int& length, uint8_t* buffer, bool crc, bool& eof,
                   bool eot_due = false, bool answer_eot = true);

// The sender's start: polls up to 20 times 3 s for the receiver's NAK
// (`crc` := false) or "C" (`crc` := true). `flush` first drops what is
// waiting (FlushKeepingRequest). A key stops it ("Aborted by user", the key
// is read); so do two CANs in a row ("Canceled by remote").
bool WaitForReceiver(bool& crc, bool flush = true);

// The receiver's start: sends "C" (4 times, then NAK, as long as `crc`
// starts true) or NAK up to 20 times, 3 s apart; any byte in answer becomes
// PendingFirstByte. A key stops it ("Canceled by user", the key is read).
bool StartReceiver(bool& crc);

// Sends EOT up to 11 times, 3 s apart, until the receiver ACKs it. Fails
// with "EOT not acknowledged", "Canceled by remote" (CAN) or "Aborted by
// user".
bool SendEot();

// Empties RxRing (FlushRx) and returns the last byte that was waiting when
// it is a receiver's request (NAK or "C"), else -1.
int16_t FlushKeepingRequest();

// Tells the peer that this side gives up: CAN twice.
void CancelPeer();
// The peer cancelled (two CANs): "Canceled by remote" for 2 s at row 15,
// then DropTransferTail; nothing is sent back.
void PeerCancelled();
// True when `answer` (a byte read where the peer's protocol byte was due,
// or -1) starts a command line (CommandLineFollows; a "C" only when more
// bytes are already waiting behind it, for alone it is a receiver's
// request): `message` is then shown on the status line and the line is left
// waiting, whole. False otherwise, with nothing taken beyond `answer`.
bool PeerMovedOn(int16_t answer, const std::string& message);
// Reads until the line has been quiet for 1 s, at most `limit_ms`; true
// when two CANs in a row came meanwhile. In recovery it waits for the end
// of a damaged block; after a give-up DropTransferTail drops instead.
bool DropLeftovers(int64_t limit_ms = 5000);
// Gives up with a message window: CancelPeer, `message` for 2 s at row 15,
// DropTransferTail.
void GiveUp(const std::string& message);
// Gives up with a status-line message at `col`: CancelPeer, ShowStatus,
// DropTransferTail.
void GiveUpOnStatus(const std::string& message, int col);

}  // namespace xymodem
