// One-line input forms (see fields.h for the keys and the rules).
#include "ui/toolkit/fields.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/screen/screen.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/kept_cells.h"
#include "ui/toolkit/windows.h"
#include "ui/toolkit/writing.h"

namespace ui::toolkit {

namespace {

// Editing works on buffer. The bound text is copied in when a run starts and written back when the
// field is left or the run finishes. The four directions hold field ids; one that is not usable,
// such as 0, means there is no move that way.
struct Field {
  bool placed = false;
  int up = 0, down = 0, left = 0, right = 0;
  int col = 0, row = 0;
  std::string* text = nullptr;  // the bound text
  int width = 0;
  std::string buffer;           // the text being edited
  bool has_hint = false;
  int hint_col = 0, hint_row = 0;
  std::string hint;
};

struct Form {
  std::vector<Field> fields;  // [1..count]; element 0 unused
  bool first_clears = false;
  bool beep = false;
  bool esc_allowed = false;
  FieldKeyHook hook;
};

// The single form that the set-up functions fill and Editor works on, so only one can exist at a
// time.
Form form;
// Kept outside the form, so the colours survive Create_Fields and Dispose_fields.
FieldColourScheme field_colours;

// The vector holds count + 1 elements, so with three fields the ids 1 to 3 pass, while 0, negative
// and larger ids give null.
Field* FieldById(int id) {
  if (id < 1 || id >= static_cast<int>(form.fields.size())) return nullptr;
  return &form.fields[static_cast<std::size_t>(id)];
}

// The test that guards every move and every loop over the fields: an id that was never placed,
// never bound or bound with an empty format is passed over.
bool Usable(int id) {
  const Field* f = FieldById(id);
  return f != nullptr && f->placed && f->text != nullptr && f->width > 0;
}

bool Printable(uint8_t key) { return key >= 32 && key <= 126; }

// One run of EditFields.
class Editor {
 public:
  explicit Editor(int first) : entered_(form.fields.size(), false) {
    // All buffers are filled before anything is drawn. A bound text longer than its field is taken
    // whole, and the field scrolls over it.
    for (std::size_t id = 1; id < form.fields.size(); ++id)
      if (Usable(static_cast<int>(id))) form.fields[id].buffer = *form.fields[id].text;
    for (std::size_t id = 1; id < form.fields.size(); ++id)
      if (Usable(static_cast<int>(id))) Show(static_cast<int>(id), false);
    current_ = first;
    if (!Usable(current_)) {
      // When the wanted field cannot be used, this stops at the lowest id that can. EditFields has
      // made sure that there is one.
      for (std::size_t id = 1; id < form.fields.size() && !Usable(current_); ++id)
        current_ = static_cast<int>(id);
    }
    EnterField(current_);
  }

  uint8_t Run() {
    for (;;) {
      Show(current_, true);
      uint8_t key = WaitKey();
      int field = current_;
      int action = kFieldActionNone;
      // The hook sees each key before the editor does and may change the key, ask for another
      // field or end the run. Its field and action start as "stay here" and "nothing".
      if (form.hook) form.hook(key, field, action);
      if (action == kFieldActionFinish) return Finish();
      if (action == kFieldActionAbort) return Abort();
      // The move comes before the key is handled, so a key the hook leaves in place acts on the
      // new field. A key set to 0 is swallowed after the move.
      if (field != current_ && Usable(field)) MoveTo(field);
      if (key == 0) continue;
      const bool armed = armed_;
      // Any key uses up the right to replace the old text, so an arrow key first means the text is
      // edited. It is cleared before the switch because a move in there may arm the next field.
      armed_ = false;
      switch (key) {
        case kKeyF10:
          return Finish();
        case kKeyEsc:
        case kMouseRightButton:
          if (form.esc_allowed) return Abort();
          Bad();
          break;
        case kKeyLeft:
          if (pos_ > 0) --pos_;
          break;
        case kKeyRight:
          if (pos_ < Size()) ++pos_;
          break;
        case kKeyHome:
          pos_ = 0;
          break;
        case kKeyEnd:
          pos_ = Size();
          break;
        case kKeyBackspace:
          if (pos_ > 0) Text().erase(static_cast<std::size_t>(--pos_), 1);
          break;
        case kKeyDel:
          if (pos_ < Size()) Text().erase(static_cast<std::size_t>(pos_), 1);
          break;
        case kKeyIns:
          insert_ = !insert_;
          break;
        case kKeyAltD:
          Text().clear();
          pos_ = 0;
          break;
        case kKeyAltE:
          // Empties the buffers of all usable fields. The current one is skipped in the redraw
          // because Run shows it at the top of its next round.
          for (std::size_t id = 1; id < form.fields.size(); ++id) {
            if (!Usable(static_cast<int>(id))) continue;
            form.fields[id].buffer.clear();
            if (static_cast<int>(id) != current_) Show(static_cast<int>(id), false);
          }
          pos_ = 0;
          break;
        case kKeyUp:
        case kMouseUp:
          Move(Current().up);
          break;
        case kKeyDown:
        case kMouseDown:
          Move(Current().down);
          break;
        case kKeyTab:
        case kKeyEnter:
        case kKeyCtrlRight:
        case kMouseRight:
          Move(Current().right);
          break;
        case kKeyShiftTab:
        case kKeyCtrlLeft:
        case kMouseLeft:
          Move(Current().left);
          break;
        default:
          if (Printable(key)) {
            if (armed) {
              Text().clear();
              pos_ = 0;
            }
            Type(static_cast<char>(key));
          } else {
            Bad();
          }
          break;
      }
    }
  }

