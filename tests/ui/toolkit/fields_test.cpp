// The input forms: the first-character rule, the editing keys, the hook
// seen first, storing on moves and on F10, Esc, hints and long texts.
#include "ui/toolkit/fields.h"

#include <string>
#include <vector>

#include "tests/ui/toolkit/widget_fixture.h"

namespace widget_test {
namespace {

using namespace ui::toolkit;

class FieldsTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    SetFieldColours(14, 1, 0, 7, 14, 4);
  }
  void TearDown() override {
    Dispose_fields();
    WidgetTest::TearDown();
  }
  // One field of `width` at (10, 5) bound to text_.
  void OneField(bool first_clears, int width = 10) {
    Create_Fields(1);
    SetFieldOptions(first_clears, true, true);
    Add_Field(1, 1, 1, 1, 1, 10, 5);
    BindField(1, text_, std::string(static_cast<std::size_t>(width), '*'));
  }
  // Fields 1 and 2 of 10 positions at (10, 5) and (10, 6), each the other's
  // neighbour every way, bound to `a` and `b`; every option off.
  static void TwoFields(std::string& a, std::string& b) {
    Create_Fields(2);
    Add_Field(1, 2, 2, 2, 2, 10, 5);
    Add_Field(2, 1, 1, 1, 1, 10, 6);
    BindField(1, a, "**********");
    BindField(2, b, "**********");
  }
  std::string text_;
};

TEST_F(FieldsTest, FirstTypedCharacterReplacesButAnEditingKeyFirstKeeps) {
  struct Case {
    bool first_clears;
    std::initializer_list<int> keys;
    const char* expected;
  } cases[] = {
      {true, {'X'}, "X"},
      {true, {'X', 'Y'}, "XY"},
      {true, {kKeyHome, 'X'}, "XHELLO"},
      {true, {kKeyLeft, 'X'}, "HELLXO"},
      {true, {kKeyBackspace, 'X'}, "HELLX"},
      {true, {kKeyIns, 'X'}, "HELLOX"},
      // Re-entering the one field keeps the text, whatever key moves.
      {true, {kKeyTab, 'X'}, "HELLOX"},
      {true, {kKeyUp, 'X'}, "HELLOX"},
      {true, {kKeyDown, 'X'}, "HELLOX"},
      {true, {kKeyShiftTab, 'X'}, "HELLOX"},
      {false, {'X'}, "HELLOX"},
  };
  for (const Case& c : cases) {
    text_ = "HELLO";
    OneField(c.first_clears);
    screen::ClearInput();
    Keys(c.keys);
    Keys({kKeyF10});
    EXPECT_EQ(EditFields(1), kKeyF10);
    EXPECT_EQ(text_, c.expected);
  }
}

TEST_F(FieldsTest, TheMouseWheelFirstKeepsTheTextToo) {
  for (int wheel : {kMouseUp, kMouseDown}) {
    text_ = "HELLO";
    OneField(true);
    // Keys are read before mouse events: the letter comes once the wheel
    // has been taken.
    Keys({wheel});
    clock_.Schedule(1, [] { Keys({'X', kKeyF10}); });
    EXPECT_EQ(EditFields(1), kKeyF10);
    EXPECT_EQ(text_, "HELLOX") << wheel;
  }
}

TEST_F(FieldsTest, InTwoFieldsEachFieldsFirstEntryAloneClears) {
  std::string a = "alpha", b = "beta";
  TwoFields(a, b);
  SetFieldOptions(true, false, true);
  // Field 1 first: replaced; field 2 first: replaced; back in each: kept.
  Keys({'A', kKeyTab, 'B', kKeyTab, 'a', kKeyTab, 'b', kKeyF10});
  EXPECT_EQ(EditFields(1), kKeyF10);
  EXPECT_EQ(a, "Aa");
  EXPECT_EQ(b, "Bb");
  // A new run arms the rule again.
  Keys({'N', kKeyF10});
  EditFields(1);
  EXPECT_EQ(a, "N");
}

