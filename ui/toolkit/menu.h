// The pull-down menu bar: a row of titles on screen row 1, each with a menu
// of items that drops down beneath it.
//
// The definition is a list of up to 60 texts. A text that begins with '\'
// is a title (what follows the backslash is shown on the bar); the texts
// after it, up to the next title, are its items (at most 10 are used); a text
// of two backslashes ends the definition (so does an empty text or the end
// of the list). Menus are numbered 1.. from the left, items 1.. within their
// menu. The hot key of a title or item is its first capital letter A-Z; when
// two items of a menu (or two titles) share one, the first of them wins.
//
// Layout: title 1 starts at column 3 and each next title `gap` columns after
// the end of the one before (SetMenuTitleGap, default 2). A highlighted title
// is drawn with one blank on each side in the highlight colours. A menu's box
// drops from row 2 with its left edge one column left of its title (moved
// left when it would pass column 80); its items are drawn with one blank on
// each side. Titles that do not fit on the 80 columns are left out. The bar
// spans the whole of row 1; the hot-key letter stands out in its own colour
// except on the highlighted title or item, which is drawn in the highlight
// colours throughout. What the bar and the boxes cover is put back before
// PullDownMenu returns.
//
// Keys and mouse: Left and Right (mouse left/right) move to the next menu
// with wrap, a pulled-down menu staying pulled down; Up and Down (mouse
// wheel) move within a pulled-down menu with wrap, and on the bar pull the
// menu down; Enter (left button) on the bar pulls the menu down, in a
// pulled-down menu picks the item; a letter is taken without regard to case
// and is looked up first among the items of the pulled-down menu (a match
// picks that item) and then among the titles (a match pulls that menu down);
// Esc and the right button leave the menu at once, also from a pulled-down
// menu, because the caller reopens the menu after every pick until it is
// left with Esc. Other keys are ignored.
#pragma once

#include <span>
#include <string>

namespace ui::toolkit {

constexpr int kMaxMenuEntries = 60;
constexpr int kMaxMenuItems = 10;

// Colours of the bar and its menus, set program-wide by SetMenuColours.
struct MenuColourScheme {
  int text_fore = 7;    // titles and items
  int text_back = 0;
  int hot_fore = 15;    // the hot-key letter, on text_back
  int high_fore = 0;    // the highlighted title and item
  int high_back = 7;
  int frame_fore = 7;   // the frame of a pulled-down menu
  int frame_back = 0;
  int frame_style = 2;  // a FrameStyle of writing.h
};

void SetMenuColours(int text_fore, int text_back, int hot_fore, int high_fore, int high_back,
                    int frame_fore, int frame_back, int frame_style);
const MenuColourScheme& MenuColoursInForce();

// The blank columns between two titles on the bar (at least 1; default 2).
void SetMenuTitleGap(int gap);
int MenuTitleGap();

// Shows the bar and lets the user pick.
//
// On entry `main` is the menu to start on (raised to at least 1, lowered to
// the last menu) and `sub`, when not 0, opens that menu already pulled down
// with item `sub` highlighted (and sets highlights[main] to it); with sub 0
// only the bar is shown, title `main` highlighted.
//
// `highlights[m]` is the item highlighted when menu m is pulled down
// (index 0 unused; a value out of range counts as 1; menus beyond the span
// start on item 1). The menu writes back the item the user leaves each menu
// on, so the caller keeps the places from one call to the next. An empty
// span keeps no places.
//
// Returns with (main, sub) set to the picked menu and item, or main 0 after
// Esc or the right button; sub then holds highlights of menu 1 (1 without
// one), so that the next call, with main raised to 1, opens the first menu
// pulled down as it was left. Enter on the title of a menu without items
// gives (that menu, 0).
void PullDownMenu(std::span<const std::string> definition, int& main, int& sub,
                  std::span<int> highlights);

}  // namespace ui::toolkit
