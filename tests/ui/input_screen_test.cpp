// The input screen on the headless screen: its window, texts and colours in
// both schemes, the keys that accept and leave it (End among them), the
// first-typed-character rule, the store on a move before Esc, and the
// editing-keys help behind F1.
#include "ui/input_screen.h"

#include <string>
#include <vector>

#include "app/settings.h"
#include "tests/ui/screen_script.h"
#include "tests/ui/toolkit/widget_fixture.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/windows.h"

namespace widget_test {
namespace {

using dialog_test::ScreenScript;
namespace tk = ui::toolkit;

// The tests take this note as the sign that the input screen is up and waiting for keys.
const std::string kPressF1 = "Press <F1> for Help";

class InputScreenTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    app::ResetSharedState();
  }
  void TearDown() override {
    app::ResetSharedState();
    WidgetTest::TearDown();
  }
  using Picture = std::vector<platform::screen::Cell>;
  static Picture Take() {
    // ReadAll fills a buffer of the caller, so the vector must have its full size before the call.
    Picture p(platform::screen::kCols * platform::screen::kRows);
    platform::screen::ReadAll(p.data());
    return p;
  }
  // The first cell where two pictures differ, as "col,row", or "" when none.
  static std::string Difference(const Picture& a, const Picture& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].ch != b[i].ch || a[i].attr != b[i].attr) {
        // Cells are stored row by row from index 0, while the result counts from 1. With 80
        // columns, index 81 is reported as "2,2".
        return std::to_string(i % platform::screen::kCols + 1) + "," + std::to_string(i / platform::screen::kCols + 1);
      }
    }
    return "";
  }

  // The cells of `row` from `col` on, as long as `expected`.
  static std::string From(int row, int col, const std::string& expected) {
    // Both end columns are included, hence the - 1: 17 characters from column 40 cover columns 40
    // to 56.
    return Cols(row, col, col + static_cast<int>(expected.size()) - 1);
  }

  ScreenScript script{clock_};
};

// The arguments of one input screen together with the columns where its parts must appear. x1 and
// x2 are the frame's sides.
struct Layout {
  const char* name;
  std::string title, prompt, hint, format;
  int x1, x2, field_col, hint_col;
};

// The columns follow from the texts. The prompt starts at x1 + 2 and the field one blank after it:
// for "Filename :" that is 14 + 10 + 1 = 25. The hint is centred like the title: 50 characters
// start at 40 - 25 = 15. Changing a text here means working out its columns again.
const Layout kLayouts[] = {
    {"pathname", " File Pathname Input Screen ", "Filename :", " Enter a pathname or a blank line for a Directory ",
     std::string(40, '*'), 12, 68, 25, 15},
    {"mask", " Change File Mask Input Screen ", "Mask :", " Enter the new File Mask ", "************", 22, 59, 31,
     28},
    {"change dir", " Change Directory Input Screen ", "Path :",
     " Enter new drive and/or path or a blank line for directory ", std::string(50, '*'), 8, 73, 17, 11},
};

TEST_F(InputScreenTest, WindowTextsAndColoursInBothSchemes) {
  for (bool colour : {true, false}) {
    for (const Layout& l : kLayouts) {
      SCOPED_TRACE(std::string(l.name) + (colour ? " colour" : " mono"));
      app::settings.Colour = colour;
      FillScreen('.');
      // The picture is taken before the window opens and compared after it closes, attributes
      // included, so a cell that comes back in the wrong colour also counts.
      const Picture before = Take();
      std::string text = "OLD.TXT";
      script.When(kPressF1, [&] {
        // The frame spans x1..x2 over rows 17..23 and nothing more.
        EXPECT_NE(Cols(17, l.x1, l.x1), ".");
        EXPECT_NE(Cols(23, l.x2, l.x2), ".");
        EXPECT_EQ(Cols(17, l.x1 - 1, l.x1 - 1), ".");
        EXPECT_EQ(Cols(23, l.x2 + 1, l.x2 + 1), ".");
        EXPECT_EQ(Cols(16, l.x1, l.x1), ".");
        EXPECT_EQ(Fore(l.x1, 20), colour ? 4 : 7);
        EXPECT_EQ(Back(l.x1, 20), 0);
        // The title centred on the top edge.
        const int title_col = 40 - static_cast<int>(l.title.size()) / 2;
        EXPECT_EQ(Cols(17, title_col, title_col + static_cast<int>(l.title.size()) - 1), l.title);
        EXPECT_EQ(Fore(title_col, 17), 15);
        EXPECT_EQ(Back(title_col, 17), 0);
        // The help note, the prompt, the field and the hint on the bottom edge.
        EXPECT_EQ(Cols(19, l.x2 - 22, l.x2 - 4), kPressF1);
        EXPECT_EQ(Fore(l.x2 - 22, 19), colour ? 4 : 0);
        EXPECT_EQ(Back(l.x2 - 22, 19), 15);
        EXPECT_EQ(Cols(21, l.x1 + 2, l.x1 + 1 + static_cast<int>(l.prompt.size())), l.prompt);
        EXPECT_EQ(Fore(l.x1 + 2, 21), colour ? 11 : 7);
        EXPECT_EQ(Cols(21, l.field_col, l.field_col + 6), "OLD.TXT");
        EXPECT_EQ(Fore(l.field_col, 21), colour ? 14 : 15);
        EXPECT_EQ(Back(l.field_col, 21), colour ? 1 : 0);
        EXPECT_EQ(Cols(23, l.hint_col, l.hint_col + static_cast<int>(l.hint.size()) - 1), l.hint);
        EXPECT_TRUE(platform::screen::CursorShown());
        Keys({tk::kKeyEsc});
      });
      // InputScreen returns true when it was left with Esc, so true here means aborted.
      EXPECT_TRUE(ui::InputScreen(text, l.title, l.prompt, l.hint, l.format));
      EXPECT_EQ(text, "OLD.TXT");
      EXPECT_EQ(Difference(before, Take()), "") << "what the window covered is back";
      EXPECT_EQ(tk::OpenWindowCount(), 0);
    }
  }
}

