// The pull-down menu bar (see menu.h for the layout and the keys).
#include "ui/toolkit/menu.h"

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

// Turns a flat list of texts into placed menus, then runs a loop that draws, waits for a key and
// changes the state until a pick or a cancel. Key handling mostly changes only the current menu,
// the pulled-down flag and the item; the next draw opens the box and paints from them. The box is
// dropped before the current menu changes, so the screen beneath it returns before another box
// covers it. Colours and title gap are shared by all menus and read while parsing and drawing.
MenuColourScheme menu_colours;
int title_gap = 2;

constexpr int kFirstTitleCol = 3;

struct MenuEntry {
  std::string title;
  int col = 0;  // where the title text starts on the bar
  std::vector<std::string> items;
};

// The first capital letter A-Z, or 0.
char HotKeyOf(const std::string& text) {
  for (char c : text)
    if (c >= 'A' && c <= 'Z') return c;
  return 0;
}

std::vector<MenuEntry> ParseDefinition(std::span<const std::string> definition) {
  std::vector<MenuEntry> menus;
  const std::size_t n = std::min<std::size_t>(definition.size(), kMaxMenuEntries);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& entry = definition[i];
    if (entry.empty() || entry == "\\\\") break;
    // Items that come before the first title have no menu to join and are dropped, as are those
    // past the item limit.
    if (entry[0] == '\\') {
      menus.push_back(MenuEntry{entry.substr(1), 0, {}});
    } else if (!menus.empty() && menus.back().items.size() < kMaxMenuItems) {
      menus.back().items.push_back(entry);
    }
  }
  // Place the titles; those that do not fit are left out.
  int col = kFirstTitleCol;
  std::size_t fitting = 0;
  for (MenuEntry& m : menus) {
    // The last column of the title must be on the screen: with 80 columns a title of 4 characters
    // fits at column 77 but not at 78. The first one that fails also ends the search for later,
    // shorter ones.
    if (col + static_cast<int>(m.title.size()) - 1 > platform::screen::kCols) break;
    m.col = col;
    col += static_cast<int>(m.title.size()) + title_gap;
    ++fitting;
  }
  menus.resize(fitting);
  return menus;
}

// One pulled-down box: a window when one can be opened, else kept cells.
class MenuBox {
 public:
  MenuBox(int x1, int y1, int x2, int y2) {
    const MenuColourScheme& s = menu_colours;
    if (OpenWindow(x1, y1, x2, y2, s.frame_fore, s.frame_back, s.frame_style)) {
      windowed_ = true;
    } else {
      // Without a window the cells must be kept before the frame is drawn over them; the
      // destructor of kept_ then puts them back.
      kept_.emplace(x1, y1, x2, y2);
      DrawFrame(x1, y1, x2, y2, s.frame_fore, s.frame_back, s.frame_style);
    }
  }
  ~MenuBox() {
    if (windowed_) CloseWindow();
  }
  MenuBox(const MenuBox&) = delete;
  MenuBox& operator=(const MenuBox&) = delete;

 private:
  bool windowed_ = false;
  std::optional<KeptCells> kept_;
};

// Writes text in the plain colours with its hot-key letter standing out.
// `label` starts at `offset` within `text`.
void WriteWithHotKey(int col, int row, const std::string& text, int offset,
                     const std::string& label) {
  const MenuColourScheme& s = menu_colours;
  WriteAt(col, row, s.text_fore, s.text_back, text);
  const char hot = HotKeyOf(label);
  if (hot == 0) return;
  // The letter is looked up in the label and shifted to its place in the text: for " Open" with
  // label "Open" and offset 1 it is at 1. The check below leaves it out when the text was cut
  // before it.
  const int at = offset + static_cast<int>(label.find(hot));
  if (at < static_cast<int>(text.size()))
    WriteAt(col + at, row, s.hot_fore, s.text_back, std::string(1, hot));
}

