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
// start handshake). XMODEM: `name` is the file to make, under exactly that
// name (its directory part is looked up as any path); every block byte is
// kept; an EOT in place of the first block is refused (nothing is made, a
// file of that name is kept). YMODEM: `name` receives the sender's file name
// (its last path component only; unsafe names are refused), the file gets
// exactly the size block 0 gives when it gives one (and fails when fewer
// bytes came; when more than a block's worth more comes, the sender is
// stopped and the file put in place as declared, with the result false)
// and the modification time it gives, and `name` stays unchanged when the
// empty block 0 ends the batch.
// The file is written under a temporary name and put in place only when it
// is complete; only then is the sender's EOT acknowledged. Returns true
// when a file was received completely or the batch ended; on any failure
// the peer is sent CAN twice, nothing is left under the name, and a file
// that stood there is unchanged.
bool ReceiveFiles(std::string& name, uint8_t* buffer, bool crc, bool ymodem);

}  // namespace xymodem
