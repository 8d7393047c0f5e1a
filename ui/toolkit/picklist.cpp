// The pick list (see picklist.h for the layout and the keys).
#include "ui/toolkit/picklist.h"

#include <algorithm>

#include "ui/toolkit/keys.h"
#include "ui/toolkit/kept_cells.h"
#include "ui/toolkit/writing.h"

namespace ui::toolkit {

namespace {

// Shows a framed list of numbered items and moves a highlight through it until Enter, Esc or the
// right mouse button ends the loop. The caller's setup holds the whole state, so position and tags
// last from one call to the next. Key handling may leave the position or the top item out of step;
// Normalise, run before each draw, brings them back in range and scrolls the highlight into view.
ListColourScheme list_colours;

// Item rows on screen: the rows setting, fewer for a short list, at least one.
int RowsShown(const PickListSetup& list) {
  return std::max(1, std::min(std::max(1, list.rows), list.count));
}

bool Scrolls(const PickListSetup& list) { return list.count > std::max(1, list.rows); }

int RightEdge(const PickListSetup& list) {
  // The 3 covers the frame and the two mark columns: left 5 and width 20 give 28, and Draw takes
  // 28 - 5 - 3 = 20 columns for the text.
  return list.right != 0 ? list.right : list.left + std::max(0, list.width) + 3;
}

void Normalise(PickListSetup& list) {
  list.count = std::clamp(list.count, 0, kMaxPickItems);
  // Tags are indexed by item number from 1, hence the extra slot. Growth adds untagged items;
  // shrinking loses the tags past the end.
  list.tagged.resize(static_cast<std::size_t>(list.count) + 1, 0);
  if (list.count == 0) {
    list.current = 0;
    list.top_item = 1;
    return;
  }
  list.current = std::clamp(list.current, 1, list.count);
  const int shown = RowsShown(list);
  if (list.current < list.top_item) list.top_item = list.current;
  // Scrolls just far enough: with 5 rows, top item 3 and current 12, the top becomes 8 and items 8
  // to 12 show.
  if (list.current >= list.top_item + shown) list.top_item = list.current - shown + 1;
  list.top_item = std::clamp(list.top_item, 1, std::max(1, list.count - shown + 1));
}

void MoveBy(PickListSetup& list, int step) {
  if (list.count == 0) return;
  const int to = list.current + step;
  if (!Scrolls(list)) {
    // Every item is on screen: the ends wrap round.
    if (to < 1) {
      list.current = list.count;
    } else if (to > list.count) {
      list.current = 1;
    } else {
      list.current = to;
    }
    return;
  }
  // A scrolling list stops at its ends. The top item is left for Normalise to follow up.
  list.current = std::clamp(to, 1, list.count);
}

void Page(PickListSetup& list, int direction) {
  const int shown = RowsShown(list);
  // Moving both by a full page keeps the highlight on its row until an end is reached. With 12
  // items on 5 rows, current 8 and top 6 become 13 and 11, which Normalise turns into 12 and 8.
  list.current += direction * shown;
  list.top_item += direction * shown;
  Normalise(list);
}

void Draw(const PickListSetup& list) {
  const ListColourScheme& s = list_colours;
  const int shown = RowsShown(list);
  const int right = RightEdge(list);
  DrawFrame(list.left, list.top, right, list.top + shown + 1, s.frame_fore, s.frame_back,
            list.frame_style);
  const int text_width = right - list.left - 3;
  for (int r = 0; r < shown; ++r) {
    const int n = list.top_item + r;
    const int row = list.top + 1 + r;
    // After Normalise this happens only for an empty list, which still shows one blank row.
    if (n > list.count) {
      WriteAt(list.left + 1, row, s.item_fore, s.item_back,
              FitText("", std::max(0, right - list.left - 1)));
      continue;
    }
    const bool high = n == list.current;
    const bool tagged = list.tagging && list.tagged[static_cast<std::size_t>(n)] != 0;
    std::string line;
    line += static_cast<char>(high ? list.mark_left : ' ');
    line += FitText(list.items ? list.items(n) : std::string(), text_width);
    // A tag takes the place of the right mark, so a highlighted item that is tagged still shows
    // its tag.
    line += static_cast<char>(tagged ? list.tag_mark : (high ? list.mark_right : ' '));
    if (high)
      WriteAt(list.left + 1, row, s.high_fore, s.high_back, line);
    else
      WriteAt(list.left + 1, row, s.item_fore, s.item_back, line);
  }
}

}  // namespace

void SetListColours(int frame_fore, int frame_back, int item_fore, int item_back, int high_fore,
                    int high_back) {
  list_colours =
      ListColourScheme{frame_fore, frame_back, item_fore, item_back, high_fore, high_back};
}

const ListColourScheme& ListColoursInForce() { return list_colours; }

void DrawPickList(PickListSetup& list) {
  Normalise(list);
  Draw(list);
}

void ClearPickTags(PickListSetup& list) {
  std::fill(list.tagged.begin(), list.tagged.end(), 0);
}

uint8_t PickList(PickListSetup& list, PickListItems items, int width, int count) {
  list.items = std::move(items);
  list.width = width;
  list.count = count;
  for (;;) {
    DrawPickList(list);
    uint8_t key = WaitKey();
    if (list.hook) {
      list.hook(key, list.current);
      // Drawing again also normalises, so a position changed by the hook is in range before the
      // switch uses it as an index.
      DrawPickList(list);
    }
    switch (key) {
      case kKeyEnter:
      case kKeyEsc:
      case kMouseRightButton:
        list.last_key = key;
        return key;
      case kKeyUp:
      case kMouseUp:
        MoveBy(list, -1);
        break;
      case kKeyDown:
      case kMouseDown:
        MoveBy(list, 1);
        break;
      case kKeyPgUp:
        Page(list, -1);
        break;
      case kKeyPgDn:
        Page(list, 1);
        break;
      case kKeyHome:
        list.current = 1;
        break;
      case kKeyEnd:
        list.current = list.count;
        break;
      case kKeySpace:
        if (list.tagging && list.count > 0) {
          uint8_t& tag = list.tagged[static_cast<std::size_t>(list.current)];
          tag = tag != 0 ? 0 : 1;
          // Stepping on lets repeated Space tag a run of items; in a list that does not scroll,
          // the last item leads back to the first.
          MoveBy(list, 1);
        }
        break;
      default:
        break;
    }
  }
}

uint8_t PickList(PickListSetup& list, const std::vector<std::string>& items, int width,
                 int count) {
  // The setup keeps this pointer after the call and no copy of the texts, so the vector must
  // outlive any later DrawPickList that still uses this source.
  const std::vector<std::string>* source = &items;
  return PickList(
      list,
      [source](int n) {
        const std::size_t i = static_cast<std::size_t>(n) - 1;
        // A count larger than the vector gives blank items.
        return i < source->size() ? (*source)[i] : std::string();
      },
      width, count);
}

}  // namespace ui::toolkit
