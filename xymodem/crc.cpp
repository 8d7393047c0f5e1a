// CRC-16/XMODEM table and the checksum.
#include "xymodem/crc.h"

namespace xymodem {

namespace {

constexpr std::array<uint16_t, 256> ComputeTable() {
  std::array<uint16_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint16_t c = 0;
    // The index sits in the high byte so that its top bit meets bit 15, the bit tested first. For
    // i = 1 that bit is set only in the eighth round, so entry 1 is 0x1021.
    uint16_t a = static_cast<uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      if ((c ^ a) & 0x8000) {
        c = static_cast<uint16_t>((c << 1) ^ 0x1021);
      } else {
        c = static_cast<uint16_t>(c << 1);
      }
      a = static_cast<uint16_t>(a << 1);
    }
    table[i] = c;
  }
  return table;
}

}  // namespace

std::array<uint16_t, 256> CrcTable = ComputeTable();

void BuildCrcTable() { CrcTable = ComputeTable(); }

uint16_t Crc16(const uint8_t* data, std::size_t n) {
  uint16_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) crc = CrcUpdate(crc, data[i]);
  return crc;
}

uint8_t Checksum(const uint8_t* data, std::size_t n) {
  // Should the unsigned sum wrap, its low byte stays right, since 256 divides the wrap.
  unsigned sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += data[i];
  return static_cast<uint8_t>(sum);
}

}  // namespace xymodem
