// YMODEM block 0: what this system writes, what it reads, and which
// received names it accepts.
#include <gtest/gtest.h>

#include <string>

#include "xymodem/header_block.h"

namespace xymodem {
namespace {

std::string Built(const std::string& name, int64_t size, int64_t modified = -1, uint32_t mode = 0) {
  uint8_t data[128];
  BuildHeaderBlock(name, size, modified, mode, data);
  return std::string(reinterpret_cast<char*>(data), 128);
}

TEST(HeaderBlock, NameZeroSizeZeros) {
  EXPECT_EQ(HeaderName("/work/DATA.TXT"), "DATA.TXT");
  EXPECT_EQ(HeaderName("C:\\WORK\\DATA.TXT"), "DATA.TXT");
  EXPECT_EQ(HeaderName("README"), "README");  // no trailing dot added
  // The 0 is added as a char of its own: written inside one literal, "\01500" would start with an
  // octal escape.
  std::string want = std::string("DATA.TXT") + '\0' + "1500";
  want.resize(128, '\0');
  EXPECT_EQ(Built("DATA.TXT", 1500), want);
}

TEST(HeaderBlock, LongNameWholeWhileItFits) {
  const std::string long_name = "a file name that is much longer than twenty characters.txt";
  const std::string b = Built(long_name, 7);
  EXPECT_EQ(b.substr(0, long_name.size()), long_name);
  // The split literal keeps "\0" and "7" apart, as "\07" would be one character; the length 3
  // keeps both 0 bytes.
  EXPECT_EQ(b.substr(long_name.size(), 3), std::string("\0" "7\0", 3));

  // A name too long for the block is cut so that its size still fits with a
  // closing 0.
  const std::string huge(200, 'n');
  const std::string h = Built(huge, 123456);
  const HeaderInfo info = ParseHeaderBlock(reinterpret_cast<const uint8_t*>(h.data()), 128);
  // Six digits of size and two 0 bytes leave 120 of the 128 bytes for the name.
  EXPECT_EQ(info.name, std::string(128 - 2 - 6, 'n'));
  EXPECT_EQ(info.size, 123456);
}

TEST(HeaderBlock, EndOfBatchIsAllZeros) {
  uint8_t data[128];
  // Filled with a nonzero value first, so a byte the builder fails to clear shows up.
  for (uint8_t& b : data) b = 0x55;
  BuildEndOfBatchBlock(data);
  for (uint8_t b : data) ASSERT_EQ(b, 0);
}

TEST(HeaderBlock, TimeAndModeFollowTheSizeWhenTheyFit) {
  std::string want = std::string("DATA.TXT") + '\0' + "1500 7346545000 100644";
  want.resize(128, '\0');
  EXPECT_EQ(Built("DATA.TXT", 1500, 1000000000, 0100644), want);
  // No time (or the standard's unknown, 0): neither field.
  EXPECT_EQ(Built("DATA.TXT", 1500, 0, 0100644), Built("DATA.TXT", 1500));
  // A name that leaves no room for them: the name stays as long as before,
  // the time and mode go.
  const std::string name(110, 'n');
  const std::string b = Built(name, 1500, 1000000000, 0100644);
  EXPECT_EQ(b, Built(name, 1500));
  EXPECT_EQ(ParseHeaderBlock(reinterpret_cast<const uint8_t*>(b.data()), 128).name, name);
}

TEST(HeaderBlock, Parse) {
  struct Case {
    std::string block;
    bool end;
    std::string name;
    int64_t size, modified, mode;
  } cases[] = {
      {std::string("x.bin\0" "1500 14357521070 100644 0 1 1500", 38), false, "x.bin", 1500, 014357521070,
       0100644},
      {std::string("x.bin\0" "0", 7), false, "x.bin", 0, -1, -1},
      {std::string("x.bin\0", 6), false, "x.bin", -1, -1, -1},         // no size
      {std::string("x.bin\0  42", 10), false, "x.bin", 42, -1, -1},    // spaces before it
      {std::string("x.bin\0-5", 8), false, "x.bin", -1, -1, -1},       // not digits
      {std::string("x.bin\0" "10 0 644", 14), false, "x.bin", 10, -1, 0644},  // time unknown
      {std::string("x.bin\0" "10  1750   644", 20), false, "x.bin", 10, 01750, 0644},
      {std::string("x.bin\0" "10 1750", 13), false, "x.bin", 10, 01750, -1},  // no mode
      {std::string("x.bin\0" "10 89 644", 15), false, "x.bin", 10, -1, -1},   // not octal
      {std::string("x.bin\0" "10,1750", 13), false, "x.bin", 10, -1, -1},     // no blank
      {std::string("x.bin\0" "10 7777777777777777777777", 31), false, "x.bin", 10, -1, -1},  // too large
      {std::string("\0garbage", 8), true, "", -1, -1, -1},
  };
  for (const Case& c : cases) {
    std::string block = c.block;
    block.resize(128, '\0');
    SCOPED_TRACE(block.substr(6, 30));
    const HeaderInfo info = ParseHeaderBlock(reinterpret_cast<const uint8_t*>(block.data()), 128);
    EXPECT_EQ(info.end_of_batch, c.end);
    EXPECT_EQ(info.name, c.name);
    EXPECT_EQ(info.size, c.size);
    EXPECT_EQ(info.modified, c.modified);
    EXPECT_EQ(info.mode, c.mode);
  }
  // A name that fills a whole 1024-byte block has no 0 byte and no size.
  const std::string full(1024, 'z');
  const HeaderInfo info = ParseHeaderBlock(reinterpret_cast<const uint8_t*>(full.data()), 1024);
  EXPECT_EQ(info.name.size(), 1024u);
  EXPECT_EQ(info.size, -1);
}

TEST(HeaderBlock, ReceivedNamesStayInTheCurrentDirectory) {
  struct Case {
    std::string received;
    bool ok;
    std::string local;
  } cases[] = {
      {"plain.txt", true, "plain.txt"},
      {"../x", true, "x"},
      {"/etc/passwd", true, "passwd"},
      {"..\\..\\boot.ini", true, "boot.ini"},
      {"dir/sub\\name", true, "name"},
      {".hidden", true, ".hidden"},
      {"", false, ""},
      {".", false, ""},
      {"..", false, ""},
      {"a/..", false, ""},
      {"dir/", false, ""},
      {"bad\nname", false, ""},
      {"bell\a", false, ""},
      {"del\x7f", false, ""},
      {std::string(255, 'k'), true, std::string(255, 'k')},
      {std::string(256, 'k'), false, ""},
      {".QLN3c44b3.$$$", false, ""},  // the form of this program's temporaries
      {"dir/.QLN3c44b3.$$$", false, ""},
      {"QLN.$$$", true, "QLN.$$$"},
  };
  for (const Case& c : cases) {
    std::string local = "unchanged";
    EXPECT_EQ(LocalFileName(c.received, local), c.ok) << c.received;
    EXPECT_EQ(local, c.ok ? c.local : "unchanged") << c.received;
  }
}

}  // namespace
}  // namespace xymodem
