// YMODEM block 0, built and read.
#include "xymodem/header_block.h"

#include <cstdio>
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

void BuildHeaderBlock(const std::string& name, int64_t size, int64_t modified, uint32_t mode,
                      uint8_t* data) {
  std::memset(data, 0, kShortBlock);
  std::string digits = std::to_string(size < 0 ? 0 : size);
  // name, 0, digits, 0 must fit in the block.
  const std::size_t room = kShortBlock - 2 - digits.size();
  const std::size_t n = name.size() < room ? name.size() : room;
  if (modified > 0) {
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, " %llo %o", static_cast<unsigned long long>(modified), mode);
    if (n + 2 + digits.size() + std::strlen(stamp) <= kShortBlock) digits += stamp;
  }
  std::memcpy(data, name.data(), n);
  std::memcpy(data + n + 1, digits.data(), digits.size());
}

void BuildEndOfBatchBlock(uint8_t* data) { std::memset(data, 0, kShortBlock); }

namespace {

// An octal field after one or more blanks, from data[i]; -1 when there is
// none, or it is too large for a time or a mode. `i` moves past it.
int64_t OctalField(const uint8_t* data, int length, int& i) {
  if (i >= length || data[i] != ' ') return -1;
  while (i < length && data[i] == ' ') ++i;
  if (i >= length || data[i] < '0' || data[i] > '7') return -1;
  constexpr int64_t kMax = int64_t{1} << 48;  // far beyond any time or mode
  int64_t value = 0;
  for (; i < length && data[i] >= '0' && data[i] <= '7'; ++i) {
    if (value < kMax) value = value * 8 + (data[i] - '0');
  }
  return value < kMax ? value : -1;
}

}  // namespace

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
    const int64_t modified = OctalField(data, length, i);
    if (modified > 0) info.modified = modified;
    if (modified >= 0) info.mode = OctalField(data, length, i);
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
