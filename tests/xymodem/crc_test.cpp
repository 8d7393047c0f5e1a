// The block checks and the wire layout of one block.
#include <gtest/gtest.h>

#include <string>

#include "xymodem/crc.h"
#include "xymodem/packet.h"
#include "xymodem/wire.h"

namespace xymodem {
namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(Crc, KnownValues) {
  // Built here so that this test does not depend on another one having run first.
  BuildCrcTable();
  EXPECT_EQ(Crc16(nullptr, 0), 0);
  EXPECT_EQ(Crc16(Bytes("123456789"), 9), 0x31C3);
  // The sum is 0x61 + 0x62 + 0x63 = 0x126, and only its low byte is kept.
  EXPECT_EQ(Checksum(Bytes("abc"), 3), 0x26);
  EXPECT_EQ(Checksum(nullptr, 0), 0);
}

TEST(Crc, TableMatchesBitwiseDefinition) {
  BuildCrcTable();
  // CRC-16/XMODEM computed bit by bit, for every single byte after a
  // running value, to catch a wrong table entry or index.
  auto bitwise = [](uint16_t crc, uint8_t b) {
    // The byte enters at the high end because the loop shifts bits out from the top.
    crc ^= static_cast<uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    return crc;
  };
  // After 0 the result depends on the new byte alone; the other starts also bring in the running
  // value.
  for (int start : {0x0000, 0x1234, 0xFFFF}) {
    for (int b = 0; b < 256; ++b) {
      // ASSERT stops at the first mismatch instead of reporting up to 768 of them.
      ASSERT_EQ(CrcUpdate(static_cast<uint16_t>(start), static_cast<uint8_t>(b)),
                bitwise(static_cast<uint16_t>(start), static_cast<uint8_t>(b)))
          << "start " << start << " byte " << b;
    }
  }
}

TEST(Frame, LayoutAndNumberWrap) {
  std::string data(128, '\0');
  data.replace(0, 9, "123456789");
  uint8_t frame[kMaxBlockBytes];
  struct Case {
    // The number is the block modulo 256 and the complement is 255 minus it: 70000 = 273 * 256 +
    // 112, and 255 - 112 = 143.
    uint32_t block;
    uint8_t number, complement;
  } cases[] = {{1, 1, 254}, {255, 255, 0}, {256, 0, 255}, {257, 1, 254}, {70000, 112, 143}};
  for (const Case& c : cases) {
    const int n = FrameBlock(c.block, 128, Bytes(data), true, frame);
    ASSERT_EQ(n, 3 + 128 + 2);
    EXPECT_EQ(frame[0], kSoh);
    EXPECT_EQ(frame[1], c.number) << c.block;
    EXPECT_EQ(frame[2], c.complement) << c.block;
    // The CRC covers the data only, so it is the same for each block number.
    const uint16_t crc = Crc16(Bytes(data), 128);
    EXPECT_EQ(frame[131], crc >> 8);  // high byte first
    EXPECT_EQ(frame[132], crc & 0xFF);
  }
  const std::string big(1024, 'x');
  const int n = FrameBlock(3, 1024, Bytes(big), false, frame);
  ASSERT_EQ(n, 3 + 1024 + 1);
  EXPECT_EQ(frame[0], kStx);
  EXPECT_EQ(frame[1027], Checksum(Bytes(big), 1024));
}

}  // namespace
}  // namespace xymodem
