// YMODEM block 0: the 128-byte header that carries a file's name and size
// ahead of its data, and the empty block 0 that ends a batch.
//
// As this system writes it, as the YMODEM standard has it: the name (the
// last component of the path, whole, cut only where it would not fit with
// its size), one 0 byte, the size in decimal digits, then a blank, the
// modification time in octal (seconds since 1970, UTC), a blank and the
// file's mode in octal (its type and permission bits, as a Unix peer gives
// them: a receiver such as rb keeps the name's case and the permissions only
// when a mode is there), and 0 bytes up to byte 127. Time and mode are left
// out when they would not fit. The end-of-batch block is 128 zeros.
//
// As it reads one: the name is the bytes up to the first 0 byte, the size
// the decimal digits that follow (spaces before them are skipped; no digits
// means no size); then, each after one or more blanks, the modification time
// and the mode in octal. A field that is missing, not octal, too large, or
// a time of 0 (the standard's "unknown") is not given. What follows the mode
// (lrzsz adds a serial number and the files and bytes left) is ignored.
#pragma once

#include <cstdint>
#include <string>

namespace xymodem {

// The name a file goes under in block 0: the last component of `path`
// ('/' or '\' separates), whole.
std::string HeaderName(const std::string& path);

// Writes block 0 for `name` and `size` into data[0..127], with `modified`
// (seconds since 1970) and `mode` when `modified` is above 0. The name is
// cut only so that it, its 0 byte, the size digits and a closing 0 fit in
// 128 bytes.
void BuildHeaderBlock(const std::string& name, int64_t size, int64_t modified, uint32_t mode,
                      uint8_t* data);
// Writes the end-of-batch block (128 zeros) into data[0..127].
void BuildEndOfBatchBlock(uint8_t* data);

struct HeaderInfo {
  bool end_of_batch = false;  // the first byte is 0
  std::string name;           // as sent, up to its 0 byte
  int64_t size = -1;          // -1 when block 0 gives no size
  int64_t modified = -1;      // seconds since 1970; -1 when not given
  int64_t mode = -1;          // the sender's mode bits; -1 when not given
};
// Reads block 0 of `length` bytes.
HeaderInfo ParseHeaderBlock(const uint8_t* data, int length);

// The longest name a received file may have (a Linux file name).
constexpr std::size_t kMaxReceivedName = 255;

// Turns a name received in block 0 into the name of a file in the current
// directory: only its last component (after the last '/' or '\') is kept.
// False when that is empty, ".", "..", longer than kMaxReceivedName, holds
// a control character (0..31 or 127) or has the form of this program's
// temporaries (".QLN3c44b3.$$$"); `local` is then left unchanged. The one
// rule for every name from the peer: YMODEM headers and "X R" lines alike.
bool LocalFileName(const std::string& received, std::string& local);

}  // namespace xymodem
