// The pick list: the key hook, wrapping and scrolling, paging, tagging,
// drawing without reading keys, and a hook that changes the list under it.
#include "ui/toolkit/picklist.h"

#include <string>
#include <vector>

#include "tests/ui/toolkit/widget_fixture.h"
#include "ui/toolkit/writing.h"

namespace widget_test {
namespace {

using namespace ui::toolkit;

// Texts are numbered from 1 to match the list's own 1-based item numbers: Numbered(12) puts "item
// 8" at index 7, and the list calls it item 8.
std::vector<std::string> Numbered(int n) {
  std::vector<std::string> items;
  for (int i = 1; i <= n; ++i) items.push_back("item " + std::to_string(i));
  return items;
}

// Each test starts from the same box: left edge in column 1, top edge in row 7, five item rows.
// Items therefore sit in rows 8 to 12, with the left marker in column 2 and the text from column
// 3. The screen positions checked below all follow from these numbers.
class PickListTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // In order: frame 3 on 0, plain items 7 on 0, highlighted item 15 on 4.
    // DrawsWithoutReadingKeys reads these values back from the screen.
    SetListColours(3, 0, 7, 0, 15, 4);
    list_.left = 1;
    list_.top = 7;
    list_.rows = 5;
    list_.frame_style = kFrameDouble;
    list_.mark_left = 26;
    list_.mark_right = ' ';
  }
  PickListSetup list_;
};

// Three items fit in five rows, and in a list that fits, moving past either end wraps round.
TEST_F(PickListTest, HookTurningSpaceIntoDownMovesAndWrapsWhenTheListFits) {
  std::vector<std::string> items = Numbered(3);
  std::vector<int> seen;
  list_.current = 2;
  // The hook gets the key and the current item by reference before the list acts on them. Changing
  // the key changes what the list does, and the recorded item is the one before the move. Enter
  // passes through the hook too, hence four entries for four keys.
  list_.hook = [&](uint8_t& key, int& current) {
    seen.push_back(current);
    if (key == kKeySpace) key = kKeyDown;
  };
  Keys({kKeySpace, kKeySpace, kKeySpace, kKeyEnter});
  EXPECT_EQ(PickList(list_, items, 10, 3), kKeyEnter);
  EXPECT_EQ(list_.current, 2) << "2 -> 3 -> 1 (wrapped) -> 2";
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 1, 2}));
  EXPECT_EQ(list_.last_key, kKeyEnter);
  // Up on the first item wraps to the last.
  list_.hook = nullptr;
  list_.current = 1;
  Keys({kKeyUp, kKeyEsc});
  EXPECT_EQ(PickList(list_, items, 10, 3), kKeyEsc);
  EXPECT_EQ(list_.current, 3);
}

// Twelve items in five rows scroll, so movement stops at the ends instead of wrapping. The last
// possible top item is 12 - 5 + 1 = 8.
TEST_F(PickListTest, MovingInAListThatScrolls) {
  std::vector<std::string> items = Numbered(12);
  struct Case {
    const char* what;
    int start;
    std::initializer_list<int> keys;
    int current, top_item;
  } cases[] = {
      {"Down on the last item stays", 12, {kKeyDown}, 12, 8},
      {"Up on the first item stays", 1, {kKeyUp}, 1, 1},
      {"Down past the bottom row scrolls by one", 5, {kKeyDown}, 6, 2},
      {"PgDn moves a screenful", 1, {kKeyPgDn}, 6, 6},
      {"PgDn near the end stops on the last", 10, {kKeyPgDn}, 12, 8},
      {"PgUp from the end", 12, {kKeyPgUp}, 7, 3},
      {"PgUp near the top stops on the first", 3, {kKeyPgUp}, 1, 1},
      {"End and Home", 4, {kKeyEnd}, 12, 8},
      {"Home", 9, {kKeyHome}, 1, 1},
      {"other keys are ignored", 4, {'x', kKeyLeft, kKeySpace}, 4, 1},
  };
  for (const Case& c : cases) {
    list_.current = c.start;
    // The view starts at the top in each case, so a start item below row five must first be
    // scrolled into sight. PgUp from 12 shows this: the top goes to 8 to show item 12, then both
    // numbers drop by 5, giving item 7 and top 3.
    list_.top_item = 1;
    screen::ClearInput();
    Keys(c.keys);
    // Enter ends the run without moving. Without it PickList would wait for more input and the
    // fake clock would throw Stalled.
    Keys({kKeyEnter});
    PickList(list_, items, 10, 12);
    EXPECT_EQ(list_.current, c.current) << c.what;
    EXPECT_EQ(list_.top_item, c.top_item) << c.what;
    // The first item row must show the top item, so the view is checked on the screen and not just
    // in top_item. One digit is enough, because no case expects a top item above 8.
    EXPECT_EQ(Cols(8, 3, 3 + 5), "item " + std::to_string(c.top_item).substr(0, 1)) << c.what;
  }
}

