// A small program for the terminal test: starts the terminal face, draws a
// framed box with code-page-437 frame characters and glyphs, and shows every
// key it reads as its BIOS pair until 'q' ends it through the exit chain.
// 'k' ends it with SIGTERM instead, through the fatal-signal path. 'w' makes
// it wait from then on as a wait on the serial line that also listens for
// keys does: on the clock's keyboard source itself, not through
// WaitForKeyOrMouse. Mouse events are shown as they come.
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/dos/signals.h"
#include "platform/screen/screen.h"

namespace {

using namespace platform::screen;

platform::dos::ExitProc g_previous_exit = nullptr;

void StopScreen() {
  Stop();
  if (g_previous_exit != nullptr) g_previous_exit();
}

void DrawBox() {
  const uint8_t a = Attr(14, 1);
  std::string top(38, '\xCD'), bottom(38, '\xCD');
  PutText(2, 2, "\xD5" + top + "\xB8", a);
  for (int row = 3; row <= 6; ++row) PutText(2, row, "\xB3" + std::string(38, ' ') + "\xB3", a);
  PutText(2, 7, "\xD4" + bottom + "\xBE", a);
  PutText(4, 3, "PROBE \x18\x19 \x10\x11 \xFB", a);
  PutText(4, 4, "keys show below; q quits", a);
}

const char* MouseName(MouseEvent e) {
  switch (e) {
    case MouseEvent::kWheelUp: return "WHEELUP";
    case MouseEvent::kWheelDown: return "WHEELDOWN";
    case MouseEvent::kLeftButton: return "LEFTBUTTON";
    case MouseEvent::kRightButton: return "RIGHTBUTTON";
    default: return "OTHER";
  }
}

}  // namespace

int main() {
  platform::dos::InstallFatalSignalHandlers();
  if (!StartTerminal()) return 2;
  g_previous_exit = platform::dos::GetExitProc();
  platform::dos::SetExitProc(StopScreen);
  DrawBox();
  PutText(4, 5, MousePresent() ? "mouse: yes" : "mouse: no", Attr(14, 1));
  int line = 0;
  int count = 0;
  bool on_clock = false;
  for (;;) {
    SetCursor(1, 24);
    for (MouseEvent e = TakeMouseEvent(); e != MouseEvent::kNone; e = TakeMouseEvent()) {
      PutText(2, 8, std::string("MOUSE ") + MouseName(e) + "      ", 0x07);
    }
    if (!KeyPressed()) {
      if (on_clock) {
        Refresh();
        platform::dos::TheClock().WaitForInput(-1, platform::dos::kWakeKeyboard);
      } else {
        WaitForKeyOrMouse(-1);
      }
      continue;
    }
    Key k = ReadKey();
    char text[40];
    ++count;
    std::snprintf(text, sizeof text, "#%d KEY %d %d.   ", count, k.ch, k.scan);
    PutText(2, 10 + line, text, 0x07);
    PutText(1, 9, std::string("LAST ") + text, 0x07);
    line = (line + 1) % 12;
    if (k.ch == 'q') platform::dos::Halt(0);
    if (k.ch == 'k') std::raise(SIGTERM);
    if (k.ch == 'w') {
      on_clock = true;
      PutText(4, 6, "waits on the clock", Attr(14, 1));
    }
  }
}
