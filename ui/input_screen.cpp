// The one-field input screen, its key hook and the editing-keys help.
#include "ui/input_screen.h"

#include <algorithm>
#include <vector>

#include "platform/screen/screen.h"
#include "ui/messages.h"
#include "ui/toolkit/colours.h"
#include "ui/toolkit/fields.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/strings.h"
#include "ui/toolkit/windows.h"
#include "ui/toolkit/writing.h"

namespace ui {

namespace tk = ui::toolkit;

namespace {

using namespace ui::toolkit::colours;

// Shows a window with one editable field and reports whether the user accepted or left it.
// InputScreen sizes the window, registers a single field with the toolkit's editor and hands over
// control until a finishing key arrives. During editing the key hook sees the keys first: it turns
// the accepting keys into F10 and opens the help window for F1. The verdict travels through a
// local flag that the hook alone clears, so ending the edit in another way counts as aborted.
constexpr int kHelpRow = 19;
constexpr int kFieldRow = 21;
const std::string kPressF1 = "Press <F1> for Help";

// The help window.
constexpr int kHelpLeft = 38;
constexpr int kHelpTop = 3;
constexpr int kHelpRight = 80;
constexpr int kHelpBottom = 23;
constexpr int kHelpTextCol = 40;

struct HelpLine {
  int row;
  std::string text;
};

// The rows are screen rows and must stay between the help window's edges at 3 and 23. Key names
// are padded to 16 characters, so the second column starts at column 40 + 16 = 56.
std::vector<HelpLine> HelpLines() {
  return {
      {5, tk::PadRight("Move Up", 16) + std::string(1, '\x18')},
      {6, tk::PadRight("Move Down", 16) + std::string(1, '\x19')},
      {7, "Move Right      Ctrl -" + std::string(1, '\x10') + ", Tab or Enter"},
      {8, "Move Left       Ctrl " + std::string(1, '\x11') + "- or ShiftTab"},
      {10, "Insert Mode     Press [Ins] to toggle"},
      {15, "Del Char        [Del]  or  [Backspace]"},
      {16, "Del Field       [Alt][D]"},
      {17, "Del Global      [Alt][E]"},
      {18, "Start of Field  [Home]"},
      {19, "End of Field    [End]"},
      {20, "Done            [F10] or [Enter]"},
      {21, "Abort           [Esc]"},
  };
}

int Length(const std::string& s) { return static_cast<int>(s.size()); }

}  // namespace

void EditingKeysHelp(uint8_t& key, int& field, int& action) {
  (void)field;
  if (key != tk::kKeyF1) return;
  const bool colour = UseColour();
  const int frame_fore = colour ? kLightCyan : kWhite;
  const int frame_back = colour ? kBlue : kLightGrey;
  const int text_fore = colour ? kWhite : kBlack;
  const int text_back = colour ? kBlue : kLightGrey;
  tk::CursorOff();
  const bool opened = tk::OpenWindow(kHelpLeft, kHelpTop, kHelpRight, kHelpBottom, frame_fore, frame_back,
                                     tk::kFrameDoubleAcrossSingleDown);
  if (opened) {
    tk::WriteCentredIn(kHelpLeft, kHelpRight, kHelpTop, frame_fore, frame_back, "Editing Keys");
    for (const HelpLine& line : HelpLines()) tk::WriteAt(kHelpTextCol, line.row, text_fore, text_back, line.text);
  }
  // Waits even when no window could open, so F1 takes up one further key press or mouse event in
  // either case.
  tk::WaitKey();
  // The F1 has been dealt with; clearing key and action keeps the editor from acting on it too.
  key = 0;
  action = tk::kFieldActionNone;
  if (opened) tk::CloseWindow();
  tk::CursorOn();
}

void InputKeyHook(uint8_t& key, int& field, int& action, bool& aborted) {
  switch (key) {
    case tk::kKeyEnter:
    case tk::kMouseLeftButton:
    case tk::kKeyF10:
    case tk::kKeyEnd:
      // The editor needs to know only one finishing key, so the others are rewritten to it.
      key = tk::kKeyF10;
      // The flag starts out true in InputScreen, and this is the one place that clears it.
      aborted = false;
      break;
    case tk::kKeyF1:
      EditingKeysHelp(key, field, action);
      break;
    default:
      break;
  }
}

bool InputScreen(std::string& text, const std::string& title, const std::string& prompt, const std::string& hint,
                 const std::string& format) {
  // For the file pathname screen the field and prompt take 40 + 10 = 50 columns and the hint also
  // 50, so w is 50 and the window runs from column 40 - 28 = 12 to 12 + 56 = 68.
  const int w = std::max({Length(format) + Length(prompt), Length(title), Length(hint)});
  const int x1 = 40 - (w + 6) / 2;
  const int x2 = x1 + w + 6;
  const bool colour = UseColour();

  const bool opened = tk::OpenWindow(x1, kInputTop, x2, kInputBottom, colour ? kRed : kLightGrey, kBlack,
                                     tk::kFrameDoubleAcrossSingleDown);
  platform::screen::SetTextForeground(kWhite);
  tk::CursorOff();
  tk::WriteCentred(kInputTop, kWhite, kBlack, title);
  tk::WriteAt(x1 + 2, kFieldRow, colour ? kLightCyan : kLightGrey, kBlack, prompt);
  tk::WriteAt(x2 - 22, kHelpRow, colour ? kRed : kBlack, kWhite, kPressF1);

  // Assumed until an accepting key proves otherwise, so Esc needs no case of its own in the hook.
  bool aborted = true;
  tk::Create_Fields(1);
  tk::SetFieldOptions(true, true, true);
  // The hook holds a reference to the local flag, so it may only run while this function is
  // active.
  tk::SetFieldKeyHook(
      [&aborted](uint8_t& key, int& field, int& action) { InputKeyHook(key, field, action, aborted); });
  // The field starts one blank after the prompt: with x1 = 12 and a 10-character prompt in columns
  // 14 to 23, it begins at column 25.
  tk::Add_Field(1, 1, 1, 1, 1, x1 + Length(prompt) + 3, kFieldRow);
  tk::BindField(1, text, format);
  tk::Add_Message(1, x1 + (w + 6 - Length(hint)) / 2, kInputBottom, hint);

  tk::CursorOn();
  FieldColours();
  // Returns when editing has ended; by then the hook has settled `aborted`.
  tk::EditFields(1);

  tk::CursorOff();
  tk::Dispose_fields();
  if (opened) tk::CloseWindow();
  return aborted;
}

}  // namespace ui