// PickList returns the key that ended it and leaves the current item alone, so a caller can tell a
// pick from a cancel and still knows where the highlight was.
TEST_F(PickListTest, EndKeysAndTheWheel) {
  std::vector<std::string> items = Numbered(3);
  for (int key : {static_cast<int>(kKeyEnter), static_cast<int>(kKeyEsc),
                  static_cast<int>(kMouseRightButton)}) {
    Keys({key});
    list_.current = 2;
    EXPECT_EQ(PickList(list_, items, 10, 3), key);
    EXPECT_EQ(list_.current, 2);
  }
  // The wheel moves as the arrows do.
  list_.current = 1;
  Keys({kMouseDown, kMouseDown, kMouseDown, kMouseUp, kMouseRightButton});
  EXPECT_EQ(PickList(list_, items, 10, 3), kMouseRightButton);
  EXPECT_EQ(list_.current, 3) << "1 -> 2 -> 3 -> 1 (wrapped) -> 3";
}

TEST_F(PickListTest, TaggingOnAndOff) {
  std::vector<std::string> items = Numbered(4);
  // On: Space flips the tag and moves down; the mark stands right of the text.
  list_.tagging = true;
  list_.current = 1;
  // Space tags 1 and moves to 2, Space tags 2 and moves to 3, Up goes back to 2, Space untags 2
  // and moves to 3, and Enter ends there.
  Keys({kKeySpace, kKeySpace, kKeyUp, kKeySpace, kKeyEnter});
  PickList(list_, items, 10, 4);
  // The tags are indexed by item number, so four items need five entries and entry 0 stays unused.
  EXPECT_EQ(list_.tagged, (std::vector<uint8_t>{0, 1, 0, 0, 0}))
      << "1 tagged, 2 tagged and untagged";
  EXPECT_EQ(list_.current, 3);
  // With a width of 10 this is column 13, and the frame's right edge is column 14.
  const int tag_col = 1 + 10 + 2;  // left + width + 2: just inside the right edge
  EXPECT_EQ(screen::CharAt(tag_col, 8), kTagMark) << "item 1 tagged";
  EXPECT_EQ(screen::CharAt(tag_col, 9), ' ') << "item 2 untagged";
  // Tags are kept from one run to the next, until cleared.
  Keys({kKeyEnter});
  PickList(list_, items, 10, 4);
  EXPECT_EQ(list_.tagged[1], 1);
  ClearPickTags(list_);
  EXPECT_EQ(list_.tagged, (std::vector<uint8_t>{0, 0, 0, 0, 0}));
  // Off: Space is an ordinary key, ignored by the list.
  list_.tagging = false;
  list_.current = 1;
  Keys({kKeySpace, kKeyEnter});
  PickList(list_, items, 10, 4);
  EXPECT_EQ(list_.current, 1);
  EXPECT_EQ(list_.tagged, (std::vector<uint8_t>{0, 0, 0, 0, 0}));
}

