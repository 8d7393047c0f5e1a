// The pull-down menu: hot keys, the start pick, Esc, the title gap, moving
// between and within menus, colours, and the screen put back.
#include "ui/toolkit/menu.h"

#include <array>
#include <string>
#include <vector>

#include "tests/ui/toolkit/widget_fixture.h"
#include "ui/toolkit/writing.h"

namespace widget_test {
namespace {

using namespace ui::toolkit;

// A cut-down bar: File (3 items), Baud (the program's 8 rates), Quit.
const std::vector<std::string> kDefinition = {
    "\\File", "Receive       Alt-R", "Transmit      Alt-T", "Change dir    Alt-C",
    "\\Baud", "A   300", "B   600", "C  1200", "D  2400", "C  4800", "E  9600", "F 19200",
    "G 38400", "\\ Quit ", "eXit to DOS  Alt-X ", "\\\\",
    "\\Never", "shown after the end"};

class MenuTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    SetMenuTitleGap(4);
    SetMenuColours(14, 1, 11, 14, 4, 3, 1, kFrameDouble);
    highlights_.fill(1);
  }
  void TearDown() override {
    SetMenuTitleGap(2);
    WidgetTest::TearDown();
  }
  // Runs the menu from (main, sub); gives the result.
  std::pair<int, int> Run(int main, int sub) {
    PullDownMenu(kDefinition, main, sub, highlights_);
    return {main, sub};
  }
  // Runs `look` when the menu first waits for a key, then feeds `keys`.
  void AtFirstWait(std::function<void()> look, std::initializer_list<int> keys) {
    std::vector<int> copy(keys);
    clock_.Schedule(0, [look, copy] {
      look();
      for (int k : copy) Keys({k});
    });
  }

  std::array<int, 9> highlights_{};
};

TEST_F(MenuTest, SharedHotKeyPicksTheFirstItem) {
  struct Case {
    std::initializer_list<int> keys;
    std::pair<int, int> expected;
  } cases[] = {
      {{'C'}, {2, 3}},                          // "C  1200", not "C  4800"
      {{'c'}, {2, 3}},                          // without regard to case
      {{kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter}, {2, 5}},  // 4800 by the arrows
      {{'G'}, {2, 8}},
      {{'X', kKeyEnter}, {2, 1}},               // a letter nothing has is ignored
  };
  for (const Case& c : cases) {
    highlights_.fill(1);
    screen::ClearInput();
    Keys(c.keys);
    EXPECT_EQ(Run(2, 1), c.expected);
    EXPECT_EQ(highlights_[2], c.expected.second);
  }
}

TEST_F(MenuTest, EscOrRightButtonLeavesWithMainZeroAndPutsTheScreenBack) {
  for (int leave : {static_cast<int>(kKeyEsc), static_cast<int>(kMouseRightButton)}) {
    for (int sub : {0, 2}) {
      FillScreen('.');
      highlights_.fill(1);
      highlights_[1] = 2;
      Keys({kKeyRight, leave});  // from Baud, pulled down or not
      auto [main, got_sub] = Run(1, sub);
      EXPECT_EQ(main, 0);
      // The next call, main raised to 1, opens File as it was left.
      EXPECT_EQ(got_sub, 2);
      for (int r = 1; r <= 12; ++r) EXPECT_EQ(Row(r), std::string(80, '.')) << "row " << r;
    }
  }
}

TEST_F(MenuTest, StartPickOpensThatMenuOnThatItem) {
  FillScreen('.');
  highlights_[2] = 7;  // replaced by the start pick
  AtFirstWait(
      [&] {
        // The Baud box hangs under its title, the start item highlighted.
        EXPECT_EQ(Cols(1, 11, 14), "Baud");
        EXPECT_EQ(Back(10, 1), 4) << "highlighted title";
        EXPECT_NE(Row(5).find(" C  1200 "), std::string::npos) << Row(5);
        EXPECT_EQ(Fore(12, 5), 14);
        EXPECT_EQ(Back(12, 5), 4);
        EXPECT_EQ(Back(12, 4), 1) << "other items in the plain colours";
        EXPECT_EQ(Fore(12, 4), 11) << "the hot-key letter stands out";
        EXPECT_EQ(Fore(13, 4), 14);
        EXPECT_EQ(Fore(10, 2), 3) << "the frame colour";
        EXPECT_EQ(Row(12).substr(10, 5), ".....") << "the box ends below the last item";
      },
      {kKeyEnter});
  EXPECT_EQ(Run(2, 3), (std::pair<int, int>{2, 3}));
  EXPECT_EQ(highlights_[2], 3);
  EXPECT_EQ(Row(1), std::string(80, '.'));
  EXPECT_EQ(Row(5), std::string(80, '.'));
}