TEST_F(FieldsTest, EditingKeys) {
  struct Case {
    const char* start;
    std::initializer_list<int> keys;
    const char* expected;
  } cases[] = {
      {"abcdef", {kKeyHome, kKeyDel, kKeyDel}, "cdef"},
      {"abcdef", {kKeyHome, kKeyRight, kKeyBackspace}, "bcdef"},
      {"abcdef", {kKeyHome, kKeyBackspace, kKeyLeft}, "abcdef"},  // nothing left of the start
      {"abcdef", {kKeyDel, kKeyRight}, "abcdef"},                 // nothing right of the end
      {"abcdef", {kKeyHome, kKeyIns, 'X', 'Y'}, "XYcdef"},        // overwriting
      {"abcdef", {kKeyHome, kKeyIns, kKeyIns, 'X'}, "Xabcdef"},   // and back to inserting
      {"abc", {kKeyHome, kKeyIns, kKeyEnd, 'X', 'Y'}, "abcXY"},    // overwriting at the end adds
      {"abcdef", {kKeyHome, kKeyEnd, 'X'}, "abcdefX"},
      {"abcdef", {kKeyAltD, 'Q'}, "Q"},
      {"abcdef", {kKeyAltE}, ""},
  };
  for (const Case& c : cases) {
    text_ = c.start;
    OneField(false);
    screen::ClearInput();
    Keys(c.keys);
    Keys({kKeyF10});
    EditFields(1);
    EXPECT_EQ(text_, c.expected) << "from " << c.start;
  }
}

TEST_F(FieldsTest, FullFieldRefusesTypingWithABeep) {
  text_ = "abcd";
  OneField(false, 5);
  Keys({'e', 'f', 'g', kKeyF10});
  const int beeps = screen::BeepCount();
  EditFields(1);
  EXPECT_EQ(text_, "abcde");
  EXPECT_EQ(screen::BeepCount() - beeps, 2);
  // Without the beep option the refusal is silent.
  SetFieldOptions(false, false, true);
  Keys({'z', kKeyF10});
  EditFields(1);
  EXPECT_EQ(screen::BeepCount() - beeps, 2);
}

TEST_F(FieldsTest, HookSeesEveryKeyFirst) {
  // The input screen's hook: Enter and End become F10; F1 is swallowed.
  text_ = "name";
  OneField(true);
  std::vector<int> seen;
  bool finished = false;
  SetFieldKeyHook([&](uint8_t& key, int& field, int& action) {
    EXPECT_EQ(field, 1);
    EXPECT_EQ(action, kFieldActionNone);
    seen.push_back(key);
    if (key == kKeyEnd || key == kKeyEnter || key == kKeyF10) {
      key = kKeyF10;
      finished = true;
    }
    if (key == kKeyF1) {
      key = 0;
      action = 0;
    }
  });
  Keys({kKeyF1, 'Z', kKeyEnd, 'q'});
  EXPECT_EQ(EditFields(1), kKeyF10);
  EXPECT_TRUE(finished);
  EXPECT_EQ(text_, "Z") << "a swallowed key does not count as the first key";
  EXPECT_EQ(seen, (std::vector<int>{kKeyF1, 'Z', kKeyEnd}));
  screen::ClearInput();
}

TEST_F(FieldsTest, HookActionsAndFieldChoice) {
  std::string a = "one", b = "two";
  TwoFields(a, b);
  SetFieldOptions(false, false, false);
  // 'j' jumps to field 2 (storing field 1); '!' aborts, Esc not being allowed.
  SetFieldKeyHook([&](uint8_t& key, int& field, int& action) {
    if (key == 'j') {
      field = 2;
      key = 0;
    }
    if (key == '!') action = kFieldActionAbort;
    if (key == '.') action = kFieldActionFinish;
  });
  Keys({'1', 'j', '2', kKeyEsc, '!'});
  EXPECT_EQ(EditFields(1), kKeyEsc);
  EXPECT_EQ(a, "one1");
  EXPECT_EQ(b, "two") << "field 2 was never stored";
  Keys({'3', '.'});
  EXPECT_EQ(EditFields(2), kKeyF10);
  EXPECT_EQ(b, "two3");
}

