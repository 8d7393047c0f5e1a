// The key reader and the mouse, for both faces: one queue of BIOS keys and
// one of mouse events. The terminal face fills them from ncurses (Drain); the
// headless face from the test's script (FeedKey, FeedText, FeedMouse).
//
// ReadKey never spins: with nothing queued it draws the screen and waits on
// the keyboard source of the clock in force, then looks again. On the
// FakeClock a scheduled event may feed the key; an empty script makes the
// wait throw FakeClock::Stalled.
#include "platform/dos/clock.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_state.h"
#include "platform/screen/terminal_face.h"

namespace platform::screen {

namespace {

uint8_t PlainScan(uint8_t ch) {
  switch (ch) {
    case 13: return 28;
    case 27: return 1;
    case 8: return 14;
    case 9: return 15;
    case 10: return 28;  // Ctrl-Enter
    default: return 0;
  }
}

int ButtonOf(MouseEvent event) {
  switch (event) {
    case MouseEvent::kLeftButton: return 1;
    case MouseEvent::kRightButton: return 2;
    default: return 0;
  }
}

}  // namespace

bool KeyPressed() {
  if (IsTerminal()) terminal::Drain();
  return !State().keys.empty();
}

Key ReadKey() {
  ScreenState& s = State();
  for (;;) {
    if (IsTerminal()) terminal::Drain();
    if (!s.keys.empty()) {
      Key key = s.keys.front();
      s.keys.pop_front();
      return key;
    }
    WaitForKeyOrMouse(-1);
  }
}

void WaitForKeyOrMouse(int ms) {
  ScreenState& s = State();
  if (IsTerminal()) terminal::Drain();
  if (!s.keys.empty() || !s.mouse_events.empty()) return;
  Refresh();
  if (IsTerminal()) {
    int due = terminal::PendingKeyDueMs();
    if (due >= 0 && (ms < 0 || due < ms)) ms = due;
  }
  platform::dos::TheClock().WaitForInput(ms, platform::dos::kWakeKeyboard);
}

bool MousePresent() { return State().mouse_present; }

int MouseButtons() {
  if (IsTerminal()) terminal::Drain();
  const ScreenState& s = State();
  int buttons = s.mouse_held;
  for (MouseEvent e : s.mouse_events) buttons |= ButtonOf(e);
  return buttons;
}

MouseEvent TakeMouseEvent() {
  if (IsTerminal()) terminal::Drain();
  ScreenState& s = State();
  if (s.mouse_events.empty()) return MouseEvent::kNone;
  MouseEvent e = s.mouse_events.front();
  s.mouse_events.pop_front();
  return e;
}

void FeedKey(Key key) { State().keys.push_back(key); }

void FeedText(const std::string& text) {
  for (char c : text) {
    uint8_t ch = static_cast<uint8_t>(c);
    FeedKey(Key{ch, PlainScan(ch)});
  }
}

void FeedMouse(MouseEvent event) {
  if (event != MouseEvent::kNone) State().mouse_events.push_back(event);
}

void ClearInput() {
  ScreenState& s = State();
  s.keys.clear();
  s.mouse_events.clear();
}

}  // namespace platform::screen
