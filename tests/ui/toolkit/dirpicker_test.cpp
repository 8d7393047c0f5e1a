// The directory picker over a real directory tree: opening directories,
// going up, choosing a file, Esc, the listing's order and filters, the
// five-column view, and the process's current directory left alone.
#include "ui/toolkit/dirpicker.h"

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/dos/files.h"
#include "tests/ui/toolkit/widget_fixture.h"

namespace widget_test {
namespace {

using namespace ui::toolkit;

class DirPickerTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    char tmpl[] = "/tmp/quolan-picker-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // root: alpha.txt Beta.DAT gamma.txt .hidden.txt sub/ Zdir/ .hiddendir/
    // root/sub: inner.txt deeper/
    Write("alpha.txt", "12345");
    Write("Beta.DAT", "");
    Write("gamma.txt", "");
    Write(".hidden.txt", "");
    for (const char* d : {"sub", "Zdir", ".hiddendir", "sub/deeper"})
      ASSERT_EQ(mkdir((root_ + "/" + d).c_str(), 0755), 0);
    Write("sub/inner.txt", "");
    struct utimbuf t = {1614834360, 1614834360};  // 2021-03-04 05:06:00 UTC
    utime((root_ + "/alpha.txt").c_str(), &t);
    settings_.top = 4;
    settings_.rows = 8;
    settings_.colours = {11, 0, 12, 4, 15, 14, 0, 3};
    cwd_ = platform::dos::GetCurrentDir();
  }
  void TearDown() override {
    EXPECT_EQ(platform::dos::GetCurrentDir(), cwd_) << "the picker changed directory";
    platform::dos::ChangeDir(cwd_);
    std::string cmd = "rm -rf '" + root_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    WidgetTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(root_ + "/" + name) << text;
  }
  int Pick(const std::string& mask) { return DirectoryPicker(mask, path_, settings_); }

  std::string root_, cwd_, path_;
  DirPickerSettings settings_;
};

TEST_F(DirPickerTest, EnterOpensADirectoryAndChoosesAFile) {
  // "..", sub, Zdir, alpha.txt, gamma.txt: Down to sub, open it (..,
  // deeper, inner.txt), down twice to inner.txt.
  Keys({kKeyDown, kKeyEnter, kKeyDown, kKeyDown, kKeyEnter});
  EXPECT_EQ(Pick(root_ + "/*.txt"), kPickerChosen);
  EXPECT_EQ(path_, root_ + "/sub/inner.txt");
}

TEST_F(DirPickerTest, DotDotGoesUpOntoTheDirectoryLeft) {
  // Starts in sub on ".."; up to root, where "sub" is highlighted; Enter
  // opens it again; End and Enter choose its last entry.
  Keys({kKeyEnter, kKeyEnter, kKeyEnd, kKeyEnter});
  EXPECT_EQ(Pick(root_ + "/sub/*.*"), kPickerChosen);
  EXPECT_EQ(path_, root_ + "/sub/inner.txt");
}

TEST_F(DirPickerTest, EscGivesNonZeroAnEmptyPathAndTheScreenBack) {
  FillScreen('.');
  for (int leave : {static_cast<int>(kKeyEsc), static_cast<int>(kMouseRightButton)}) {
    path_ = "left over";
    Keys({kKeyDown, leave});
    EXPECT_NE(Pick(root_ + "/*.*"), kPickerChosen);
    EXPECT_EQ(path_, "");
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(Row(r), std::string(80, '.')) << "row " << r;
  }
}

TEST_F(DirPickerTest, ListingOrderFiltersAndColours) {
  clock_.Schedule(0, [&] {
    // Centred box of 64 columns inside: frame at 7 and 72, rows 4 to 14.
    EXPECT_NE(Row(5).find(root_ + "/*.txt"), std::string::npos) << Row(5);
    EXPECT_EQ(Fore(9, 5), 12) << "header text";
    const char* expected[] = {"..", "sub", "Zdir", "alpha.txt", "gamma.txt", ""};
    for (int i = 0; i < 6; ++i) {
      std::string name = Cols(6 + i, 9, 40);
      name.erase(name.find_last_not_of(' ') + 1);
      EXPECT_EQ(name, expected[i]) << "row " << 6 + i;
    }
    EXPECT_NE(Row(9).find("         5  2021-03-04 05:06"), std::string::npos) << Row(9);
    EXPECT_NE(Row(7).find("<DIR>"), std::string::npos);
    EXPECT_EQ(Back(9, 6), 3) << "the bar on the first entry";
    EXPECT_EQ(Fore(9, 7), 14) << "directory names";
    EXPECT_EQ(Back(9, 7), 4) << "the entry area";
    EXPECT_EQ(Fore(9, 9), 15) << "file names";
    EXPECT_EQ(Fore(7, 4), 11) << "the frame";
    Keys({kKeyEsc});
  });
  Pick(root_ + "/*.txt");
}

