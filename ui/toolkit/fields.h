// One-line input forms: a set of fields, each bound to a text of the
// caller, edited in place on the screen, with a hint shown while a field is
// being edited. One form is in force at a time (Create_Fields ..
// Dispose_fields), as the toolkit's dialogs use it.
//
// Format: one character per position; the field is as wide as its format.
// Every position takes any printable character (32..126); '*' is the
// character the program writes. Typing is refused when the text has as many
// characters as the field has positions. A bound text that is longer than
// its field when editing starts is kept whole, never cut: the field then
// shows the part around the cursor.
//
// Editing a field: the cursor starts after the last character. Left, Right,
// Home and End move it; Backspace deletes the character before it, Del the
// one under it; Ins switches between inserting (the start) and
// overwriting; Alt-D clears the field; Alt-E clears every field. With the
// first-character option on, a printable key as the first key acted on in a
// field replaces the whole text; any other key first (Home, an arrow, Del)
// leaves the text for editing. The option applies to a field's first entry
// in an EditFields run only: a field entered again (also by a move that
// re-enters the same field, as Up, Down and Tab do in a one-field form)
// keeps its text for editing.
//
// Moving: Up and the mouse wheel up go to the field's up neighbour, Down and
// wheel down to its down neighbour, Tab, Enter, Ctrl-Right and mouse right
// to its right neighbour, Shift-Tab, Ctrl-Left and mouse left to its left
// neighbour (a neighbour 0 means none: the key is a bad key). A move, also
// to the same field, first stores the field's text into its bound text.
//
// Ending: F10 stores every field and ends; Esc (and the right mouse button)
// ends without storing when Esc is allowed, so each bound text keeps the
// value of its last store. A key the editor cannot use beeps when the beep
// option is on.
//
// Colours: the field being edited, the other fields, and the hint.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ui::toolkit {

// Key codes the form uses beyond keys.h.
constexpr uint8_t kKeyCtrlLeft = 243;   // 128 + scan 115
constexpr uint8_t kKeyCtrlRight = 244;  // 128 + scan 116

struct FieldColourScheme {
  int edit_fore = 15;   // the field being edited
  int edit_back = 0;
  int other_fore = 0;   // the other fields
  int other_back = 15;
  int hint_fore = 15;   // the hint of the field being edited
  int hint_back = 0;
};

void SetFieldColours(int edit_fore, int edit_back, int other_fore, int other_back, int hint_fore,
                     int hint_back);
const FieldColourScheme& FieldColoursInForce();

// What the hook may tell the editor to do with a key, through `action`.
enum FieldAction : int {
  kFieldActionNone = 0,    // handle the key as usual (0 as key: ignore it)
  kFieldActionFinish = 1,  // end as with F10
  kFieldActionAbort = 2,   // end as with Esc (even when Esc is not allowed)
};

// Seen first for every key, before the editor acts on it. `field` is the
// field being edited; the hook may set another field's id, and the editor
// then stores the current field and moves there before it acts on the key.
// `action` comes in as kFieldActionNone. Setting the key to 0 (and the
// action to none) swallows the key.
using FieldKeyHook = std::function<void(uint8_t& key, int& field, int& action)>;

// Starts a new form of `count` fields (ids 1..count), without hook, with
// every option off. A form still in force is dropped first.
void Create_Fields(int count);
// Places field `id` at (col, row) with its neighbour ids.
void Add_Field(int id, int up, int down, int left, int right, int col, int row);
// Binds field `id` to `text` (held by reference until Dispose_fields) with
// `format`, whose length is the field's width.
void BindField(int id, std::string& text, const std::string& format);
// The hint shown at (col, row) while field `id` is being edited; what it
// covers is put back when the field is left and when editing ends.
void Add_Message(int id, int col, int row, const std::string& hint);
// first_clears: the first printable key in a field replaces its text.
// beep: a bad key sounds a beep. esc_allowed: Esc ends the editing.
void SetFieldOptions(bool first_clears, bool beep, bool esc_allowed);
// The hook (an empty function removes it).
void SetFieldKeyHook(FieldKeyHook hook);

// Shows every field and edits from field `first` until F10 or Esc. Returns
// the ending key: kKeyF10 (196) or kKeyEsc (27). Fields that were never
// bound or placed are skipped; with no usable field it returns Esc at once.
// The cursor is left where editing ended; the fields stay drawn.
uint8_t EditFields(int first);

// Drops the form: its fields, bindings, hints and hook.
void Dispose_fields();

}  // namespace ui::toolkit
