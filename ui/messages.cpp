// The system's message windows, the colour schemes it hands to the
// toolkit's menu, pick list and fields, and the two waits.
//
// Choices and mendings:
// - A window keeps the cursor as its caller had it: the notice hides the
//   cursor only while it is shown, and closing it gives the cursor back
//   (hiding it before the window opened would leave it hidden for good).
// - A text too long for the screen stays inside its window: the window is
//   kept within columns 1-80 and the text is cut to the 78 columns inside
//   the frame. Up to 75 characters the window spans exactly its columns.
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
constexpr int kPressEscMinText = 10;
const std::string kPressEsc = " Press <Esc> ";

// Notices that could not open and whose close is still to come.
int unopened_notices = 0;

struct Colours {
  int fore, back;
};

// Opens the window of a message for `text` (as wide as for a text of at
// least `min_len` characters), hides the cursor and writes the text; false
// when no window could open.
bool OpenMessage(int row, const std::string& text, int min_len, Colours frame, Colours writing) {
  std::string shown = text.substr(0, std::min(text.size(), kInsideWidth));
  int n = std::max(static_cast<int>(shown.size()), min_len);
  int x1 = 38 - n / 2;
  int x2 = x1 + n + 4;
  x1 = std::max(x1, 1);
  x2 = std::min(x2, screen::kCols);
  if (!tk::OpenWindow(x1, row, x2, row + 4, frame.fore, frame.back, kMessageFrame)) return false;
  screen::SetTextForeground(15);
  tk::CursorOff();
  int col = std::max(x1 + 1, 40 - static_cast<int>(shown.size()) / 2);
  tk::WriteAt(col, row + 2, writing.fore, writing.back, shown);
  return true;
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
  if (!OpenMessage(row, text, 0, frame, writing)) ++unopened_notices;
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
  bool opened = OpenMessage(row, text, kPressEscMinText, frame, writing);
  if (opened) tk::WriteCentred(row + 4, press.fore, press.back, kPressEsc);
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

void InitDialogs() {
  serial::StopwatchClear(serial::WaitStopwatch);
  app::settings.LineTerminator = "\n";
  app::SavedTerminator = "\n";
}

}  // namespace ui
