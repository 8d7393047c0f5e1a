// How the terminal's keys become the BIOS keys the program expects: a pure
// translation of what ncurses decoded (a key code or a typed character) into
// the BIOS (character, scan code) pair, and the Esc prefix by which terminals
// send Alt.
//
// The key table (BIOS codes as an enhanced PC keyboard gives them):
// - Plain characters carry their US-layout scan code: letters, digits and
//   punctuation, Space 57, Enter 13/28, Esc 27/1, Tab 9/15, Backspace 8/14
//   (DEL 127, Ctrl-H and KEY_BACKSPACE all give 8/14), Ctrl-J 10/36, Ctrl-
//   letters 1..26 with the letter's scan code, Ctrl-Space (0, 3).
// - Typed characters beyond ASCII become their code-page-437 byte with scan
//   code 0; those the code page lacks are dropped.
// - F1-F10 (0, 59-68), F11/F12 (0, 133/134); the terminal's shifted function
//   keys (F13-F24) give Shift-F1.. (0, 84-93, 135, 136), its Ctrl ones
//   (F25-F48) Ctrl-F1.. (0, 94-103, 137, 138), its Alt ones (F49-F60) and an
//   Esc before F1-F12 give Alt-F1.. (0, 104-113, 139, 140).
// - Home 71, Up 72, PgUp 73, Left 75, keypad centre 76, Right 77, End 79,
//   Down 80, PgDn 81, Ins 82, Del 83; Shift with them gives the same codes;
//   Ctrl gives Ctrl-Left 115, Ctrl-Right 116, Ctrl-End 117, Ctrl-PgDn 118,
//   Ctrl-Home 119, Ctrl-PgUp 132, Ctrl-Up 141, Ctrl-Down 145, Ctrl-Ins 146,
//   Ctrl-Del 147; Alt (the terminal's modifier or an Esc before the key) gives
//   Alt-Home 151, Alt-Up 152, Alt-PgUp 153, Alt-Left 155, Alt-Right 157,
//   Alt-End 159, Alt-Down 160, Alt-PgDn 161, Alt-Ins 162, Alt-Del 163. When a
//   terminal reports Ctrl and Alt together, Alt wins. Shift-Tab (0, 15).
// - Alt with a letter (either case) gives (0, the letter's scan code: Alt-Q
//   16 ... Alt-P 25, Alt-A 30 ... Alt-L 38, Alt-Z 44 ... Alt-M 50); Alt with
//   1..9, 0, '-', '=' gives (0, 120-131); Alt with [ ] ; ' ` \ , . / gives
//   (0, their scan code); Alt-Backspace (0, 14), Alt-Enter (0, 28), Alt-Tab
//   (0, 165). Any other key after an Esc has no Alt form: it comes as Esc and
//   then the key itself.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/screen/screen.h"

namespace platform::screen {

// One input as ncurses decoded it.
struct TermInput {
  bool is_code = false;  // `value` is an ncurses key code (KEY_UP, KEY_F(1), ...)
  int value = 0;         // the key code, or the Unicode character typed
  // ncurses' name of the key code; it is what tells the codes without a
  // constant apart ("kUP5" is Ctrl-Up). May be empty for the others.
  std::string name;
};

// Translates one input, with `alt` when an Esc came just before it, into the
// BIOS key. False when the input has no BIOS form (with `alt`: no Alt form).
bool TranslateKey(const TermInput& in, bool alt, Key& key);

// What wakes the program when a lone Esc falls due. A program may wait on
// the keyboard source of the clock from anywhere (a wait on the serial line
// that also listens for keys, say), not only through WaitForKeyOrMouse; while
// an Esc is held, no byte arrives to end such a wait, so the alarm does: from
// the moment given to Set until Clear, every wait on the keyboard source is
// woken, as it is by a byte the key reader has not taken yet.
class KeyAlarm {
 public:
  virtual ~KeyAlarm() = default;
  // Wakes the keyboard source from `at_ms` on (at once when that has passed);
  // replaces an earlier moment.
  virtual void Set(int64_t at_ms) = 0;
  // The keyboard source is no longer woken by the alarm.
  virtual void Clear() = 0;
};

// Turns an Esc followed within kAltDelayMs by a key into that key's Alt form;
// a lone Esc becomes Esc (27, 1) once the delay has passed. Times are
// milliseconds on any clock that does not go back. With an alarm, the alarm
// is set to the moment the held Esc falls due while one is held, and cleared
// when none is.
class AltPrefixer {
 public:
  static constexpr int kAltDelayMs = 100;

  explicit AltPrefixer(KeyAlarm* alarm = nullptr) : alarm_(alarm) {}

  // Takes one input that arrived at `now_ms`; appends the keys it completes.
  void Input(const TermInput& in, int64_t now_ms, std::deque<Key>& out);
  // Appends the pending Esc once its delay has passed.
  void Tick(int64_t now_ms, std::deque<Key>& out);
  // Milliseconds until the pending Esc is due (0 when it is), -1 when no Esc
  // is pending.
  int DueMs(int64_t now_ms) const;
  // Forgets a pending Esc.
  void Clear() { Release(); }

 private:
  void Hold(int64_t now_ms);
  void Release();

  KeyAlarm* alarm_ = nullptr;
  bool pending_ = false;
  int64_t since_ms_ = 0;
};

}  // namespace platform::screen
