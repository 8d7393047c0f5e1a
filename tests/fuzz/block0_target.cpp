// YMODEM block 0 as the receiver reads it, of either length, and the name
// it brings made into a local file name; and block 0 as this system writes
// it (name, size, modification time, mode), read back.
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/sandbox.h"
#include "xymodem/header_block.h"

namespace fuzz {

namespace {

void CheckLocalName(const std::string& received) {
  const std::string before = "(unchanged)";
  std::string local = before;
  if (!xymodem::LocalFileName(received, local)) {
    if (local != before) Finding("a refused name changed the local name");
    return;
  }
  if (local.empty() || local == "." || local == ".." || local.size() > xymodem::kMaxReceivedName) {
    Finding("local name '" + local + "'");
  }
  for (char c : local) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 32 || u == 127) Finding("local name holds byte " + std::to_string(u));
  }
  if (received.size() < local.size() || received.compare(received.size() - local.size(), local.size(), local) != 0) {
    Finding("local name is not the received name's last part");
  }
}

}  // namespace

void FuzzBlock0(const uint8_t* data, std::size_t size) {
  for (int length : {128, 1024}) {
    std::vector<uint8_t> block(static_cast<std::size_t>(length), 0);
    std::memcpy(block.data(), data, size < block.size() ? size : block.size());
    const xymodem::HeaderInfo h = xymodem::ParseHeaderBlock(block.data(), length);
    if (h.end_of_batch != (block[0] == 0)) Finding("end of batch misread");
    if (h.end_of_batch) continue;
    const std::string name(reinterpret_cast<const char*>(block.data()),
                           strnlen(reinterpret_cast<const char*>(block.data()), block.size()));
    if (h.name != name) Finding("name misread");
    if (h.size < -1) Finding("size " + std::to_string(h.size));
    if (h.modified == 0 || h.modified < -1) Finding("modification time " + std::to_string(h.modified));
    if (h.mode < -1) Finding("mode " + std::to_string(h.mode));
    if (h.size < 0 && (h.modified >= 0 || h.mode >= 0)) Finding("a time or mode without a size");
    CheckLocalName(h.name);
  }

  // Written and read back: a name of the input's first bytes (no 0 byte,
  // not empty), then a size, a time and a mode from the bytes after it.
  InputReader in(data, size);
  std::string name;
  for (uint8_t b = in.Byte(); b != 0 && name.size() < 200; b = in.Byte()) name += static_cast<char>(b);
  if (name.empty()) return;
  int64_t written_size = 0;
  for (int i = 0; i < 5; ++i) written_size = written_size << 8 | in.Byte();
  int64_t modified = 0;
  for (int i = 0; i < 5; ++i) modified = modified << 8 | in.Byte();
  modified -= 1;  // -1 (none) and 0 (unknown) too
  uint32_t mode = 0;
  for (int i = 0; i < 3; ++i) mode = mode << 8 | in.Byte();
  uint8_t out[128];
  xymodem::BuildHeaderBlock(name, written_size, modified, mode, out);
  const xymodem::HeaderInfo back = xymodem::ParseHeaderBlock(out, 128);
  if (back.end_of_batch || back.size != written_size) Finding("size " + std::to_string(written_size) + " read back as " + std::to_string(back.size));
  if (back.modified != -1 && (back.modified != modified || back.mode != mode)) Finding("time or mode read back wrong");
  if (modified <= 0 && (back.modified != -1 || back.mode != -1)) Finding("a time that was not given read back");
  if (out[127] != 0) Finding("block 0 not closed by a 0 byte");
  if (back.name.empty() || name.compare(0, back.name.size(), back.name) != 0) Finding("name read back is not the name written");
  if (name.size() + std::to_string(written_size).size() + 2 <= 128 && back.name != name) Finding("a name that fits was cut");
}

}  // namespace fuzz
