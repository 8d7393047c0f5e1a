// The key reader: BIOS keys and mouse events of platform/screen turned into
// the one-byte key codes of keys.h.
//
// Every wait is platform::screen::WaitForKeyOrMouse, which blocks on the
// keyboard source of the clock in force (woken for keys and mouse events
// alike, and cut short while a lone Esc waits to be told from an Alt key)
// and draws the screen first, so what the program drew is seen while it
// waits. Both queues are looked at again after every return; nothing spins.
//
// Choices the contract leaves open:
// - A key with character 0xE0 and a scan code is an extended key too (the
//   grey cursor keys of an enhanced keyboard); character 0xE0 with scan 0 is
//   the plain character 224.
// - Codes looked ahead at are held in this file: one key code and one mouse
//   code. While the mouse is not polled its events are dropped (a held
//   mouse code too), as a mouse that is not listened to reports nothing.
#include "ui/toolkit/keys.h"

#include <optional>

#include "platform/screen/screen.h"

namespace ui::toolkit {

namespace screen = platform::screen;

bool MouseInUse = true;

namespace {

std::optional<uint8_t> held_key;
std::optional<uint8_t> held_mouse;

bool MousePolled() { return MouseInUse && screen::MousePresent(); }

bool InTable(int scan) {
  return (scan >= 15 && scan <= 25) || (scan >= 30 && scan <= 38) || (scan >= 44 && scan <= 50) ||
         (scan >= 59 && scan <= 68) || (scan >= 71 && scan <= 73) || scan == 75 || scan == 77 ||
         (scan >= 79 && scan <= 127);
}

// The code of a BIOS key; nothing for an extended key outside the table.
std::optional<uint8_t> CodeOf(screen::Key key) {
  bool extended = key.ch == 0 || (key.ch == 0xE0 && key.scan != 0);
  if (!extended) return key.ch;
  if (InTable(key.scan)) return static_cast<uint8_t>(128 + key.scan);
  if (key.scan >= 128 && key.scan <= 140) return static_cast<uint8_t>(key.scan + 6);
  return std::nullopt;
}

std::optional<uint8_t> CodeOf(screen::MouseEvent event) {
  switch (event) {
    case screen::MouseEvent::kWheelUp: return kMouseUp;
    case screen::MouseEvent::kWheelDown: return kMouseDown;
    case screen::MouseEvent::kLeft: return kMouseLeft;
    case screen::MouseEvent::kRight: return kMouseRight;
    case screen::MouseEvent::kRightButton: return kMouseRightButton;
    case screen::MouseEvent::kLeftButton: return kMouseLeftButton;
    case screen::MouseEvent::kNone: break;
  }
  return std::nullopt;
}

// Moves the next usable key and mouse event, if any, into the held codes,
// after one look at the keyboard. Never blocks.
void LookAhead() {
  screen::LookForInput();
  for (screen::Key key; !held_key && screen::TakeQueuedKey(key);) held_key = CodeOf(key);
  if (!MousePolled()) {
    // Events of a mouse that is not polled are dropped, so that a click made
    // meanwhile does not act later when the mouse is polled again.
    held_mouse.reset();
    while (screen::TakeQueuedMouseEvent() != screen::MouseEvent::kNone) {
    }
    return;
  }
  while (!held_mouse) {
    screen::MouseEvent event = screen::TakeQueuedMouseEvent();
    if (event == screen::MouseEvent::kNone) break;
    held_mouse = CodeOf(event);
  }
}

// A queued BIOS key whose code is Esc or Ctrl-C (plain keys give their
// character).
bool IsStopBiosKey(const screen::Key& key) {
  const std::optional<uint8_t> code = CodeOf(key);
  return code && IsStopKey(*code);
}

// Where the first stop key waits: -2 none, -1 the held key, else its place
// in the queue behind the held key.
int StopKeyPlace() {
  LookAhead();
  if (!held_key) return -2;  // nothing held: nothing queued either
  if (IsStopKey(*held_key)) return -1;
  const int at = screen::FindQueuedKey(IsStopBiosKey);
  return at >= 0 ? at : -2;
}

std::optional<uint8_t> TakeHeld() {
  LookAhead();
  std::optional<uint8_t> code;
  if (held_key) {
    code.swap(held_key);
  } else if (held_mouse) {
    code.swap(held_mouse);
  }
  return code;
}

}  // namespace

uint8_t WaitKey() {
  for (;;) {
    if (std::optional<uint8_t> code = TakeHeld()) return *code;
    screen::WaitForKeyOrMouse(-1);
  }
}

bool KeyWaiting() {
  LookAhead();
  return held_key || held_mouse;
}

int PeekKey() {
  LookAhead();
  if (held_key) return *held_key;
  if (held_mouse) return *held_mouse;
  return -1;
}

int MouseState() {
  if (!MousePolled()) return 0;
  int buttons = screen::MouseButtons();
  // A button event looked ahead at still counts as held until it is read.
  if (held_mouse == kMouseLeftButton) buttons |= 1;
  if (held_mouse == kMouseRightButton) buttons |= 2;
  return buttons;
}

void ResetKeys() {
  held_key.reset();
  held_mouse.reset();
}

bool IsStopKey(int code) { return code == kKeyEsc || code == kKeyCtrlC; }

bool StopKeyWaiting() { return StopKeyPlace() != -2; }

bool TakeStopKey() {
  const int place = StopKeyPlace();
  if (place == -2) return false;
  held_key.reset();
  for (int i = 0; i <= place; ++i) {
    screen::Key key;
    screen::TakeQueuedKey(key);
  }
  return true;
}

}  // namespace ui::toolkit
