// The file receiver.
//
// Every file comes in under a temporary name beside the file it becomes
// (platform/dos TemporaryFile) and takes that file's place only once it is
// complete: a receive that fails in any way (time-out, a cancel by either
// side, bad blocks, a write error, a short YMODEM file, a signal) removes
// the temporary and leaves a file of that name as it was.
//
// Choices where the design left room, and repairs of it:
// - A received YMODEM name is used only by its last component, in the
//   current directory, whole up to 255 bytes (a Linux name); an unsafe one
//   (empty, ".", "..", control characters) is refused with "Refused unsafe
//   file name" and no file is created.
// - A file is created under exactly the name given or received: the name is
//   never matched by case or short alias (a directory part given by the
//   user or the server's command is looked up as any path). A link, a
//   directory, a device or a read-only file of that name refuses the
//   receive with "Cannot open " + name.
// - EOT where block 0 is expected is a repeat of the previous file's EOT
//   whose ACK was lost: it is acknowledged (by the packet layer) and the
//   sender is prompted again, at most 3 times.
// - The block counter is 64-bit: a file of any length is received whole
//   (a 16-bit one stopped every file after 32767 blocks, without a word).
// - A failed prompt after block 0 ends the file (the receiver has given up
//   and told the sender), instead of going on to block 1 regardless.
// - Both ends agree on the outcome: the sender's EOT is acknowledged only
//   once the file is in place. A file that is not kept gets CAN twice in
//   answer to its EOT, and every EOT the sender repeats gets CAN again until
//   it stops (for at most 5 s): lrzsz and python's xmodem take no CAN for a
//   cancel there, but give up at once after 10 or 16 refused EOTs, instead
//   of after a 10 s time-out for each. So the sender reports a failure too,
//   within a moment.
// - When block 0 gives a modification time, the received file has it (set
//   as it is put in place); the sender's mode is not applied: a file made
//   here gets the permissions every received file gets.
// - When block 0 gives a size, the file gets exactly that many bytes (the
//   sender's padding of the last block is dropped), and an EOT before that
//   many came fails the file: "Incomplete file not kept: " + name, in a
//   message window and on the status line. XMODEM and a block 0 without a
//   size keep every block byte.
// - After a declared size, at most one block's worth (1024 bytes) more is
//   taken, padding included; a sender that goes on beyond it is stopped
//   (CAN twice) with the file in place as declared: "Data past the size
//   refused, file kept: " + name, and the result is false.
// - An EOT in place of the first XMODEM block is refused: "Nothing
//   received, file kept: " + name when a file of that name stands there (it
//   is kept), "Nothing received: " + name otherwise, and the sender gets CAN
//   twice. XMODEM has no way to send an empty file, and a bare EOT is also
//   what a sender's fault looks like: a server that cannot send the file
//   asked for answers with its handshake EOT alone, a sender repeats the EOT
//   of the file before, noise makes a lone 0x04. (YMODEM, whose block 0 says
//   that a file of size 0 comes, receives empty files.)
// - A write that fails for want of room, a quota, the file-size limit or an
//   I/O error ends the transfer, not the program: the sender gets CAN
//   twice, the reason ("Disk full: " + name, "File too large: " + name, ...)
//   shows in a message window and stays on the status line. Other write
//   errors end the program as any unhandled I/O error does.
#include "xymodem/receiver.h"

#include <algorithm>

#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/dos/signals.h"
#include "platform/dos/files.h"
#include "platform/dos/temporary_file.h"
#include "serial/line_io.h"
#include "serial/serial_port.h"
#include "serial/transfer_progress.h"
#include "ui/messages.h"
#include "xymodem/header_block.h"
#include "xymodem/packet.h"
#include "xymodem/underway.h"
#include "xymodem/wire.h"

