// YMODEM block 0, built and read.
#include "xymodem/header_block.h"

#include <cstring>
#include <limits>

#include "platform/dos/temporary_file.h"
#include "xymodem/wire.h"

namespace xymodem {

namespace {

std::string LastComponent(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string HeaderName(const std::string& path) { return LastComponent(path); }

void BuildHeaderBlock(const std::string& name, int64_t size, uint8_t* data) {
  std::memset(data, 0, kShortBlock);
  const std::string digits = std::to_string(size < 0 ? 0 : size);
  // name, 0, digits, 0 must fit in the block.
  const std::size_t room = kShortBlock - 2 - digits.size();
  const std::size_t n = name.size() < room ? name.size() : room;
  std::memcpy(data, name.data(), n);
  std::memcpy(data + n + 1, digits.data(), digits.size());
}

void BuildEndOfBatchBlock(uint8_t* data) { std::memset(data, 0, kShortBlock); }

HeaderInfo ParseHeaderBlock(const uint8_t* data, int length) {
  HeaderInfo info;
  if (length <= 0 || data[0] == 0) {
    info.end_of_batch = true;
    return info;
  }
  int i = 0;
  while (i < length && data[i] != 0) ++i;
  info.name.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(i));
  ++i;  // the 0 byte after the name
  while (i < length && data[i] == ' ') ++i;
  if (i < length && data[i] >= '0' && data[i] <= '9') {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 10 - 10;
    int64_t size = 0;
    for (; i < length && data[i] >= '0' && data[i] <= '9'; ++i) {
      if (size < kMax) size = size * 10 + (data[i] - '0');
    }
    info.size = size;
  }
  return info;
}

bool LocalFileName(const std::string& received, std::string& local) {
  const std::string name = LastComponent(received);
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxReceivedName) return false;
  if (platform::dos::IsTemporaryName(name)) return false;  // would be hidden, and taken for a leftover
  for (unsigned char c : name) {
    if (c < 32 || c == 127) return false;
  }
  local = name;
  return true;
}

}  // namespace xymodem
