// The progress box of a file being moved, against the scripted peer on the
// fake clock: what the terminal is shown while a file is sent (bytes, rate,
// bar, time left) and received by XMODEM (no size: no bar) and YMODEM (the
// size from block 0), the box gone and its cells given back at the end,
// and the texts it is made of.
#include "serial/transfer_progress.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "tests/xymodem/scripted_peer.h"
#include "ui/toolkit/windows.h"
#include "xymodem/receiver.h"
#include "xymodem/sender.h"
#include "xymodem/wire.h"

namespace xytest {
namespace {

namespace screen = platform::screen;
using namespace xymodem;

// The box's rows (20-23) as the terminal got them at each draw.
class ProgressTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    screen::OnRefresh([this] {
      std::vector<std::string> rows;
      for (int row = serial::kProgressTop; row <= serial::kProgressTop + 3; ++row) {
        rows.push_back(screen::DrawnRowText(row));
      }
      if (drawn.empty() || drawn.back() != rows) drawn.push_back(rows);
    });
  }
  void TearDown() override {
    screen::OnRefresh(nullptr);
    EngineTest::TearDown();
  }
  // The figures as drawn: the inside of the box's second row, trimmed.
  static std::string Figures(const std::vector<std::string>& rows) {
    std::string inside = rows[1].substr(serial::kProgressLeft, serial::kProgressRight - serial::kProgressLeft - 1);
    const std::size_t a = inside.find_first_not_of(' ');
    return a == std::string::npos ? "" : inside.substr(a, inside.find_last_not_of(' ') - a + 1);
  }
  // The draws whose figures match `pattern` whole.
  int Matching(const std::string& pattern) const {
    int n = 0;
    for (const auto& rows : drawn) n += std::regex_match(Figures(rows), std::regex(pattern)) ? 1 : 0;
    return n;
  }
  void ExpectBoxGone() {
    EXPECT_EQ(ui::toolkit::OpenWindowCount(), 0);
    for (int row = serial::kProgressTop; row <= serial::kProgressTop + 3; ++row) {
      EXPECT_EQ(screen::RowText(row), std::string(80, ' ')) << row;
    }
  }
  std::vector<std::vector<std::string>> drawn;
  uint8_t* buffer = TransferBuffer.data();
};

TEST_F(ProgressTest, ASendShowsBytesRateBarAndTimeLeft) {
  WriteFile("GAME.LIB", Pattern(100 * 1024));
  ReceiverPeer peer(pc, clock);
  peer.on_block = [](const ReceiverPeer::Block&, int) { return ReceiverPeer::Answer{"\x06", 10}; };
  peer.Prompt(true);
  ASSERT_TRUE(SendFile("GAME.LIB", buffer, true, false));
  ASSERT_GE(drawn.size(), 10u) << "a second of blocks, a draw every 50 ms";
  bool titled = false;
  for (const auto& rows : drawn) titled = titled || rows[0].find(" GAME.LIB ") != std::string::npos;
  EXPECT_TRUE(titled);
  // 1024 bytes every 10 ms or so: near 100 kB/s, about a second in all.
  EXPECT_GE(Matching(R"([0-9,]+ of 102,400 bytes   (9\d|10\d) kB/s   0:0[01] left)"), 5);
  EXPECT_EQ(Matching(R"(0 of 102,400 bytes)"), 1) << "before the rate is known";
  int bars = 0;
  for (const auto& rows : drawn) {
    std::smatch m;
    if (!std::regex_search(rows[2], m, std::regex(R"((\xDB*)(\xB0*) +(\d+)%)"))) continue;
    ++bars;
    const double cells = static_cast<double>(m[1].length() + m[2].length());
    EXPECT_EQ(cells, 54) << rows[2];
    EXPECT_NEAR(static_cast<double>(m[1].length()) / cells, std::stoi(m[3]) / 100.0, 1.0 / cells) << rows[2];
  }
  EXPECT_GE(bars, 10);
  ExpectBoxGone();
}

TEST_F(ProgressTest, AnXmodemReceiveHasNoSizeAndSoNoBar) {
  SenderPeer peer(pc, clock);
  peer.delay_ms = 10;
  peer.Load(SenderPeer::Xmodem(Pattern(64 * 1024), 1024, true));
  std::string name = "IN.BIN";
  ASSERT_TRUE(ReceiveFiles(name, buffer, true, false));
  EXPECT_GE(Matching(R"([0-9,]+ bytes   \d+ kB/s)"), 3);
  EXPECT_EQ(Matching(".*(of|left).*"), 0);
  for (const auto& rows : drawn) {
    if (rows[1].find("bytes") == std::string::npos) continue;
    EXPECT_EQ(static_cast<uint8_t>(rows[2][8]), 0xD4) << "the box ends under its figures: " << rows[2];
  }
  ExpectBoxGone();
}

TEST_F(ProgressTest, AYmodemReceiveTakesTheSizeFromBlockZero) {
  const std::string data = Pattern(200000);
  SenderPeer peer(pc, clock);
  peer.delay_ms = 10;
  peer.Load(SenderPeer::Ymodem("NOTES.TXT", "200000", data, 1024, true));
  std::string name;
  ASSERT_TRUE(ReceiveFiles(name, buffer, true, true));
  EXPECT_GE(Matching(R"([0-9,]+ of 200,000 bytes   \d+ kB/s   0:0\d left)"), 3);
  bool titled = false;
  for (const auto& rows : drawn) titled = titled || rows[0].find(" NOTES.TXT ") != std::string::npos;
  EXPECT_TRUE(titled);
  ExpectBoxGone();
}

TEST(ProgressTexts, FiguresAndBar) {
  struct Case {
    int64_t moved, size, since, ms;
    std::string want;
  };
  const Case cases[] = {
      {0, 102400, 0, 0, "0 of 102,400 bytes"},
      {51200, 102400, 51200, 400, "51,200 of 102,400 bytes"},  // too soon for a rate
      {51200, 102400, 51200, 50000, "51,200 of 102,400 bytes   1.02 kB/s   0:50 left"},
      {102400, 102400, 101376, 100, "102,400 of 102,400 bytes"},
      {1048576, -1, 1048576, 1000, "1,048,576 bytes   1.05 MB/s"},
      {5000, 4000000, 5000, 5000, "5,000 of 4,000,000 bytes   1.00 kB/s   1:06:35 left"},
      {960, 4000000, 960, 1000, "960 of 4,000,000 bytes   960 B/s   1:09:26 left"},
      {12, 0, 0, 2000, "12 of 0 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(serial::ProgressFigures(c.moved, c.size, c.since, c.ms), c.want);

  EXPECT_EQ(serial::RateText(937), "937 B/s");
  EXPECT_EQ(serial::RateText(11520), "11.5 kB/s");
  EXPECT_EQ(serial::RateText(115200), "115 kB/s");
  EXPECT_EQ(serial::RateText(999.7), "1.00 kB/s");
  EXPECT_EQ(serial::DurationText(59), "0:59");
  EXPECT_EQ(serial::DurationText(3600), "1:00:00");
  EXPECT_EQ(serial::GroupedCount(1234567), "1,234,567");
  EXPECT_EQ(serial::GroupedCount(999), "999");

  const std::string half = serial::ProgressBar(50, 100, 10);
  EXPECT_EQ(half, std::string(5, '\xDB') + std::string(5, '\xB0') + "   50%");
  EXPECT_EQ(serial::ProgressBar(0, 0, 4), std::string(4, '\xDB') + "  100%") << "an empty file is whole";
  EXPECT_EQ(serial::ProgressBar(10, -1, 4), "");
}

}  // namespace
}  // namespace xytest