 private:
  Field& Current() { return form.fields[static_cast<std::size_t>(current_)]; }
  std::string& Text() { return Current().buffer; }
  int Size() { return static_cast<int>(Text().size()); }

  void Bad() {
    if (form.beep) platform::screen::Beep();
  }

  void Type(char ch) {
    std::string& text = Text();
    // Overwriting is possible only on an existing character; at the end of the text a key is added
    // even with insert off. The width limits only what is added, so a full field can still be
    // overwritten. With width 8 and 8 characters, a ninth is refused through Bad.
    if (!insert_ && pos_ < Size()) {
      text[static_cast<std::size_t>(pos_++)] = ch;
    } else if (Size() < Current().width) {
      text.insert(static_cast<std::size_t>(pos_++), 1, ch);
    } else {
      Bad();
    }
  }

  void EnterField(int id) {
    current_ = id;
    Field& f = Current();
    // The cursor starts behind the last character, so typing carries on the text unless the field
    // is armed.
    pos_ = static_cast<int>(f.buffer.size());
    offset_ = 0;
    // Only a field's first entry replaces its text at the first typed key:
    // coming back to it (a move to the same field, too) keeps it for editing.
    armed_ = form.first_clears && !entered_[static_cast<std::size_t>(id)];
    entered_[static_cast<std::size_t>(id)] = true;
    if (f.has_hint && !f.hint.empty()) {
      // The cells must be kept before the hint is written over them. The right edge is inclusive:
      // a hint of 10 characters at column 5 ends at column 14.
      hint_under_.emplace(f.hint_col, f.hint_row,
                          f.hint_col + static_cast<int>(f.hint.size()) - 1, f.hint_row);
      WriteAt(f.hint_col, f.hint_row, field_colours.hint_fore, field_colours.hint_back, f.hint);
    }
  }

  // Stores the buffer in the bound text, draws the field from its first character in the colours
  // of the others and takes its hint away. It must run while current_ still names the old field,
  // which is why MoveTo calls it before EnterField.
  void LeaveField() {
    Field& f = Current();
    *f.text = f.buffer;
    offset_ = 0;
    Show(current_, false);
    hint_under_.reset();
  }

  void MoveTo(int id) {
    LeaveField();
    EnterField(id);
  }

  // A neighbour that is not usable leaves the cursor and the text as they are and beeps if the
  // form asks for it.
  void Move(int neighbour) {
    if (Usable(neighbour)) {
      MoveTo(neighbour);
    } else {
      Bad();
    }
  }

  uint8_t Finish() {
    // Writes back every usable field, not just the current one, since Alt-E may have emptied
    // buffers of fields that were not entered.
    for (std::size_t id = 1; id < form.fields.size(); ++id)
      if (Usable(static_cast<int>(id))) *form.fields[id].text = form.fields[id].buffer;
    Show(current_, true);
    hint_under_.reset();
    return kKeyF10;
  }

