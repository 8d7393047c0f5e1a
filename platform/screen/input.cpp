// The key reader and the mouse, for both faces: one queue of BIOS keys and
// one of mouse events. The terminal face fills them from ncurses (Drain); the
// headless face from the test's script (FeedKey, FeedText, FeedMouse).
//
// ReadKey never spins: with nothing queued it draws the screen and waits on
// the keyboard source of the clock in force, then looks again. On the
// FakeClock a scheduled event may feed the key; an empty script makes the
// wait throw FakeClock::Stalled.
//
// KeyPressed, ReadKey, MouseButtons and TakeMouseEvent each look at the
// terminal first (Drain); LookForInput looks once, and the Queued forms then
// take what it found without looking again.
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
  for (;;) {
    if (IsTerminal()) terminal::Drain();
    if (Key key; TakeQueuedKey(key)) return key;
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

namespace {
int64_t input_looks = 0;
}  // namespace

bool LookForInput() {
  ++input_looks;
  if (IsTerminal()) terminal::Drain();
  const ScreenState& s = State();
  return !s.keys.empty() || !s.mouse_events.empty();
}

bool TakeQueuedKey(Key& key) {
  ScreenState& s = State();
  if (s.keys.empty()) return false;
  key = s.keys.front();
  s.keys.pop_front();
  return true;
}

MouseEvent TakeQueuedMouseEvent() {
  ScreenState& s = State();
  if (s.mouse_events.empty()) return MouseEvent::kNone;
  const MouseEvent e = s.mouse_events.front();
  s.mouse_events.pop_front();
  return e;
}

int FindQueuedKey(bool (*match)(const Key& key)) {
  const ScreenState& s = State();
  for (std::size_t i = 0; i < s.keys.size(); ++i) {
    if (match(s.keys[i])) return static_cast<int>(i);
  }
  return -1;
}

int64_t InputLookCount() { return input_looks; }

MouseEvent TakeMouseEvent() {
  if (IsTerminal()) terminal::Drain();
  return TakeQueuedMouseEvent();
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