void DrawBar(const std::vector<MenuEntry>& menus, int current) {
  const MenuColourScheme& s = menu_colours;
  WriteAt(1, 1, s.text_fore, s.text_back, std::string(platform::screen::kCols, ' '));
  for (std::size_t m = 0; m < menus.size(); ++m) {
    const MenuEntry& e = menus[m];
    // The highlighted title starts one column early for its leading blank, so its letters stay in
    // the same columns as when it is plain.
    if (static_cast<int>(m) == current)
      WriteAt(e.col - 1, 1, s.high_fore, s.high_back, " " + e.title + " ");
    else
      WriteWithHotKey(e.col, 1, e.title, 0, e.title);
  }
}

struct BoxPlace {
  int x1, y1, x2, y2;
};

BoxPlace PlaceBox(const MenuEntry& e) {
  std::size_t longest = 0;
  for (const std::string& item : e.items) longest = std::max(longest, item.size());
  // Two blanks go beside the longest item, and the frame adds two more columns. A title at column
  // 3 with three items of at most 8 characters gives inner 10 and a box from (2, 2) to (13, 6).
  const int inner = static_cast<int>(longest) + 2;
  int x1 = e.col - 1;
  int x2 = x1 + inner + 1;
  if (x2 > platform::screen::kCols) {
    // The box moves left by its overhang, so 70 to 85 becomes 65 to 80. A box wider than the
    // screen stops at column 1 and its items are cut when drawn.
    x1 = std::max(1, x1 - (x2 - platform::screen::kCols));
    x2 = platform::screen::kCols;
  }
  return {x1, 2, x2, 2 + static_cast<int>(e.items.size()) + 1};
}

void DrawItems(const MenuEntry& e, const BoxPlace& box, int item) {
  const MenuColourScheme& s = menu_colours;
  const int inner = box.x2 - box.x1 - 1;
  for (std::size_t i = 0; i < e.items.size(); ++i) {
    const int row = box.y1 + 1 + static_cast<int>(i);
    const std::string text = FitText(" " + e.items[i], inner);
    if (static_cast<int>(i) + 1 == item)
      WriteAt(box.x1 + 1, row, s.high_fore, s.high_back, text);
    else
      WriteWithHotKey(box.x1 + 1, row, text, 1, e.items[i]);
  }
}

// The state of one PullDownMenu call.
class MenuRun {
 public:
  MenuRun(std::vector<MenuEntry> menus, std::span<int> highlights)
      : menus_(std::move(menus)), highlights_(highlights) {}

  void Run(int& main, int& sub) {
    const int n = static_cast<int>(menus_.size());
    // From here the menu index counts from 0, while main, sub and the highlights count from 1. The
    // clamp needs at least one menu, which PullDownMenu checks first.
    current_ = std::clamp(main, 1, n) - 1;
    if (sub != 0 && !Items().empty()) {
      down_ = true;
      item_ = std::clamp(sub, 1, static_cast<int>(Items().size()));
      Remember();
    }
    // Must be taken before the first draw. Boxes start on row 2, so they never overlap these
    // cells.
    KeptCells bar(1, 1, platform::screen::kCols, 1);
    for (;;) {
      Draw();
      const uint8_t key = WaitKey();
      switch (key) {
        case kKeyEsc:
        case kMouseRightButton:
          box_.reset();
          main = 0;
          sub = HighlightOf(0);
          return;
        case kKeyLeft:
        case kMouseLeft:
          // Adding n keeps the remainder from going negative: with 4 menus, index 0 moves to 3.
          Switch((current_ + n - 1) % n);
          break;
        case kKeyRight:
        case kMouseRight:
          Switch((current_ + 1) % n);
          break;
        case kKeyUp:
        case kMouseUp:
          if (down_) {
            item_ = item_ > 1 ? item_ - 1 : static_cast<int>(Items().size());
            Remember();
          } else {
            PullDown();
          }
          break;
        case kKeyDown:
        case kMouseDown:
          if (down_) {
            item_ = item_ < static_cast<int>(Items().size()) ? item_ + 1 : 1;
            Remember();
          } else {
            PullDown();
          }
          break;
        case kKeyEnter:
        case kMouseLeftButton:
          // A menu without items can never be pulled down, so Enter picks its title at once with
          // item 0.
          if (down_ || Items().empty()) {
            Pick(main, sub, down_ ? item_ : 0);
            return;
          }
          PullDown();
          break;
        default:
          if (HotKey(key, main, sub)) return;
          break;
      }
    }
  }

 private:
  const std::vector<std::string>& Items() const { return menus_[current_].items; }