// Drawing alone must bring the current item into view: with item 7 current and five rows, the top
// moves from 1 to 3 and item 7 lands in the last item row, 12.
TEST_F(PickListTest, DrawsWithoutReadingKeys) {
  FillScreen('.');
  std::vector<std::string> items = Numbered(7);
  // The list asks for items by 1-based number, so the callback subtracts one to index the vector.
  list_.items = [&](int n) { return items[static_cast<std::size_t>(n) - 1]; };
  list_.width = 8;
  list_.count = 7;
  list_.current = 7;
  list_.top_item = 1;
  DrawPickList(list_);  // a read would throw FakeClock::Stalled
  EXPECT_EQ(list_.top_item, 3) << "the view scrolled to show the current item";
  // Frame from (1, 7) to (1 + 8 + 3, 7 + 5 + 1); the rows between.
  EXPECT_EQ(Cols(8, 2, 11), " item 3   ");
  EXPECT_EQ(screen::CharAt(2, 12), 26) << "the left marker on the highlighted item";
  EXPECT_EQ(Cols(12, 3, 11), "item 7   ");
  // The right edge is column 12, and offset 12 in the row text is column 13, which leaves 68
  // untouched columns.
  EXPECT_EQ(Row(8).substr(12), std::string(68, '.')) << "nothing right of the frame";
  EXPECT_EQ(Row(14), std::string(80, '.')) << "nothing below the frame";
  EXPECT_EQ(Fore(1, 7), 3) << "frame colour";
  EXPECT_EQ(Fore(3, 8), 7);
  EXPECT_EQ(Fore(3, 12), 15);
  EXPECT_EQ(Back(2, 12), 4) << "the highlight covers the markers";
  EXPECT_EQ(Back(11, 12), 4);
}

// An explicit right edge overrides the one derived from the width. With the edge at 40 the markers
// take columns 2 and 39, leaving columns 3 to 38, or 36 characters, for a 50-character item.
TEST_F(PickListTest, ExplicitRightEdgeCutsTheItems) {
  std::vector<std::string> items = {std::string(45, 'a') + "bcdef"};
  list_.right = 40;
  list_.items = [&](int n) { return items[static_cast<std::size_t>(n) - 1]; };
  list_.width = 50;
  list_.count = 1;
  DrawPickList(list_);
  EXPECT_EQ(Cols(8, 3, 38), std::string(36, 'a'));
  EXPECT_EQ(screen::CharAt(39, 8), ' ') << "the right marker";
  EXPECT_NE(screen::CharAt(40, 8), 'a') << "the frame";
}

// With no items there is nothing to stand on: the current item drops from 1 to 0, and Down and End
// leave it there while Enter still ends the run.
TEST_F(PickListTest, EmptyList) {
  std::vector<std::string> items;
  list_.current = 1;
  Keys({kKeyDown, kKeyEnd, kKeyEnter});
  EXPECT_EQ(PickList(list_, items, 10, 0), kKeyEnter);
  EXPECT_EQ(list_.current, 0);
}

TEST_F(PickListTest, HookMayChangeTheListUnderIt) {
  // A refresh from inside the hook: new texts, a shorter count, tags
  // cleared, back to the top; the key swallowed.
  std::vector<std::string> items = Numbered(9);
  list_.tagging = true;
  list_.current = 8;
  // Space on item 8 tags it and moves to 9. Then 'r' replaces the list while PickList is running,
  // so count, tags, current item and top item must all change together, or they would still refer
  // to items that are gone.
  list_.hook = [&](uint8_t& key, int& current) {
    if (key != 'r') return;
    items = {"new one", "new two"};
    list_.count = 2;
    ClearPickTags(list_);
    current = 1;
    list_.top_item = 1;
    // Key 0 means nothing to the list, so the refresh is not followed by a move from the new
    // position.
    key = 0;
  };
  Keys({kKeySpace, 'r', kKeyDown, kKeyDown, kKeyEnter});
  PickList(list_, items, 10, 9);
  EXPECT_EQ(list_.count, 2);
  EXPECT_EQ(list_.current, 1) << "1 -> 2 -> 1: the short list now wraps";
  EXPECT_EQ(list_.tagged, (std::vector<uint8_t>{0, 0, 0}));
  // The new texts appear because the list reads the caller's vector again when it redraws, so that
  // vector must outlive the call.
  EXPECT_EQ(Cols(8, 3, 9), "new one");
  EXPECT_EQ(Cols(9, 3, 9), "new two");
}

}  // namespace
}  // namespace widget_test