namespace xymodem {

namespace {

using platform::dos::TemporaryFile;

constexpr std::size_t kStatusText = 40;
constexpr int kHeaderEotRepeats = 3;  // EOTs taken where block 0 is expected
// The most block bytes taken after a declared size: one block's worth (the
// padding of the last block is always less).
constexpr int64_t kMostBeyondSize = kLongBlock;
// The longest a refused EOT's repeats are answered.
constexpr int64_t kEotRefusalMs = 5000;

std::string Cut(const std::string& s, std::size_t n) { return s.size() > n ? s.substr(0, n) : s; }

bool CreateFile(TemporaryFile& file, const std::string& name) {
  if (file.Create(name) == platform::dos::kOk) return true;
  GiveUpOnStatus(Cut("Cannot open " + name, kStatusText), 1);
  return false;
}

// Cancels the sender with `text`, shown in a window and then left on the
// status line.
void CancelWith(const std::string& text) {
  GiveUp(text);
  serial::ShowStatus(Cut(text, kStatusText), 1);
}

// Fails the file with `text`: the temporary goes, the sender is cancelled.
bool FailFile(TemporaryFile& file, const std::string& text) {
  file.Discard();
  CancelWith(text);
  return false;
}

// A failed write or commit: reported when it is one a transfer survives,
// the end of the program otherwise.
bool WriteFailed(TemporaryFile& file, int err, const std::string& name) {
  const std::string reason = platform::dos::WriteFailureReason(file.error_number());
  if (reason.empty()) {
    file.Discard();
    platform::dos::IoError(err, "write", name);
  }
  return FailFile(file, reason + ": " + name);
}

bool Write(TemporaryFile& file, const uint8_t* data, std::size_t n, const std::string& name) {
  const int err = file.Write(data, n);
  return err == platform::dos::kOk || WriteFailed(file, err, name);
}

// Puts the complete file in place.
bool Finish(TemporaryFile& file, const std::string& name) {
  const int err = file.Commit();
  if (err == platform::dos::kOk) return true;
  if (!platform::dos::WriteFailureReason(file.error_number()).empty()) return WriteFailed(file, err, name);
  GiveUpOnStatus(Cut("Cannot open " + name, kStatusText), 1);
  return false;
}

// Refuses the sender's EOT: the temporary goes, the sender gets CAN twice
// and then CAN for every EOT it repeats until it stops, and `text` shows in
// a window and stays on the status line. A sender that is not acknowledged
// repeats its EOT at once on any other answer (lrzsz's sx and sb 10 times,
// python's xmodem 16; neither takes CAN there for a cancel), and after a
// silence of its own time-out (10 s each): answered, it gives up now.
bool RefuseEot(TemporaryFile& file, const std::string& text) {
  file.Discard();
  CancelPeer();
  const int64_t start = platform::dos::TheClock().Millis();
  for (int16_t b; (b = ReadWireByte(kByteTicks)) >= 0;) {
    platform::dos::EndIfSignalled();
    if (b == kEot) serial::SendByte(kCan);
    if (platform::dos::TheClock().Millis() - start >= kEotRefusalMs) break;
  }
  ui::TimedMessage(15, text, 2.0);
  serial::ShowStatus(Cut(text, kStatusText), 1);
  return false;
}

// What a failed Commit tells the user.
std::string CommitFailure(const TemporaryFile& file, const std::string& name) {
  const std::string reason = platform::dos::WriteFailureReason(file.error_number());
  return reason.empty() ? "Cannot open " + name : reason + ": " + name;
}

// An EOT in place of the first XMODEM block: refused, whether or not a file
// of that name stands there.
bool NothingReceived(TemporaryFile& file, const std::string& name) {
  if (file.Create(name) != platform::dos::kOk) return RefuseEot(file, "Cannot open " + name);
  const bool kept = file.replaces_file();
  return RefuseEot(file, (kept ? "Nothing received, file kept: " : "Nothing received: ") + name);
}

// The sender goes on past the size it declared: the file is put in place
// as declared, and the sender is stopped.
bool KeepDeclared(TemporaryFile& file, const std::string& name) {
  if (!Finish(file, name)) return false;
  CancelWith("Data past the size refused, file kept: " + name);
  return false;
}

}  // namespace

bool ReceiveFiles(std::string& name, uint8_t* buffer, bool crc, bool ymodem) {
  const TransferUnderway underway;  // an end meanwhile cancels the sender
  serial::ShowStatus("XYMODEM Receive: Waiting for Sender ", 1);
  serial::FlushRx();
  if (!StartReceiver(crc)) return false;

  TemporaryFile file;  // removed on every way out but a complete file
  std::string path = name;  // the file being received; created at its first block

  int64_t size = -1;  // the size block 0 gave; -1 when not known
  int64_t written = 0;
  int64_t beyond = 0;  // block bytes that came after the declared size
  int length = 0;  // the block the buffer holds, accepted last
  int eot_repeats = 0;
  serial::FileProgress progress;  // the box under the notice row, while the file moves
  for (int64_t i = ymodem ? 0 : 1;; ++i) {
    serial::ShowProgress("Packet " + std::to_string(i), 1);
    bool eof = false;
    const bool eot_due = size >= 0 && written >= size;
    if (!ReceivePacket(static_cast<uint32_t>(i), length, buffer, crc, eof, eot_due, /*answer_eot=*/false)) {
      return false;
    }

    if (ymodem && i == 0) {
      if (eof) {
        if (++eot_repeats > kHeaderEotRepeats) {
          GiveUp("Expecting file header, not EOT");
          return false;
        }
        serial::SendByte(kAck);
        if (!StartReceiver(crc)) return false;
        i = -1;
        continue;
      }
      const HeaderInfo header = ParseHeaderBlock(buffer, length);
      if (header.end_of_batch) {
        serial::ShowStatus("Batch transfer complete", 1);
        return true;
      }
      std::string local;
      if (!LocalFileName(header.name, local)) {
        GiveUp("Refused unsafe file name");
        return false;
      }
      name = local;
      path = local;
      size = header.size;
      if (!CreateFile(file, path)) return false;
      if (header.modified > 0) file.SetModifiedTime(header.modified);
      if (!StartReceiver(crc)) return false;
      continue;
    }

    if (eof) {
      // The EOT is acknowledged only once the file is in place.
      if (!file.is_open()) return NothingReceived(file, path);
      if (size >= 0 && written < size) return RefuseEot(file, "Incomplete file not kept: " + path);
      if (file.Commit() != platform::dos::kOk) return RefuseEot(file, CommitFailure(file, path));
      serial::SendByte(kAck);
      serial::ShowStatus("Transfer completed", 1);
      return true;
    }
    if (!file.is_open() && !CreateFile(file, path)) return false;
    std::size_t n = static_cast<std::size_t>(length);
    if (size >= 0) n = static_cast<std::size_t>(std::clamp<int64_t>(size - written, 0, length));
    if (n > 0 && !Write(file, buffer, n, path)) return false;
    written += static_cast<int64_t>(n);
    progress.Moved(path, written, size);
    beyond += length - static_cast<int64_t>(n);
    if (beyond > kMostBeyondSize) return KeepDeclared(file, path);
  }
}

}  // namespace xymodem