  // Stores nothing itself: the current buffer is dropped, while fields left earlier in the run
  // were already written by LeaveField.
  uint8_t Abort() {
    hint_under_.reset();
    return kKeyEsc;
  }

  // Draws field `id`; the one being edited scrolls to show the cursor, which
  // is put there.
  void Show(int id, bool editing) {
    Field& f = form.fields[static_cast<std::size_t>(id)];
    const int size = static_cast<int>(f.buffer.size());
    int offset = 0;
    if (editing) {
      // Scrolling is needed when the text is longer than the field, or exactly fills it with the
      // cursor behind the last character. With width 8, size 8 and pos_ 8, offset_ becomes 1 and
      // the cursor stands on the field's last cell.
      if (size > f.width || (size == f.width && pos_ >= f.width)) {
        // Moving left past the first visible character pulls the view along; otherwise the view
        // stays where it was.
        offset_ = std::min(offset_, pos_);
        if (pos_ >= offset_ + f.width) offset_ = pos_ - f.width + 1;
      } else {
        offset_ = 0;
      }
      offset = offset_;
    }
    const std::string shown =
        FitText(offset < size ? f.buffer.substr(static_cast<std::size_t>(offset)) : "", f.width);
    if (editing) {
      WriteAt(f.col, f.row, field_colours.edit_fore, field_colours.edit_back, shown);
      GotoCell(f.col + pos_ - offset, f.row);
    } else {
      WriteAt(f.col, f.row, field_colours.other_fore, field_colours.other_back, shown);
    }
  }

  int current_ = 0;
  int pos_ = 0;
  int offset_ = 0;
  bool armed_ = false;
  // Sized once when the run starts, so the number of fields must not change while EditFields is
  // running.
  std::vector<bool> entered_;  // by field id: entered once in this run
  bool insert_ = true;
  std::optional<KeptCells> hint_under_;
};

}  // namespace

void SetFieldColours(int edit_fore, int edit_back, int other_fore, int other_back, int hint_fore,
                     int hint_back) {
  field_colours =
      FieldColourScheme{edit_fore, edit_back, other_fore, other_back, hint_fore, hint_back};
}

const FieldColourScheme& FieldColoursInForce() { return field_colours; }

void Create_Fields(int count) {
  // Resets options, hook, hints and bindings too, so this call has to come before all the others
  // that set up a form. A negative count is taken as 0.
  form = Form{};
  form.fields.resize(static_cast<std::size_t>(std::max(0, count)) + 1);
}

void Add_Field(int id, int up, int down, int left, int right, int col, int row) {
  Field* f = FieldById(id);
  if (f == nullptr) return;
  f->placed = true;
  f->up = up;
  f->down = down;
  f->left = left;
  f->right = right;
  f->col = col;
  f->row = row;
}

void BindField(int id, std::string& text, const std::string& format) {
  Field* f = FieldById(id);
  if (f == nullptr) return;
  // Keeps a pointer to the caller's string, which must stay alive and in place until EditFields
  // has returned. Of the format only the length counts: "########" gives a field 8 characters
  // wide.
  f->text = &text;
  f->width = static_cast<int>(format.size());
}

void Add_Message(int id, int col, int row, const std::string& hint) {
  Field* f = FieldById(id);
  if (f == nullptr) return;
  f->has_hint = true;
  f->hint_col = col;
  f->hint_row = row;
  f->hint = hint;
}

void SetFieldOptions(bool first_clears, bool beep, bool esc_allowed) {
  form.first_clears = first_clears;
  form.beep = beep;
  form.esc_allowed = esc_allowed;
}

void SetFieldKeyHook(FieldKeyHook hook) { form.hook = std::move(hook); }

uint8_t EditFields(int first) {
  // Without this check the editor would be built on a field that cannot be used. A form with no
  // usable field reports kKeyEsc at once, as if the user had left it.
  bool any = false;
  for (std::size_t id = 1; id < form.fields.size(); ++id) any = any || Usable(static_cast<int>(id));
  if (!any) return kKeyEsc;
  Editor editor(first);
  return editor.Run();
}

// Drops the pointers to the callers' strings along with the hook, so nothing of the old form is
// reached afterwards.
void Dispose_fields() { form = Form{}; }

}  // namespace ui::toolkit
