// The directory picker (see dirpicker.h for the layout and the keys).
//
// It browses by path: the listing is read with FindFirst / FindNext on
// "<directory>/<pattern>", and the process's current directory is left alone.
#include "ui/toolkit/dirpicker.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/dos/files.h"
#include "platform/screen/screen.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/kept_cells.h"
#include "ui/toolkit/strings.h"
#include "ui/toolkit/windows.h"
#include "ui/toolkit/writing.h"

namespace ui::toolkit {

namespace {

namespace dos = platform::dos;

// LineText fills 62 of these: a blank, the name in 32, a blank, the size in 10, two blanks and the
// date in 16. FitText pads the rest, so the highlight bar covers the whole line.
constexpr int kLineWidth = 64;    // inside the frame, one entry a line
constexpr int kColumnWidth = 14;  // one cell of the five-column view
constexpr int kColumns = 5;

// The ".." entry has both directory and synthetic set, so code that treats it specially must test
// synthetic first, as Choose does.
struct PickEntry {
  std::string name;        // real name
  std::string short_name;  // DOS 8.3 name
  bool directory = false;
  bool synthetic = false;  // the ".." entry
  uint32_t size = 0;
  uint32_t time = 0;       // packed DOS date and time
};

// Changes ASCII letters only. The bytes of other characters pass through untouched, so such names
// are compared by their exact bytes.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The root already ends in its separator; without this case its entries would be named "//name".
// Any other dir must come without a trailing '/', which Normalise sees to.
std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// An absolute path with "." and ".." taken out and no trailing '/'.
std::string Normalise(const std::string& path) {
  // Collects the parts between slashes and rebuilds the path from them: "/a/./b/../c/" leaves a
  // and c, giving "/a/c". Empty parts are dropped, so doubled slashes vanish as well.
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    const std::string part = path.substr(i, j - i);
    if (part == "..") {
      // A ".." at the root has nothing to take away and is ignored, so the result never climbs
      // above "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string Parent(const std::string& dir) { return Normalise(dir + "/.."); }

// For the root this gives an empty string, which Open takes as no entry to highlight.
std::string LastComponent(const std::string& dir) {
  const std::size_t slash = dir.rfind('/');
  return slash == std::string::npos ? dir : dir.substr(slash + 1);
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Splits the mask into the directory to start in and the name pattern.
void SplitMask(const std::string& mask, std::string& dir, std::string& pattern) {
  std::string m = mask;
  std::replace(m.begin(), m.end(), '\\', '/');
  const std::size_t slash = m.rfind('/');
  std::string dir_part = slash == std::string::npos ? "" : m.substr(0, slash + 1);
  pattern = slash == std::string::npos ? m : m.substr(slash + 1);
  if (dir_part.empty() || dir_part[0] != '/') dir_part = dos::GetCurrentDir() + "/" + dir_part;
  // Join and Parent count on dir being absolute with no trailing '/', so the resolved path is
  // normalised once more.
  dir = Normalise(dos::ResolvePath(Normalise(dir_part)));
  if (!pattern.empty() && !HasWildcard(pattern)) {
    // A mask that names a directory browses it.
    const std::string whole = dos::ResolvePath(Join(dir, pattern));
    // The sign is tested before the bit, because a negative result such as -1 would have the
    // directory bit set too. A name that is no directory stays as the pattern and lists just the
    // files matching it.
    const int attr = dos::GetAttributes(whole);
    if (attr >= 0 && (attr & dos::kAttrDirectory) != 0) {
      dir = Normalise(whole);
      pattern.clear();
    }
  }
  // Reached with an empty pattern for an empty mask, a mask ending in a separator, or one that
  // named a directory.
  if (pattern.empty()) pattern = "*.*";
}

// Names that differ only in case can stand side by side on Linux. The exact comparison gives them
// a fixed order, "README" before "readme", rather than leaving it to the sort.
bool NameLess(const PickEntry& a, const PickEntry& b) {
  const std::string la = Lower(a.name), lb = Lower(b.name);
  return la != lb ? la < lb : a.name < b.name;
}

// Reads the entries of `dir`; false when it cannot be read.
bool ReadEntries(const std::string& dir, const std::string& pattern,
                 std::vector<PickEntry>& entries) {
  // Reads the directory twice: once with "*" for the subdirectories, so that the mask never hides
  // a way down the tree, and once with the pattern for the files. The caller's entries are
  // replaced only after the directory proved readable.
  std::vector<PickEntry> dirs, files;
  dos::SearchRec rec;
  int rc = dos::FindFirst(Join(dir, "*"), dos::kAttrDirectory, rec);
  // No entries at all is a valid listing; any other code means the directory could not be read.
  if (rc != dos::kOk && rc != dos::kNoMoreFiles) return false;
  for (; rc == dos::kOk; rc = dos::FindNext(rec)) {
    // Files are skipped here because the second pass brings them in, and ".." is added by hand
    // below so that it comes first.
    if ((rec.attr & dos::kAttrDirectory) == 0 || rec.name == "." || rec.name == "..") continue;
    dirs.push_back(PickEntry{rec.name, rec.short_name, true, false, 0, rec.time});
  }
  for (rc = dos::FindFirst(Join(dir, pattern), 0, rec); rc == dos::kOk; rc = dos::FindNext(rec)) {
    if ((rec.attr & dos::kAttrDirectory) != 0) continue;
    files.push_back(PickEntry{rec.name, rec.short_name, false, false, rec.size, rec.time});
  }
  std::sort(dirs.begin(), dirs.end(), NameLess);
  std::sort(files.begin(), files.end(), NameLess);
  entries.clear();
  // The root gets no ".." entry, so a root without matches is an empty list. The methods of Picker
  // must therefore cope with a Count() of 0.
  if (dir != "/") entries.push_back(PickEntry{"..", "..", true, true, 0, 0});
  entries.insert(entries.end(), dirs.begin(), dirs.end());
  entries.insert(entries.end(), files.begin(), files.end());
  return true;
}

std::string DateText(uint32_t t) {
  char buf[24];
  // From the top the fields are 7 bits of year since 1980, 4 of month, 5 of day, 5 of hour and 6
  // of minute. A year field of 44 prints as 2024. The five lowest bits are not shown. The text is
  // 16 characters long, the width LineText leaves blank for "..".
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u", ((t >> 25) & 0x7F) + 1980,
                (t >> 21) & 0x0F, (t >> 16) & 0x1F, (t >> 11) & 0x1F, (t >> 5) & 0x3F);
  return buf;
}

std::string LineText(const PickEntry& e) {
  std::string size = e.directory ? "<DIR>" : std::to_string(e.size);
  std::string line = " " + FitText(e.name, 32) + " " + PadLeft(size, 10) + "  ";
  line += e.synthetic ? std::string(16, ' ') : DateText(e.time);
  return FitText(line, kLineWidth);
}

// An 8.3 name has at most 12 characters, so with the blank in front at least one column stays free
// before the next cell.
std::string CellText(const PickEntry& e) { return FitText(" " + e.short_name, kColumnWidth); }

// One run of the picker.
class Picker {
 public:
  Picker(const DirPickerSettings& s, std::string dir, std::string pattern)
      : s_(s), dir_(std::move(dir)), pattern_(std::move(pattern)) {
    per_row_ = s_.five_columns ? kColumns : 1;
    inner_ = s_.five_columns ? kColumns * kColumnWidth : kLineWidth;
    rows_ = std::max(1, s_.rows);
    // The one-entry view is 64 + 2 = 66 columns wide and starts at 40 - 33 = 7, ending at column
    // 72. The five-column view is 72 wide and runs from 4 to 75.
    x1_ = s_.left != 0 ? s_.left : 40 - (inner_ + 2) / 2;
    // The right edge is x1_ + inner_ + 1, so this upper bound keeps it on the screen's last column
    // at the latest.
    x1_ = std::clamp(x1_, 1, platform::screen::kCols - inner_ - 1);
    y1_ = s_.top;
  }

  // Must come before Run: an unreadable start directory is then reported without a window having
  // been opened.
  bool Load() { return ReadEntries(dir_, pattern_, entries_); }

  int Run(std::string& pathname) {
    // The box has rows_ + 3 lines: the top edge, the header, the entries and the bottom edge.
    if (!OpenWindow(x1_, y1_, x1_ + inner_ + 1, y1_ + rows_ + 2, s_.colours.frame_fore,
                    s_.colours.frame_back, kFrameDouble))
      return kPickerEscaped;
    const int code = Loop(pathname);
    CloseWindow();
    return code;
  }

 private:
  int Count() const { return static_cast<int>(entries_.size()); }

  int Loop(std::string& pathname) {
    for (;;) {
      // Drawing before each key also brings top_row_ into line with current_, so the key cases
      // need only change current_.
      Draw();
      const uint8_t key = WaitKey();
      switch (key) {
        case kKeyEsc:
        case kMouseRightButton:
          return kPickerEscaped;
        case kKeyEnter:
        case kMouseLeftButton:
          if (Choose(pathname)) return kPickerChosen;
          break;
        case kKeyUp:
        case kMouseUp:
          if (current_ - per_row_ >= 0) current_ -= per_row_;
          break;
        case kKeyDown:
        case kMouseDown:
          // With 12 entries, five to a row, Down from entry 8 would land on 13, which does not
          // exist. Row 1 is still above the last row, 11 / 5 = 2, so the bar goes to entry 11. On
          // the last row Down does nothing.
          if (current_ + per_row_ < Count()) {
            current_ += per_row_;
          } else if (current_ / per_row_ < (Count() - 1) / per_row_) {
            current_ = Count() - 1;  // onto the shorter last row
          }
          break;
        case kKeyLeft:
          if (per_row_ > 1 && current_ > 0) --current_;
          break;
        case kKeyRight:
          if (per_row_ > 1 && current_ + 1 < Count()) ++current_;
          break;
        case kKeyPgUp:
          current_ = std::max(0, current_ - per_row_ * rows_);
          break;
        case kKeyPgDn:
          // In an empty list Count() - 1 is -1; the outer max keeps the index at 0.
          current_ = std::max(0, std::min(Count() - 1, current_ + per_row_ * rows_));
          break;
        case kKeyHome:
          current_ = 0;
          break;
        case kKeyEnd:
          current_ = std::max(0, Count() - 1);
          break;
        default:
          JumpToLetter(key);
          break;
      }
    }
  }

  // Enter on the highlighted entry: true when something was chosen.
  bool Choose(std::string& pathname) {
    if (Count() == 0) return false;
    const PickEntry& e = entries_[static_cast<std::size_t>(current_)];
    if (e.synthetic) {
      // From "/work/src" this opens "/work" with the bar on "src". Both arguments are new strings
      // made before Open assigns dir_.
      Open(Parent(dir_), LastComponent(dir_));
      return false;
    }
    // Built before Open is called, because Open replaces entries_ and e would then refer to an
    // entry that is gone.
    const std::string path = Join(dir_, e.name);
    if (!e.directory || !s_.open_directories) {
      pathname = path;
      return true;
    }
    Open(path, "");
    return false;
  }

  // Shows `dir`, highlighting the entry named `select` (the first without).
  void Open(const std::string& dir, const std::string& select) {
    // Reads into a list of its own, so after a failure the old directory, list and highlight are
    // all still in place.
    std::vector<PickEntry> entries;
    if (!ReadEntries(dir, pattern_, entries)) {
      platform::screen::Beep();
      return;
    }
    dir_ = dir;
    entries_ = std::move(entries);
    current_ = 0;
    top_row_ = 0;
    // When no entry has the wanted name, the bar stays on the first one.
    for (int i = 0; i < Count() && !select.empty(); ++i)
      if (entries_[static_cast<std::size_t>(i)].name == select) current_ = i;
  }

  void JumpToLetter(uint8_t key) {
    const bool letter = (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z');
    const bool digit = key >= '0' && key <= '9';
    if ((!letter && !digit) || Count() == 0) return;
    const char want = Lower(std::string(1, static_cast<char>(key)))[0];
    // The search starts just after the current entry and wraps round, so pressing the same letter
    // again steps through its names. The last step comes back to the current entry itself.
    for (int step = 1; step <= Count(); ++step) {
      const int i = (current_ + step) % Count();
      const std::string& name = entries_[static_cast<std::size_t>(i)].name;
      if (!name.empty() && Lower(name.substr(0, 1))[0] == want) {
        current_ = i;
        return;
      }
    }
  }

  void Draw() {
    const DirPickerColours& c = s_.colours;
    std::string header = Join(dir_, pattern_);
    const int room = inner_ - 2;
    // With 64 columns inside, room is 62: a longer header keeps its last 59 characters behind
    // "...". The end, with the pattern, is what stays visible.
    if (static_cast<int>(header.size()) > room)
      header = "..." + header.substr(header.size() - static_cast<std::size_t>(room - 3));
    WriteAt(x1_ + 1, y1_ + 1, c.header_fore, c.area_back, FitText(" " + header, inner_));
    const int row_of_current = current_ / per_row_;
    // Scrolls no further than needed. With 8 rows and top_row_ 0, moving to row 8 makes top_row_
    // 1, which puts the bar on the bottom row.
    if (row_of_current < top_row_) top_row_ = row_of_current;
    if (row_of_current >= top_row_ + rows_) top_row_ = row_of_current - rows_ + 1;
    for (int r = 0; r < rows_; ++r) {
      const int row = y1_ + 2 + r;
      // Each row is blanked first, so that nothing of a longer earlier listing remains where this
      // one has no entry.
      WriteAt(x1_ + 1, row, c.file_fore, c.area_back, FitText("", inner_));
      for (int k = 0; k < per_row_; ++k) {
        const int i = (top_row_ + r) * per_row_ + k;
        // Leaves only this row; the outer loop goes on and blanks the rows below.
        if (i >= Count()) break;
        const PickEntry& e = entries_[static_cast<std::size_t>(i)];
        const std::string text = per_row_ > 1 ? CellText(e) : LineText(e);
        const int col = x1_ + 1 + k * kColumnWidth;
        if (i == current_)
          WriteAt(col, row, c.bar_fore, c.bar_back, text);
        else
          WriteAt(col, row, e.directory ? c.dir_fore : c.file_fore, c.area_back, text);
      }
    }
  }

  // A reference, so the caller's settings must outlive the picker; DirectoryPicker holds them for
  // the whole run.
  const DirPickerSettings& s_;
  std::string dir_;
  std::string pattern_;
  std::vector<PickEntry> entries_;
  int per_row_ = 1;
  int inner_ = kLineWidth;
  int rows_ = 8;
  int x1_ = 1;
  int y1_ = 1;
  int current_ = 0;
  // Counts rows of the listing, not entries: in the five-column view row 2 begins at entry 10.
  int top_row_ = 0;
};

}  // namespace

int DirectoryPicker(const std::string& mask, std::string& pathname,
                    const DirPickerSettings& settings) {
  // Cleared first so that every code but kPickerChosen leaves it empty. As this happens before the
  // mask is read, mask and pathname must be different strings.
  pathname.clear();
  std::string dir, pattern;
  SplitMask(mask, dir, pattern);
  Picker picker(settings, dir, pattern);
  if (!picker.Load()) return kPickerNoDirectory;
  return picker.Run(pathname);
}

}  // namespace ui::toolkit
