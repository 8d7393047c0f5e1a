// The file sender.
//
// Choices where the design left room, and repairs of it:
// - The file is opened for reading only, so a read-only file can be sent.
// - A file goes in ceil(size / block) blocks: a file of exactly 1024 bytes
//   in 1k mode is one block. An empty file goes in XMODEM as one block of
//   padding, as the design has it (receivers such as python3-xmodem take an
//   EOT in place of the first block for a failed start), and in YMODEM as
//   block 0 with size 0 and EOT at once.
// - The block counter is 64-bit and block numbers on the wire are its low 8
//   bits: a file of more than 32767 blocks is sent whole, and its progress
//   counts on ("Packet 40000 of 40000 1K packets").
// - Block 0 names the file by the last component of its path, whole (no dot
//   is added to a name without one), and gives its modification time and
//   mode after the size, as the YMODEM standard has it; the end-of-batch
//   block is 128 zeros.
// - The end-of-batch block is answered by a receiver that has ended (rb, the
//   last thing it does), and on a pseudo-terminal that answer can be lost as
//   it exits: when no answer at all comes within the answer time-out, the
//   batch counts as ended, instead of the block going out ten times while the
//   server serves nothing. A receiver still there that missed the block
//   asks again (NAK or "C") within that time and gets it again.
// - A directory, or anything that is neither a file nor a directory (a FIFO
//   would block the open), gets "Cannot open ".
// - A failed wait for the receiver's request after block 0 ends the file:
//   the sender has given up and told the receiver so.
// - Each data block after the first is read from the disk and framed (its
//   check summed) while the block before it travels and the receiver checks
//   it, so neither is in the time between the receiver's ACK and the next
//   block. A block refused goes again as it was; a read that failed is acted
//   on when its block is due. Not behind block 0: the receiver's request
//   after it may change the check.
#include "xymodem/sender.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "serial/line_io.h"
#include "serial/serial_port.h"
#include "serial/transfer_progress.h"
#include "xymodem/header_block.h"
#include "xymodem/packet.h"
#include "xymodem/underway.h"
#include "xymodem/wire.h"

namespace xymodem {

namespace {

constexpr std::size_t kStatusText = 40;

std::string Cut(const std::string& s, std::size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// Directories and what is neither a file nor a directory (a FIFO, whose
// opening would wait for a writer, a device) cannot be sent.
bool NotAFile(const std::string& path) {
  const int attr = platform::dos::GetAttributes(path);
  return attr >= 0 && (attr & (platform::dos::kAttrDirectory | platform::dos::kAttrSystem)) != 0;
}

}  // namespace

bool SendFile(const std::string& path, uint8_t* buffer, bool use1k, bool ymodem) {
  return SendFile(path, buffer, use1k, ymodem, true);
}

bool SendFile(const std::string& path, uint8_t* buffer, bool use1k, bool ymodem, bool flush_first) {
  const TransferUnderway underway;  // an end meanwhile cancels the receiver
  using platform::dos::File;
  const bool end_of_batch = ymodem && path.empty();
  File file;
  if (!end_of_batch) {
    if (NotAFile(path) || file.Open(path, platform::dos::OpenMode::kRead) != platform::dos::kOk) {
      GiveUpOnStatus(Cut("Cannot open " + path, kStatusText), 2);
      return false;
    }
  }
  serial::ShowStatus("XYMODEM send: waiting for receiver ", 1);

  const int length = use1k ? kLongBlock : kShortBlock;
  int64_t size = 0;
  int64_t modified = -1;
  uint32_t mode = 0;
  int64_t blocks = 0;
  std::string suffix;
  if (!end_of_batch) {
    size = file.Size();
    if (size < 0) platform::dos::IoError(platform::dos::kGeneralFailure, "size", path);
    if (!file.Stamp(modified, mode)) modified = -1;
    blocks = (size + length - 1) / length;
    if (blocks == 0 && !ymodem) blocks = 1;
    const std::string count =
        Cut(std::to_string(blocks) + (use1k ? " 1K packets" : " 128-byte packets"), kStatusText);
    serial::ShowStatus(count, 1);
    suffix = Cut(" of " + count, kStatusText);
  }

  bool crc = true;
  if (!WaitForReceiver(crc, flush_first)) return false;

  // Block i as it goes on the wire, and how its read went: blocks i and
  // i + 1 are held at once, one going, the next read ahead.
  struct Framed {
    std::array<uint8_t, kMaxBlockBytes> frame;
    int64_t block = -1;  // the block it holds
    int size = 0;
    int error = platform::dos::kOk;
    bool short_read = false;
  };
  std::array<Framed, 2> framed;
  auto frame_block = [&](int64_t n) {
    Framed& f = framed[static_cast<std::size_t>(n & 1)];
    int block_length = length;
    f.block = n;
    f.error = platform::dos::kOk;
    f.short_read = false;
    if (n == 0) {
      block_length = kShortBlock;
      if (end_of_batch) {
        BuildEndOfBatchBlock(buffer);
      } else {
        BuildHeaderBlock(HeaderName(path), size, modified, mode, buffer);
      }
    } else {
      const int64_t before = (n - 1) * length;
      const std::size_t count = static_cast<std::size_t>(std::min<int64_t>(length, size - before));
      std::size_t got = 0;
      f.error = file.Read(buffer, count, got);
      f.short_read = got < count;
      if (count < static_cast<std::size_t>(length)) {
        std::memset(buffer + count, kPad, static_cast<std::size_t>(length) - count);
      }
    }
    f.size = FrameBlock(static_cast<uint32_t>(n), block_length, buffer, crc, f.frame.data());
  };

  const int64_t first = ymodem ? 0 : 1;
  int64_t i = first;
  const std::function<void()> frame_next = [&i, &frame_block] { frame_block(i + 1); };
  const std::function<void()> nothing_ahead;
  serial::FileProgress progress;  // the box under the notice row, while the file moves
  for (; i <= blocks; ++i) {
    progress.Moved(path, i <= 1 ? 0 : std::min<int64_t>(size, (i - 1) * length), size);
    serial::ShowProgress("Packet " + std::to_string(i) + suffix, 1);
    const Framed& f = framed[static_cast<std::size_t>(i & 1)];
    if (f.block != i) frame_block(i);  // not read ahead
    if (f.error != platform::dos::kOk) platform::dos::IoError(f.error, "read", path);
    if (f.short_read) {
      GiveUpOnStatus("Unexpected EOF on disk read", 1);
      return false;
    }
    const bool first_of_phase = i == first || i == 1;
    const bool silence_ends = end_of_batch;
    const bool ahead = i >= 1 && i < blocks;
    if (!SendFrame(f.frame.data(), f.size, first_of_phase, silence_ends, ahead ? frame_next : nothing_ahead)) {
      return false;
    }
    if (i == 0 && !end_of_batch) {
      // The receiver sends its next request right behind the ACK: no flush.
      if (!WaitForReceiver(crc, false)) return false;
    }
  }

  if (end_of_batch) {
    serial::ShowStatus("Batch transfer completed", 1);
    return true;
  }
  const int err = file.Close();
  if (err != platform::dos::kOk) platform::dos::IoError(err, "close", path);
  if (!SendEot()) return false;
  serial::ShowStatus("Transfer completed", 1);
  return true;
}

}  // namespace xymodem
