// The file receiver.
//
// Choices where the design left room:
// - A received YMODEM name is used only by its last component, in the
//   current directory, whole up to 255 bytes (a Linux name); an unsafe one
//   (empty, ".", "..", control characters) is refused with "Refused unsafe
//   file name" and no file is created.
// - EOT where block 0 is expected is a repeat of the previous file's EOT
//   whose ACK was lost: it is acknowledged (by the packet layer) and the
//   sender is prompted again, at most 3 times.
// - The block counter is 64-bit: a file of any length is received whole
//   (a 16-bit one stopped every file after 32767 blocks, without a word).
// - A failed prompt after block 0 ends the file (the receiver has given up
//   and told the sender), instead of going on to block 1 regardless.
// - When block 0 gives a size, the file gets exactly that many bytes (the
//   sender's padding of the last block is dropped); XMODEM and a block 0
//   without a size keep every block byte.
// - XMODEM creates (or empties) the named file only when the first data
//   block has come, so a start that fails leaves an existing file as it was.
//   An EOT in place of the first block is an empty file when no file of that
//   name exists; an existing file is kept and the receive fails with
//   "Nothing received, file kept: " + name. A server that cannot send the file asked
//   for answers with its handshake EOT alone, and taking that for an empty
//   file would wipe the user's copy.
#include "xymodem/receiver.h"

#include <algorithm>

#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "serial/line_io.h"
#include "serial/serial_port.h"
#include "ui/messages.h"
#include "xymodem/header_block.h"
#include "xymodem/packet.h"
#include "xymodem/wire.h"

namespace xymodem {

namespace {

constexpr std::size_t kStatusText = 40;

std::string Cut(const std::string& s, std::size_t n) { return s.size() > n ? s.substr(0, n) : s; }

bool CreateFile(platform::dos::File& file, const std::string& name) {
  if (file.Create(name) == platform::dos::kOk) return true;
  GiveUpOnStatus(Cut("Cannot open " + name, kStatusText), 1);
  return false;
}

void CloseFile(platform::dos::File& file, const std::string& name) {
  const int err = file.Close();
  if (err != platform::dos::kOk) platform::dos::IoError(err, "close", name);
}

}  // namespace

bool ReceiveFiles(std::string& name, uint8_t* buffer, bool crc, bool ymodem) {
  serial::ShowStatus("XYMODEM Receive: Waiting for Sender ", 1);
  serial::FlushRx();
  if (!StartReceiver(crc)) return false;

  platform::dos::File file;
  std::string path = name;  // the file being written; opened at its first block

  int64_t remaining = -1;  // bytes still to write; -1 when the size is not known
  int eot_repeats = 0;
  for (int64_t i = ymodem ? 0 : 1;; ++i) {
    serial::ShowProgress("Packet " + std::to_string(i), 1);
    int length = 0;
    bool eof = false;
    if (!ReceivePacket(static_cast<uint32_t>(i), length, buffer, crc, eof)) return false;

    if (ymodem && i == 0) {
      if (eof) {
        if (++eot_repeats > kBlockTries) {
          GiveUp("Expecting file header, not EOT");
          return false;
        }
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
      remaining = header.size;
      if (!CreateFile(file, path)) return false;
      if (!StartReceiver(crc)) return false;
      continue;
    }

    if (eof) {
      if (!file.is_open()) {
        if (platform::dos::FileExists(path)) {
          ui::TimedMessage(15, "Nothing received, file kept: " + path, 2.0);
          return false;
        }
        if (!CreateFile(file, path)) return false;
      }
      CloseFile(file, path);
      serial::ShowStatus("Transfer completed", 1);
      return true;
    }
    if (!file.is_open() && !CreateFile(file, path)) return false;
    std::size_t n = static_cast<std::size_t>(length);
    if (remaining >= 0) {
      n = static_cast<std::size_t>(std::min<int64_t>(length, remaining));
      remaining -= static_cast<int64_t>(n);
    }
    if (n > 0) {
      const int err = file.Write(buffer, n);
      if (err != platform::dos::kOk) platform::dos::IoError(err, "write", path);
    }
  }
}

}  // namespace xymodem
