// The directory picker: a box that lists one directory, its subdirectories
// and the files that match a mask, and lets the user walk the tree and
// choose a file.
//
// The mask is a pattern with the wildcards * and ? (an empty one means
// "*.*"); when it has a directory part ("src/*.c", "/tmp/*"), the picker
// starts in that directory, otherwise in the current directory. The current
// directory of the process is never changed: the picker browses by path.
//
// Entries, in order: ".." (except at the root), the subdirectories, then the
// files matching the mask, each group sorted by name without regard to case.
// Hidden entries (names beginning with a dot) and anything that is neither a
// file nor a directory are not shown. Names are the real names on disk.
//
// The box, framed in style 2: its top edge at `top`, then a header row with
// the directory being shown (cut from the left when it is too long), then
// `rows` rows of entries, then the bottom edge. Line-per-file view: one entry
// a row, 64 columns inside: the name (cut to 32), the size or "<DIR>", the
// date and time of the last change as YYYY-MM-DD HH:MM. Five-column view:
// five entries a row, 14 columns each, in reading order, showing the DOS
// short names. The box is drawn in a window, so that what it covered comes
// back when the picker returns.
//
// Keys: Up, Down (mouse wheel), PgUp, PgDn, Home, End; in the five-column
// view Left and Right move by one entry and Up and Down by one row. A letter
// or digit moves to the next entry whose name begins with it (without regard
// to case). Enter (left button) on ".." goes up and highlights the directory
// just left; on a directory opens it (or, with open_directories off, chooses
// it); on a file chooses it. Esc and the right button leave without a choice.
// A directory that cannot be read is not entered (a beep).
#pragma once

#include <string>

namespace ui::toolkit {

struct DirPickerColours {
  int frame_fore = 15;
  int frame_back = 0;
  int header_fore = 15;  // the header row, on area_back
  int area_back = 0;     // background of the header and entry rows
  int file_fore = 15;    // file names, on area_back
  int dir_fore = 7;      // directory names, on area_back
  int bar_fore = 0;      // the highlight bar
  int bar_back = 7;
};

struct DirPickerSettings {
  int left = 0;                  // left edge of the box; 0 centres it
  int top = 4;                   // top edge of the box
  int rows = 8;                  // entry rows shown
  bool five_columns = false;     // false: one entry a line
  bool open_directories = true;  // Enter on a directory opens it
  DirPickerColours colours;
};

// Codes of DirectoryPicker.
constexpr int kPickerChosen = 0;
constexpr int kPickerEscaped = 1;
constexpr int kPickerNoDirectory = 3;  // the start directory cannot be read

// Runs the picker. On code 0, `pathname` is the absolute path of the chosen
// entry ('/'-separated, real names); otherwise it is empty. A box that cannot
// be opened (ten windows already open) gives kPickerEscaped at once.
int DirectoryPicker(const std::string& mask, std::string& pathname,
                    const DirPickerSettings& settings);

}  // namespace ui::toolkit
