// The file receiver: one file from the peer, by XMODEM into the file the
// caller names, or by YMODEM, where block 0 brings the name and size and an
// empty block 0 ends the batch. Progress and outcome go to the status line
// and message windows; the caller only sees the result.
#pragma once

#include <cstdint>
#include <string>

namespace xymodem {

// Receives one file using `buffer` (1024 bytes, the caller's). `crc` is the
// starting check mode (it may fall back to checksum during this call's
// start handshake). XMODEM: `name` is the file to create when the first
// block comes (an existing one is emptied then); every block byte is kept;
// an EOT in place of the first block makes an empty file, unless a file of
// that name exists: it is kept and the result is false. YMODEM: `name` receives the
// sender's file name (its last path component only; unsafe names are
// refused), the file gets exactly the size block 0 gives when it gives one,
// and `name` stays unchanged when the empty block 0 ends the batch.
// Returns true when a file was received completely or the batch ended; on
// any failure the peer is sent CAN twice and the partial file stays closed.
bool ReceiveFiles(std::string& name, uint8_t* buffer, bool crc, bool ymodem);

}  // namespace xymodem