TEST_F(MenuTest, TitleGapSpacesTheTitles) {
  struct Case {
    int gap;
    int file, baud, quit;  // columns where the title texts start
  } cases[] = {{2, 3, 9, 15}, {4, 3, 11, 19}, {1, 3, 8, 13}};
  for (const Case& c : cases) {
    SetMenuTitleGap(c.gap);
    AtFirstWait(
        [&] {
          EXPECT_EQ(Cols(1, c.file, c.file + 3), "File") << "gap " << c.gap;
          EXPECT_EQ(Cols(1, c.baud, c.baud + 3), "Baud") << "gap " << c.gap;
          EXPECT_EQ(Cols(1, c.quit, c.quit + 5), " Quit ") << "gap " << c.gap;
        },
        {kKeyEsc});
    Run(1, 0);
  }
}

TEST_F(MenuTest, MovingBetweenAndWithinMenus) {
  struct Case {
    const char* what;
    int main, sub;
    std::initializer_list<int> keys;
    std::pair<int, int> expected;
  } cases[] = {
      {"Right keeps the menu pulled down, on its remembered item", 1, 1,
       {kKeyRight, kKeyEnter}, {2, 6}},
      {"Left from the first menu wraps to the last", 1, 2, {kKeyLeft, kKeyEnter}, {3, 1}},
      {"Up from the first item wraps to the last", 2, 1, {kKeyUp, kKeyEnter}, {2, 8}},
      {"Down from the last item wraps to the first", 2, 8, {kKeyDown, kKeyEnter}, {2, 1}},
      {"the mouse moves and picks", 1, 1, {kMouseRight, kMouseDown, kMouseLeftButton}, {2, 7}},
      {"on the bar, Enter pulls the menu down", 2, 0, {kKeyEnter, kKeyEnter}, {2, 6}},
      {"on the bar, Down pulls the menu down", 1, 0, {kKeyDown, kKeyDown, kKeyEnter}, {1, 2}},
      {"a title's hot key opens that menu", 1, 0, {'b', kKeyEnter}, {2, 6}},
      {"an item's hot key wins over a title's", 1, 1, {'C'}, {1, 3}},
      {"on the bar an item's letter opens only a title", 1, 0, {'Q', 'x'}, {3, 1}},
      {"a start menu past the last is lowered", 9, 1, {kKeyEnter}, {3, 1}},
      {"a start item past the last is lowered", 2, 12, {kKeyEnter}, {2, 8}},
  };
  for (const Case& c : cases) {
    highlights_.fill(1);
    highlights_[2] = 6;
    screen::ClearInput();
    Keys(c.keys);
    EXPECT_EQ(Run(c.main, c.sub), c.expected) << c.what;
  }
}

TEST_F(MenuTest, EachMenuKeepsTheItemItWasLeftOn) {
  // Down twice in File, over to Baud and down once, back to File: File
  // comes back on item 3; the pick leaves Baud's place at 2.
  Keys({kKeyDown, kKeyDown, kKeyRight, kKeyDown, kKeyLeft});
  clock_.Schedule(0, [&] {
    EXPECT_EQ(highlights_[1], 3);
    EXPECT_EQ(highlights_[2], 2);
    Keys({kKeyEnter});
  });
  EXPECT_EQ(Run(1, 1), (std::pair<int, int>{1, 3}));
}

TEST_F(MenuTest, WithoutPlacesOrMenus) {
  // No highlight table: every menu opens on item 1.
  int main = 1, sub = 0;
  Keys({kKeyRight, kKeyDown, kKeyDown, kKeyEnter});
  PullDownMenu(kDefinition, main, sub, {});
  EXPECT_EQ(main, 2);
  EXPECT_EQ(sub, 2);
  // A definition without titles gives main 0 at once.
  const std::vector<std::string> none = {"item before any title", "\\\\"};
  main = 1;
  sub = 1;
  PullDownMenu(none, main, sub, highlights_);
  EXPECT_EQ(main, 0);
}

}  // namespace
}  // namespace widget_test
