// The remote browser as a terminal of 80 x 24 shows it (the headless face
// pretending that size): a listing longer than the list, with the highlight
// on its last entry, and a Get whose notice and progress box show over the
// list while the file comes in (by XMODEM: no size, so no bar). The status line is the last row and the
// row folded away carries nothing to read (tests/support/folded_screen.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filemgr/browser.h"
#include "filemgr/dir_list.h"
#include "platform/screen/screen.h"
#include "serial/transfer_progress.h"
#include "tests/filemgr/browser/fixture.h"
#include "tests/support/folded_screen.h"

namespace browser_test {
namespace {

using testsupport::ExpectNothingFoldedAway;

class SmallTerminalBrowser : public BrowserFixture {
 protected:
  void SetUp() override {
    BrowserFixture::SetUp();
    screen::SetHeadlessSize(80, 24);
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back(FileLine("F" + std::to_string(i) + ".TXT", 30000));
    PlaceListing(ListingText(lines));
    for (int i = 0; i < 40; ++i) peer->files["F" + std::to_string(i) + ".TXT"] = std::string(30000, 'f');
  }
  void Browse() { filemgr::BrowseRemoteList(app::FileSpec, is_dir, aborted); }
  static int DrawnRowWith(const std::string& text) {
    for (int row = 1; row <= 24; ++row) {
      if (screen::DrawnRowText(row).find(text) != std::string::npos) return row;
    }
    return 0;
  }
  bool is_dir = false;
  bool aborted = false;
};

TEST_F(SmallTerminalBrowser, TheHighlightOnTheLastEntryOfALongListIsInView) {
  AtList({tk::kKeyEnd});
  AtListDo([] {
    ExpectNothingFoldedAway("the remote browser at its last entry");
    const int row = DrawnRowWith("F39      TXT");
    ASSERT_GT(row, 0) << "the last entry is shown";
    EXPECT_EQ(screen::DrawnRowText(row)[1], '\x1A') << "and it is the highlighted one";
    EXPECT_EQ(static_cast<uint8_t>(screen::DrawnRowText(row + 1)[0]), 0xC8) << "the list's bottom edge below it";
    EXPECT_NE(DrawnRowWith("AltR  = Reverse Sort"), 0);
    EXPECT_NE(DrawnRowWith("Volume in drive"), 0);
    Feed({tk::kKeyEnter});
  });
  Browse();
  EXPECT_EQ(app::FileSpec, "F39.TXT");
}

TEST_F(SmallTerminalBrowser, AGetShowsItsNoticeAndProgressBoxOverTheList) {
  int seen = 0;
  AtList({tk::kKeyEnd, tk::kKeyAltG});
  At(" Are you sure you want to GET this? ", {tk::kKeyEnter});
  screen::OnRefresh([&seen] {
    if (screen::DrawnRowText(serial::kProgressTop + 1).find(" bytes") == std::string::npos) return;
    if (seen++ > 0) return;
    ExpectNothingFoldedAway("a Get's notice and progress box");
    EXPECT_EQ(DrawnRowWith("Getting F39.TXT"), 17);
    EXPECT_EQ(DrawnRowWith("\xCD F39.TXT \xCD"), serial::kProgressTop);
    EXPECT_EQ(DrawnRowWith("%"), 0) << "XMODEM gives no size: no bar";
  });
  AtList({tk::kKeyEsc});
  Browse();
  screen::OnRefresh(nullptr);
  EXPECT_GT(seen, 0) << "the progress box was drawn";
  EXPECT_TRUE(ReadFile(here / "F39.TXT").substr(0, 30000) == std::string(30000, 'f'));
}

}  // namespace
}  // namespace browser_test