TEST_F(FieldsTest, EscKeepsTheTextOfTheLastStore) {
  std::string a = "alpha", b = "beta";
  TwoFields(a, b);
  SetFieldOptions(false, true, true);
  // Field 1 gets "X" and is stored by Tab; field 2 gets "Y" and is stored by
  // Shift-Tab; field 1 gets "Z", never stored.
  Keys({'X', kKeyTab, 'Y', kKeyShiftTab, 'Z', kKeyEsc});
  EXPECT_EQ(EditFields(1), kKeyEsc);
  EXPECT_EQ(a, "alphaX");
  EXPECT_EQ(b, "betaY");
  // The moves and F10: Down, Up and Enter all store.
  Keys({'1', kKeyDown, '2', kKeyUp, '3', kKeyDown, '4', kKeyEnter, '5', kKeyF10});
  EXPECT_EQ(EditFields(1), kKeyF10);
  EXPECT_EQ(a, "alphaX135");
  EXPECT_EQ(b, "betaY24");
}

TEST_F(FieldsTest, EscNotAllowedIsABadKey) {
  text_ = "abc";
  OneField(false);
  SetFieldOptions(false, true, false);
  const int beeps = screen::BeepCount();
  Keys({kKeyEsc, 'd', kKeyF10});
  EXPECT_EQ(EditFields(1), kKeyF10);
  EXPECT_EQ(text_, "abcd");
  EXPECT_EQ(screen::BeepCount() - beeps, 1);
}

TEST_F(FieldsTest, ColoursHintAndCursor) {
  FillScreen('.');
  std::string a = "first", b = "second";
  Create_Fields(2);
  Add_Field(1, 2, 2, 2, 2, 10, 5);
  Add_Field(2, 1, 1, 1, 1, 10, 6);
  BindField(1, a, "********");
  BindField(2, b, "********");
  Add_Message(1, 30, 10, " hint one ");
  clock_.Schedule(0, [&] {
    EXPECT_EQ(Cols(5, 10, 17), "first   ");
    EXPECT_EQ(Cols(6, 10, 17), "second  ");
    EXPECT_EQ(Fore(10, 5), 14);
    EXPECT_EQ(Back(10, 5), 1) << "the field being edited";
    EXPECT_EQ(Back(10, 6), 7) << "the other field";
    EXPECT_EQ(Cols(10, 30, 39), " hint one ");
    EXPECT_EQ(Back(30, 10), 4);
    EXPECT_EQ(screen::CursorCol(), 15) << "after the last character";
    EXPECT_EQ(screen::CursorRow(), 5);
    Keys({kKeyTab});
    clock_.Schedule(1, [&] {
      EXPECT_EQ(Cols(10, 30, 39), "..........") << "the hint goes with its field";
      EXPECT_EQ(Back(10, 5), 7);
      EXPECT_EQ(Back(10, 6), 1);
      Keys({kKeyEsc});
    });
  });
  SetFieldOptions(false, false, true);
  EditFields(1);
  EXPECT_EQ(Row(10), std::string(80, '.'));
}

TEST_F(FieldsTest, LongerTextIsKeptWholeAndScrolls) {
  text_ = "/a/long/path/name.txt";  // 21 characters in a field of 10
  OneField(false, 10);
  clock_.Schedule(0, [&] {
    EXPECT_EQ(Cols(5, 10, 19), "/name.txt ") << "the end, where the cursor is";
    Keys({kKeyHome});
    clock_.Schedule(1, [&] {
      EXPECT_EQ(Cols(5, 10, 19), "/a/long/pa");
      Keys({kKeyRight, 'x', kKeyF10});
    });
  });
  EditFields(1);
  EXPECT_EQ(text_, "/a/long/path/name.txt") << "a full field takes no more";
  EXPECT_EQ(text_.size(), 21u);
}

TEST_F(FieldsTest, UnusableFormsEndAtOnce) {
  Create_Fields(2);  // nothing placed or bound
  EXPECT_EQ(EditFields(1), kKeyEsc);
  std::string a = "x";
  Add_Field(2, 2, 2, 2, 2, 10, 5);
  BindField(2, a, "***");
  SetFieldOptions(true, false, true);
  Keys({'y', kKeyF10});
  EXPECT_EQ(EditFields(1), kKeyF10) << "an unusable first field starts on the first usable one";
  EXPECT_EQ(a, "y");
}

}  // namespace
}  // namespace widget_test
