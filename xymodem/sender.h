// The file sender: one local file to the peer by XMODEM (checksum or CRC,
// 128- or 1024-byte blocks) or YMODEM (block 0 with name and size first),
// or the empty block 0 that ends a YMODEM batch. Progress and outcome go to
// the status line and message windows; the caller only sees the result.
#pragma once

#include <cstdint>
#include <string>

namespace xymodem {

// Sends the file at `path` (at most 80 characters) using `buffer` (1024
// bytes, the caller's) for block data. `use1k` selects 1024-byte blocks;
// checksum or CRC is what the receiver asks for. With `ymodem` true, block
// 0 carries the file's name, size, time and mode; with `ymodem` true and
// `path` empty, the end-of-batch block is sent instead. Returns true when
// the file (or the end of the batch) was sent and acknowledged. The file is
// opened for reading only. On any failure the peer is sent CAN twice (but
// for a peer that cancelled, or went on to its next command line).
//
// A file goes in as many blocks as its data needs (an empty one in XMODEM
// as one block of padding, in YMODEM as none: block 0 gives its size 0);
// the last one is filled with 0x1A. Block
// 0 carries the last component of the path, whole as long as it fits with
// the size, then the modification time and mode; the end-of-batch block is
// 128 zeros, and it is done when acknowledged or, its receiver having ended,
// when nothing at all answers it within 10 s. There is no limit on the
// number of blocks. Progress: "Packet 3 of 24 128-byte packets".
bool SendFile(const std::string& path, uint8_t* buffer, bool use1k, bool ymodem);

// The same, for the later files of a batch and for its end: with
// `flush_first` false the receiver's request that came right after the
// previous file's end is kept rather than dropped.
bool SendFile(const std::string& path, uint8_t* buffer, bool use1k, bool ymodem, bool flush_first);

}  // namespace xymodem
