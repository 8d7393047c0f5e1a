// The pick list: a framed, scrolling list of fixed-width items numbered from
// 1, one highlighted, with a key hook through which the caller turns keys
// into actions on the list's items.
//
// Layout: the frame's top-left corner is (left, top); the items take the
// rows below it, `rows` of them or fewer when the list is shorter (one row
// for an empty list). Inside the frame, column left + 1 holds the left
// highlight marker, the item text starts at left + 2, and the column just
// inside the right edge holds the right highlight marker, or the tag mark on
// a tagged item while tagging is on (on the highlighted item as well). The
// right edge is `right`, or left + width + 3 when that is 0; the item text is
// cut or padded with blanks to the columns between the two markers. The
// highlighted row, markers included, is drawn in the highlight colours.
//
// Keys: Up and Down (mouse wheel) move by one item; PgUp and PgDn by one
// screenful; Home and End to the first and last item. When every item fits
// (the list does not scroll), Down on the last item goes to the first and Up
// on the first to the last. When the list scrolls, the ends stop the
// highlight: wrapping would throw the view from one end of a long list to
// the other, and a caller that moves the highlight on after an action (a tag
// then Down) would start over at the top. With tagging on, Space flips the
// highlighted item's tag and then moves as Down does. Enter, Esc and the
// right mouse button end the list. Every other key is ignored.
//
// The list does not save or restore what it covers: it leaves its last
// drawing on the screen when it returns, and the caller owns the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui::toolkit {

constexpr int kMaxPickItems = 255;
constexpr uint8_t kTagMark = 251;  // the code-page-437 check mark

// Colours of every pick list, set program-wide by SetListColours.
struct ListColourScheme {
  int frame_fore = 15;
  int frame_back = 0;
  int item_fore = 7;
  int item_back = 0;
  int high_fore = 15;
  int high_back = 0;
};

void SetListColours(int frame_fore, int frame_back, int item_fore, int item_back, int high_fore,
                    int high_back);
const ListColourScheme& ListColoursInForce();

// Called after every key is read and before the list acts on it. The hook
// may change the key (0 swallows it) and the current item, and through the
// PickListSetup it was given it may also change the count, the width, the
// tags and the top; the list then puts every value back in range and redraws
// its frame and items before it acts on the key.
using PickListHook = std::function<void(uint8_t& key, int& current)>;

// Gives item n (1..count).
using PickListItems = std::function<std::string(int n)>;

// One list: its settings, its items and its state. The caller keeps it for
// as long as the list runs (a hook reaches the list through it).
struct PickListSetup {
  // Settings.
  int left = 1;
  int top = 1;
  int right = 0;                  // 0: left + width + 3
  int rows = 10;                  // item rows shown at most
  int frame_style = 2;            // a FrameStyle of writing.h
  uint8_t mark_left = ' ';        // drawn left of the highlighted item
  uint8_t mark_right = ' ';       // drawn right of the highlighted item
  bool tagging = false;           // Space tags and untags
  uint8_t tag_mark = kTagMark;
  PickListHook hook;              // may be empty

  // Items.
  PickListItems items;            // read afresh at every drawing
  int width = 0;                  // item width in characters
  int count = 0;                  // 0..255

  // State and results.
  int current = 1;                // the highlighted item; 0 only when count is 0
  int top_item = 1;               // the item on the first row
  std::vector<uint8_t> tagged;    // [1..count]: 1 when tagged (index 0 unused)
  uint8_t last_key = 0;           // the key that ended the list
};

// Runs the list over items 1..count of `items`, each `width` characters,
// starting on list.current (put back in range; the view scrolls to show
// it). Tags already set are kept (the tag table grows or shrinks to the
// count). Returns the key that ended the list (Enter 13, Esc 27 or the right
// button 132), also left in list.last_key; list.current is the item
// highlighted at the end (0 for an empty list).
uint8_t PickList(PickListSetup& list, PickListItems items, int width, int count);
// The same over a vector whose element 0 is item 1. The vector is held by
// reference while the list runs, so a hook that changes its texts (a tag
// mark, a new order) sees them drawn.
uint8_t PickList(PickListSetup& list, const std::vector<std::string>& items, int width,
                 int count);

// Puts the state back in range (current, top_item, the size of the tag
// table) and draws the frame and the items as they stand; reads no key.
void DrawPickList(PickListSetup& list);

// Clears every tag.
void ClearPickTags(PickListSetup& list);

}  // namespace ui::toolkit