TEST_F(DirPickerTest, RelativeMasksStartInTheCurrentDirectory) {
  ASSERT_EQ(platform::dos::ChangeDir(root_), platform::dos::kOk);
  struct Case {
    const char* mask;
    std::initializer_list<int> keys;
    std::string expected;
  } cases[] = {
      {"*.dat", {kKeyEnd, kKeyEnter}, "/Beta.DAT"},
      {"", {kKeyEnd, kKeyEnter}, "/gamma.txt"},                    // "*.*"
      {"sub", {kKeyEnd, kKeyEnter}, "/sub/inner.txt"},             // a directory is browsed
      {"sub\\*.txt", {kKeyEnd, kKeyEnter}, "/sub/inner.txt"},      // a backslash separates
      {"*.*", {'g', kKeyEnter}, "/gamma.txt"},                     // a letter jumps
      {"*.*", {'z', kKeyEnter, kKeyEnter, 'a', kKeyEnter}, "/alpha.txt"},  // Zdir, .., alpha
  };
  for (const Case& c : cases) {
    screen::ClearInput();
    Keys(c.keys);
    EXPECT_EQ(Pick(c.mask), kPickerChosen) << c.mask;
    EXPECT_EQ(path_, root_ + c.expected) << c.mask;
  }
  EXPECT_EQ(platform::dos::GetCurrentDir(), root_);
  ASSERT_EQ(platform::dos::ChangeDir(cwd_), platform::dos::kOk);
}

TEST_F(DirPickerTest, FiveColumnView) {
  settings_.five_columns = true;
  // "..", sub, Zdir, alpha.txt, Beta.DAT / gamma.txt
  struct Case {
    std::initializer_list<int> keys;
    std::string expected;
  } cases[] = {
      {{kKeyRight, kKeyRight, kKeyRight, kKeyEnter}, "/alpha.txt"},
      {{kKeyDown, kKeyEnter}, "/gamma.txt"},
      {{kKeyRight, kKeyRight, kKeyDown, kKeyEnter}, "/gamma.txt"},  // onto the shorter row
      {{kKeyDown, kKeyUp, kKeyLeft, kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyEnter},
       "/Beta.DAT"},
  };
  for (const Case& c : cases) {
    screen::ClearInput();
    Keys(c.keys);
    EXPECT_EQ(Pick(root_ + "/*.*"), kPickerChosen);
    EXPECT_EQ(path_, root_ + c.expected);
  }
  clock_.Schedule(0, [&] {
    // 70 columns inside, centred: frame at 4; cells of 14 from column 5.
    EXPECT_EQ(Cols(6, 5, 18), " ..           ");
    EXPECT_EQ(Cols(6, 19, 32), " SUB          ");
    EXPECT_EQ(Cols(6, 61, 74), " BETA.DAT     ");
    EXPECT_EQ(Cols(7, 5, 18), " GAMMA.TXT    ");
    Keys({kKeyEsc});
  });
  Pick(root_ + "/*.*");
}

TEST_F(DirPickerTest, DirectoriesChosenInsteadOfOpened) {
  settings_.open_directories = false;
  Keys({kKeyDown, kKeyEnter});
  EXPECT_EQ(Pick(root_ + "/*.*"), kPickerChosen);
  EXPECT_EQ(path_, root_ + "/sub");
}

TEST_F(DirPickerTest, UnreadableDirectories) {
  EXPECT_EQ(Pick(root_ + "/missing/*.*"), kPickerNoDirectory);
  EXPECT_EQ(path_, "");
  // A directory that went away after it was listed is not entered: a beep,
  // and the list stays where it was.
  const int beeps = screen::BeepCount();
  clock_.Schedule(0, [&] {
    std::string cmd = "rm -rf '" + root_ + "/sub'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    Keys({kKeyDown, kKeyEnter, kKeyEnd, kKeyEnter});
  });
  EXPECT_EQ(Pick(root_ + "/*.txt"), kPickerChosen);
  EXPECT_EQ(path_, root_ + "/gamma.txt");
  EXPECT_EQ(screen::BeepCount() - beeps, 1);
}

}  // namespace
}  // namespace widget_test
