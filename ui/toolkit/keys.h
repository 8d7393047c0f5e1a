// The key reader. A key code is one byte: a plain key gives its character
// (Enter 13, Esc 27); an extended key gives 128 + its BIOS scan code for the
// scan codes 15-25, 30-38, 44-50, 59-68, 71-73, 75, 77, 79-127 (F1 187,
// F10 196, Up 200, Alt-X 173), scan + 6 for scan codes 128-140; other
// extended keys are skipped. While MouseInUse is set the mouse is polled
// too: 128 wheel up, 129 wheel down, 130 left, 131 right, 132 right button,
// 133 left button.
//
// Keys come first: a waiting key is given before a waiting mouse event. The
// mouse codes 128-133 come only from the mouse (the scan codes 0-5 are not
// in the table). A key or mouse event that KeyWaiting or PeekKey has seen is
// held for the next WaitKey, so KeyWaiting is true exactly when WaitKey
// would return at once. KeyWaiting, PeekKey and the stop-key tests each
// look at the keyboard once (platform::screen::LookForInput).
//
// Esc and Ctrl-C are the keys that stop a transfer (IsStopKey). One typed
// behind other keys counts too: a transfer must not go on because a key
// came before the user's Esc.
#pragma once

#include <cstdint>

namespace ui::toolkit {

// Key codes the program names.
enum KeyCode : uint8_t {
  kKeyCtrlC = 3,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEsc = 27,
  kKeySpace = 32,
  kMouseUp = 128,
  kMouseDown = 129,
  kMouseLeft = 130,
  kMouseRight = 131,
  kMouseRightButton = 132,
  kMouseLeftButton = 133,
  kKeyShiftTab = 143,
  kKeyAltE = 146,
  kKeyAltR = 147,
  kKeyAltT = 148,
  kKeyAltU = 150,
  kKeyAltP = 153,
  kKeyAltA = 158,
  kKeyAltS = 159,
  kKeyAltD = 160,
  kKeyAltF = 161,
  kKeyAltG = 162,
  kKeyAltX = 173,
  kKeyAltC = 174,
  kKeyAltB = 176,
  kKeyF1 = 187,
  kKeyF10 = 196,
  kKeyHome = 199,
  kKeyUp = 200,
  kKeyPgUp = 201,
  kKeyLeft = 203,
  kKeyRight = 205,
  kKeyEnd = 207,
  kKeyDown = 208,
  kKeyPgDn = 209,
  kKeyIns = 210,
  kKeyDel = 211,
};

// Waits (without spinning) for the next key or, while MouseInUse, mouse
// event, and gives its code.
uint8_t WaitKey();
// True when a key (or, while MouseInUse, a mouse event) is waiting.
bool KeyWaiting();
// Buttons held: 0 none, 1 left, 2 right, 3 both (0 without a mouse or
// while MouseInUse is clear).
int MouseState();

// The code WaitKey would give next, without taking it; -1 when nothing is
// waiting. Extended keys that WaitKey skips are dropped here already.
int PeekKey();
// Forgets a code that KeyWaiting or PeekKey looked ahead at (a fresh start
// of the key reader, and tests).
void ResetKeys();

// Esc or Ctrl-C.
bool IsStopKey(int code);
// True when Esc or Ctrl-C is waiting, first or behind other keys; nothing
// is taken.
bool StopKeyWaiting();
// Takes the first Esc or Ctrl-C waiting together with the keys typed before
// it; true when there was one. Other keys (and mouse events) are left.
bool TakeStopKey();

// The toolkit polls the mouse while this is set and a mouse is present
// (platform::screen::MousePresent); the serial driver clears it while the
// mouse's UART belongs to the open port and sets it again on closing that
// port. Set at start, so that a present mouse is polled from the first key.
extern bool MouseInUse;

}  // namespace ui::toolkit
