// YMODEM block 0: the 128-byte header that carries a file's name and size
// ahead of its data, and the empty block 0 that ends a batch.
//
// As this system writes it: the name (the last component of the path, whole,
// cut only where it would not fit with its size), one 0 byte, the size in
// decimal digits, and 0 bytes up to byte 127. The end-of-batch block is 128
// zeros. As it reads one: the name is the bytes up to the first 0 byte, the
// size the decimal digits that follow (spaces before them are skipped; no
// digits means no size). Any later fields (date, mode) are ignored.
#pragma once

#include <cstdint>
#include <string>

namespace xymodem {

// The name a file goes under in block 0: the last component of `path`
// ('/' or '\' separates), whole.
std::string HeaderName(const std::string& path);

// Writes block 0 for `name` and `size` into data[0..127]. The name is cut
// only so that it, its 0 byte, the size digits and a closing 0 fit in 128
// bytes.
void BuildHeaderBlock(const std::string& name, int64_t size, uint8_t* data);
// Writes the end-of-batch block (128 zeros) into data[0..127].
void BuildEndOfBatchBlock(uint8_t* data);

struct HeaderInfo {
  bool end_of_batch = false;  // the first byte is 0
  std::string name;           // as sent, up to its 0 byte
  int64_t size = -1;          // -1 when block 0 gives no size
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