TEST_F(InputScreenTest, FinishingKeysAcceptAndEscLeaves) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string text;
    bool aborted;
  };
  // The cursor starts behind the last character. A letter as the first key replaces the whole
  // text, while an editing or moving key first keeps it: Left and then Y turn "OLD.TXT" into
  // "OLD.TXYT", and four Backspaces leave "OLD". Leaving the field with Tab stores it in the
  // caller's string at once, so in the last case "z" stays although the screen is aborted. A
  // caller cannot take an abort to mean that its text is unchanged.
  const Case cases[] = {
      {"Enter accepts", {tk::kKeyEnter}, "OLD.TXT", false},
      {"F10 accepts", {tk::kKeyF10}, "OLD.TXT", false},
      {"End accepts rather than moving", {tk::kKeyEnd}, "OLD.TXT", false},
      {"the left button accepts", {tk::kMouseLeftButton}, "OLD.TXT", false},
      {"a letter first replaces the text", {'n', 'e', 'w', tk::kKeyEnd}, "new", false},
      {"Home first keeps it for editing", {tk::kKeyHome, 'X', tk::kKeyEnter}, "XOLD.TXT", false},
      {"an arrow first keeps it too", {tk::kKeyLeft, 'Y', tk::kKeyF10}, "OLD.TXYT", false},
      {"Up first re-enters the field and keeps it", {tk::kKeyUp, 'x', tk::kKeyEnter}, "OLD.TXTx", false},
      {"so do Down and Tab", {tk::kKeyDown, tk::kKeyTab, 'x', tk::kKeyEnter}, "OLD.TXTx", false},
      {"Backspace edits the shown text", {8, 8, 8, 8, tk::kKeyEnter}, "OLD", false},
      {"Esc leaves the text as it was", {'z', tk::kKeyEsc}, "OLD.TXT", true},
      {"the right button leaves too", {'z', tk::kMouseRightButton}, "OLD.TXT", true},
      {"a move stores before Esc", {'z', tk::kKeyTab, 'q', tk::kKeyEsc}, "z", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "OLD.TXT";
    script.When(kPressF1, [&c] {
      for (int k : c.keys) Keys({k});
    });
    const bool aborted = ui::InputScreen(text, " Title ", "Name :", " hint ", std::string(40, '*'));
    EXPECT_EQ(aborted, c.aborted);
    EXPECT_EQ(text, c.text);
    // A key left over would mean that the screen had ended before the last key of the case.
    EXPECT_FALSE(tk::KeyWaiting()) << "every key was taken by the screen";
  }
}

TEST_F(InputScreenTest, F1ShowsTheEditingKeysUntilAKeyAndIsNotTyped) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "mono");
    app::settings.Colour = colour;
    std::string text = "KEEP";
    bool seen = false;
    script.When(kPressF1, [&] {
      Keys({tk::kKeyF1});
      script.When("Editing Keys", [&] {
        seen = true;
        // The middle of columns 38 and 80 is 59, and half of the 12 characters is 6, so the
        // heading starts at 53.
        EXPECT_EQ(Cols(3, 53, 64), "Editing Keys");  // centred between 38 and 80
        EXPECT_EQ(Fore(38, 3), colour ? 11 : 15);
        EXPECT_EQ(Back(38, 3), colour ? 1 : 7);
        // A hex escape in a C++ literal runs on for as long as hex digits follow. Here each one is
        // followed by a comma, a minus or the closing quote; a letter from A to F or a digit there
        // would become part of the code. Rows that are not in this table are not checked.
        const std::pair<int, std::string> rows[] = {
            {5, "Move Up         \x18"},
            {6, "Move Down       \x19"},
            {7, "Move Right      Ctrl -\x10, Tab or Enter"},
            {8, "Move Left       Ctrl \x11- or ShiftTab"},
            {10, "Insert Mode     Press [Ins] to toggle"},
            {15, "Del Char        [Del]  or  [Backspace]"},
            {16, "Del Field       [Alt][D]"},
            {17, "Del Global      [Alt][E]"},
            {18, "Start of Field  [Home]"},
            {19, "End of Field    [End]"},
            {20, "Done            [F10] or [Enter]"},
            {21, "Abort           [Esc]"},
        };
        for (const auto& [row, line] : rows) EXPECT_EQ(From(row, 40, line), line) << "row " << row;
        EXPECT_EQ(Fore(40, 21), colour ? 15 : 0);
        EXPECT_EQ(Back(40, 21), colour ? 1 : 7);
        EXPECT_FALSE(platform::screen::CursorShown());
        // The key that closes the help is not typed into the field.
        Keys({'x'});
        // The Enter is held back until the input screen is in front again, so that it accepts the
        // field and is not taken by the help.
        script.When(kPressF1, [] { Keys({tk::kKeyEnter}); });
      });
    });
    EXPECT_FALSE(ui::InputScreen(text, " Title ", "Name :", " hint ", std::string(40, '*')));
    EXPECT_TRUE(seen);
    // Had the x reached the field, it would have been the first typed character and replaced
    // "KEEP".
    EXPECT_EQ(text, "KEEP");
  }
}

}  // namespace
}  // namespace widget_test
