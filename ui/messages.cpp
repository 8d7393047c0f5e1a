// The system's message windows, the colour schemes it hands to the
// toolkit's menu, pick list and fields, and the two waits.
//
// Choices and mendings:
// - A window keeps the cursor as its caller had it: the notice hides the
//   cursor only while it is shown, and closing it gives the cursor back
//   (hiding it before the window opened would leave it hidden for good).
// - A text too long for the screen stays inside its window, and whole: up
//   to 78 characters it is one line (up to 75 the window spans exactly its
//   columns, then it is kept within columns 1-80); a longer one (a device
//   report, a message naming a long path) is wrapped at its blanks into a
//   taller window over the whole width, its lines written from column 3,
//   moved up as far as it must be to end above the status line.
// - The MessageBox is at least as wide as for a text of 10 characters, so
//   that " Press <Esc> " lies on its own bottom edge between the corners
//   (with a shorter text it would be drawn over cells the window does not
//   keep, and stay on the screen after the window closed).
// - A notice that cannot open (ten windows open already) draws nothing, and
//   the close that belongs to it closes nothing, so nesting holds.
// - WaitSecondsOrKey lets a mouse wheel turn or move pass (it is dropped);
//   a held button with no event waiting ends the wait without reading.
#include "ui/messages.h"

#include <algorithm>
#include <cmath>

#include "app/settings.h"
#include "platform/dos/clock.h"
#include "platform/screen/screen.h"
#include "serial/stopwatch.h"
#include "ui/toolkit/fields.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/menu.h"
#include "ui/toolkit/picklist.h"
#include "ui/toolkit/windows.h"
#include "ui/toolkit/writing.h"

