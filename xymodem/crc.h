// The two block checks of the wire protocol: CRC-16 in the XMODEM variant
// (polynomial 0x1021, initial value 0, most significant bit first, no final
// inversion; "123456789" gives 0x31C3), computed with a 256-entry table, and
// the 8-bit sum of the data bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace xymodem {

// The program-wide table behind CrcUpdate. It already holds its values when
// the program starts; BuildCrcTable computes them again (start-up calls it),
// so a caller that runs before start-up still gets correct checks.
extern std::array<uint16_t, 256> CrcTable;

// Fills CrcTable: entry i starts with c = 0 and a = i << 8, then eight
// times: c = (c << 1) ^ 0x1021 when (c ^ a) has bit 15 set, else c << 1;
// a <<= 1 (all 16-bit).
void BuildCrcTable();

// One byte into the running CRC: CrcTable[(crc >> 8) ^ byte] ^ (crc << 8).
inline uint16_t CrcUpdate(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>(CrcTable[((crc >> 8) ^ byte) & 0xFF] ^ (crc << 8));
}

// The CRC of n bytes, from 0.
uint16_t Crc16(const uint8_t* data, std::size_t n);
// The sum of n bytes modulo 256.
uint8_t Checksum(const uint8_t* data, std::size_t n);

}  // namespace xymodem