  // The remembered item of menu index m (0-based), in range.
  int HighlightOf(int m) const {
    const std::size_t slot = static_cast<std::size_t>(m) + 1;
    const int count = static_cast<int>(menus_[m].items.size());
    if (slot < highlights_.size() && highlights_[slot] >= 1 && highlights_[slot] <= count)
      return highlights_[slot];
    return 1;
  }

  void Remember() {
    // Slot 0 is unused, so menu index 0 writes to slot 1; a menu beyond the span is simply not
    // remembered.
    const std::size_t slot = static_cast<std::size_t>(current_) + 1;
    if (slot < highlights_.size()) highlights_[slot] = item_;
  }

  // Changes the state only; the box appears at the next Draw. A menu without items leaves
  // everything as it was.
  void PullDown() {
    if (Items().empty()) return;
    down_ = true;
    item_ = HighlightOf(current_);
  }

  void Switch(int to) {
    if (to == current_) return;
    box_.reset();
    current_ = to;
    if (down_) {
      // Cleared first because PullDown does nothing for a menu without items. Passing over such a
      // menu therefore leaves just the bar, and the menus after it stay up until pulled down
      // again.
      down_ = false;
      PullDown();
    }
  }

  // Ends the menu on (current menu, item); true for the callers' return.
  bool Pick(int& main, int& sub, int item) {
    box_.reset();
    main = current_ + 1;
    sub = item;
    // Remember stores item_ and not the argument, so a caller that passes a nonzero item must have
    // set item_ to the same value.
    if (item != 0) Remember();
    return true;
  }

  // A letter: an item of the pulled-down menu, else a title.
  bool HotKey(uint8_t key, int& main, int& sub) {
    char letter = static_cast<char>(key);
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return false;
    if (down_) {
      for (std::size_t i = 0; i < Items().size(); ++i) {
        if (HotKeyOf(Items()[i]) == letter) {
          item_ = static_cast<int>(i) + 1;
          return Pick(main, sub, item_);
        }
      }
    }
    for (std::size_t m = 0; m < menus_.size(); ++m) {
      if (HotKeyOf(menus_[m].title) != letter) continue;
      // Switch keeps a pulled-down state, so PullDown below is needed only when coming from the
      // bare bar. The letter of the menu already down changes nothing.
      Switch(static_cast<int>(m));
      if (menus_[m].items.empty()) return Pick(main, sub, 0);
      if (!down_) PullDown();
      return false;
    }
    return false;
  }

  void Draw() {
    DrawBar(menus_, current_);
    if (!down_) return;
    const BoxPlace place = PlaceBox(menus_[current_]);
    // Opened once per pulled-down menu; later draws repaint only the items inside it.
    if (!box_) box_.emplace(place.x1, place.y1, place.x2, place.y2);
    DrawItems(menus_[current_], place, item_);
  }

  std::vector<MenuEntry> menus_;
  std::span<int> highlights_;
  int current_ = 0;
  bool down_ = false;
  // Counts from 1 and has a meaning only while down_ is set.
  int item_ = 1;
  std::optional<MenuBox> box_;
};

}  // namespace

void SetMenuColours(int text_fore, int text_back, int hot_fore, int high_fore, int high_back,
                    int frame_fore, int frame_back, int frame_style) {
  menu_colours = MenuColourScheme{text_fore, text_back, hot_fore,   high_fore,
                                  high_back, frame_fore, frame_back, frame_style};
}

const MenuColourScheme& MenuColoursInForce() { return menu_colours; }

// With a gap of 0 the leading blank of a highlighted title would overwrite the last letter of the
// title before it.
void SetMenuTitleGap(int gap) { title_gap = std::max(1, gap); }
int MenuTitleGap() { return title_gap; }

void PullDownMenu(std::span<const std::string> definition, int& main, int& sub,
                  std::span<int> highlights) {
  std::vector<MenuEntry> menus = ParseDefinition(definition);
  // A definition without a usable title ends like Esc, except that sub becomes 0.
  if (menus.empty()) {
    main = 0;
    sub = 0;
    return;
  }
  MenuRun run(std::move(menus), highlights);
  run.Run(main, sub);
}

}  // namespace ui::toolkit