namespace ui {

namespace tk = ui::toolkit;
namespace screen = platform::screen;

const std::string kCrLf = "\r\n";

namespace {

constexpr int kMessageFrame = tk::kFrameDoubleAcrossSingleDown;
constexpr std::size_t kInsideWidth = 78;
constexpr std::size_t kWrapWidth = 76;  // a blank column each side inside the frame
constexpr int kWrapColumn = 3;
constexpr int kLastWorkRow = 24;
constexpr int kPressEscMinText = 10;
const std::string kPressEsc = " Press <Esc> ";

// Notices that could not open and whose close is still to come.
int unopened_notices = 0;

struct Colours {
  int fore, back;
};

// Opens the window of a message for `text` (as wide as for a text of at
// least `min_len` characters), hides the cursor and writes the text; gives
// the window's bottom row, or 0 when no window could open.
int OpenMessage(int row, const std::string& text, int min_len, Colours frame, Colours writing) {
  if (text.size() > kInsideWidth) {
    const std::vector<std::string> lines = WrapText(text, kWrapWidth);
    const int count = static_cast<int>(lines.size());
    const int top = std::max(1, std::min(row, kLastWorkRow - 3 - count));
    const int bottom = std::min(top + 3 + count, screen::kRows);
    if (!tk::OpenWindow(1, top, screen::kCols, bottom, frame.fore, frame.back, kMessageFrame)) return 0;
    screen::SetTextForeground(15);
    tk::CursorOff();
    for (int i = 0; i < count && top + 2 + i < bottom; ++i) {
      tk::WriteAt(kWrapColumn, top + 2 + i, writing.fore, writing.back, lines[static_cast<std::size_t>(i)]);
    }
    return bottom;
  }
  int n = std::max(static_cast<int>(text.size()), min_len);
  int x1 = 38 - n / 2;
  int x2 = x1 + n + 4;
  x1 = std::max(x1, 1);
  x2 = std::min(x2, screen::kCols);
  if (!tk::OpenWindow(x1, row, x2, row + 4, frame.fore, frame.back, kMessageFrame)) return 0;
  screen::SetTextForeground(15);
  tk::CursorOff();
  int col = std::max(x1 + 1, 40 - static_cast<int>(text.size()) / 2);
  tk::WriteAt(col, row + 2, writing.fore, writing.back, text);
  return row + 4;
}

// Waits on the clock until the waits' stopwatch has run for more than
// `seconds`, or until `stop` (asked before every look at the time) says so;
// true when `stop` ended it. With `keys` the waits also wake for keys and
// the mouse (and draw the screen first); without, only time ends them.
template <typename Stop>
bool WaitOn(double seconds, bool keys, Stop stop) {
  serial::Stopwatch& sw = serial::WaitStopwatch;
  serial::StopwatchClear(sw);
  serial::StopwatchStart(sw);
  for (;;) {
    if (stop()) return true;
    serial::StopwatchRead(sw);
    if (sw.elapsed > seconds) return false;
    // Past the limit by one hundredth, the stopwatch's step.
    double left_ms = std::min((seconds - sw.elapsed) * 1000.0, 3600000.0);  // re-checked hourly
    int ms = static_cast<int>(std::floor(left_ms)) + 10;
    if (keys) {
      screen::WaitForKeyOrMouse(ms);
    } else {
      platform::dos::TheClock().WaitForInput(ms, 0);
    }
  }
}

}  // namespace

bool UseColour() { return tk::IsColourScreen() && app::settings.Colour; }

void NoticeWindow(int row, const std::string& text, int mode) {
  if (mode == 1 || mode == 2) {
    if (unopened_notices > 0) {
      --unopened_notices;
    } else {
      tk::CloseWindow();
    }
    if (mode == 2) {
      screen::Refresh();
      return;
    }
  }
  bool colour = UseColour();
  Colours frame = colour ? Colours{11, 2} : Colours{7, 0};
  Colours writing = colour ? Colours{15, 2} : Colours{15, 0};
  if (OpenMessage(row, text, 0, frame, writing) == 0) ++unopened_notices;
  screen::Refresh();
}

void TimedMessage(int row, const std::string& text, double seconds) {
  NoticeWindow(row, text, 0);
  WaitSeconds(seconds);
  NoticeWindow(row, text, 2);
}

void MessageBox(int row, const std::string& text) {
  bool colour = UseColour();
  Colours frame = colour ? Colours{11, 4} : Colours{7, 0};
  Colours writing = colour ? Colours{15, 4} : Colours{15, 0};
  Colours press = colour ? Colours{7, 4} : Colours{15, 0};
  const int bottom = OpenMessage(row, text, kPressEscMinText, frame, writing);
  const bool opened = bottom != 0;
  if (opened) tk::WriteCentred(bottom, press.fore, press.back, kPressEsc);
  screen::Refresh();
  for (;;) {
    uint8_t key = tk::WaitKey();
    if (key == tk::kKeyEsc || key == tk::kMouseRightButton) break;
  }
  if (opened) tk::CloseWindow();
  screen::Refresh();
}

void MenuColours() {
  if (UseColour()) {
    tk::SetMenuColours(14, 1, 11, 14, 4, 3, 1, tk::kFrameDouble);
  } else {
    tk::SetMenuColours(7, 0, 15, 0, 7, 7, 0, tk::kFrameDouble);
  }
}

void ListColours() {
  if (UseColour()) {
    tk::SetListColours(3, 0, 7, 0, 15, 4);
  } else {
    tk::SetListColours(15, 0, 7, 0, 15, 0);
  }
}

void FieldColours() {
  if (UseColour()) {
    tk::SetFieldColours(14, 1, 0, 7, 14, 4);
  } else {
    tk::SetFieldColours(15, 0, 0, 15, 15, 0);
  }
}

void WaitSeconds(double seconds) {
  WaitOn(seconds, false, [] { return false; });
}

void WaitSecondsOrKey(double seconds) {
  WaitOn(seconds, true, [] {
    for (;;) {
      int code = tk::PeekKey();
      if (code >= tk::kMouseUp && code <= tk::kMouseRight) {
        tk::WaitKey();  // a wheel turn or a move: not a reason to stop
        continue;
      }
      if (code >= 0) {
        tk::WaitKey();
        return true;
      }
      return tk::MouseState() != 0;
    }
  });
}

std::vector<std::string> WrapText(const std::string& text, std::size_t width) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos || width == 0) return {""};
  const std::string lead(std::min(first, width / 2), ' ');
  const std::size_t room = width - lead.size();  // for words, on every line
  std::vector<std::string> lines;
  std::string line = lead;
  bool has_word = false;
  auto finish = [&] {
    lines.push_back(line);
    line = lead;
    has_word = false;
  };
  std::size_t at = first;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (has_word && line.size() + 1 + word.size() > width) finish();
    while (word.size() > room) {  // too long for any line: broken, never cut
      if (has_word) finish();
      line += word.substr(0, room);
      word.erase(0, room);
      has_word = true;
      finish();
    }
    if (word.empty()) continue;
    if (has_word) line += ' ';
    line += word;
    has_word = true;
  }
  if (has_word || lines.empty()) lines.push_back(line);
  return lines;
}

void InitDialogs() {
  serial::StopwatchClear(serial::WaitStopwatch);
  app::settings.LineTerminator = "\n";
  app::SavedTerminator = "\n";
}

}  // namespace ui
