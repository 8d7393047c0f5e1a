// The one-field input screen that every dialog of the program asks through,
// its key hook, and the help window of the editing keys.
//
// The screen is a window over rows 17 to 23, as wide as its widest part
// (field and prompt, title, hint) plus six columns and centred on column 40:
// the title centred on its top edge, "Press <F1> for Help" on row 19, the
// prompt and the field on row 21 and the hint on its bottom edge. The field
// starts with the caller's text; a printable key typed first replaces it,
// an editing key first keeps it for editing, and so does a move (Up, Down,
// Tab, the mouse wheel), which re-enters the one field. Enter, F10, End and the left
// mouse button accept the input; Esc (or the right button) leaves it.
//
// Choice: a text longer than the field (a picked pathname can be) is kept
// whole and scrolls inside the field; it is never cut, as a cut pathname
// names another file.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// Rows of the input screen's window.
constexpr int kInputTop = 17;
constexpr int kInputBottom = 23;

// Edits `text` in place in the input screen. `format` is a run of '*', one
// per position of the field. Returns aborted: true when the input was left
// with Esc, false when a finishing key accepted it. The text is stored back
// when the input is accepted, and also whenever the editor moves between
// fields (Tab, Up, Down re-enter the one field), so after Esc it keeps the
// value of its last store. The window is closed before it returns.
bool InputScreen(std::string& text, const std::string& title, const std::string& prompt,
                 const std::string& hint, const std::string& format);

// The input screen's key hook: Enter (13), the left mouse button (133),
// F10 (196) and End (207) all become F10, the editor's finishing key, and
// set `aborted` to false (so End accepts the input rather than moving to the
// end of the field); F1 (187) opens EditingKeysHelp. Every other key passes
// unchanged.
void InputKeyHook(uint8_t& key, int& field, int& action, bool& aborted);

// Acts only when `key` is F1: shows the "Editing Keys" window over columns
// 38-80, rows 3-23, waits for one key or mouse event, closes the window and
// sets key and action to 0 so the editor ignores the F1.
void EditingKeysHelp(uint8_t& key, int& field, int& action);

}  // namespace ui
