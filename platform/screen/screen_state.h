// The program-wide state behind screen.h, shared by the cell screen, the
// console text window, the key and mouse queues and the two faces. Internal
// to platform/screen.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/screen/screen.h"

namespace platform::screen {

enum class Face : uint8_t { kNone, kHeadless, kTerminal };

struct ScreenState {
  Cell cells[kRows][kCols];
  int cursor_col = 1;
  int cursor_row = 1;
  bool cursor_shown = true;
  // The console's text window, inclusive, 1-based.
  int win_x1 = 1, win_y1 = 1, win_x2 = kCols, win_y2 = kRows;
  uint8_t text_attr = 0x07;
  Face face = Face::kNone;
  bool headless_colour = true;
  int beeps = 0;
  // The size of the terminal the face draws on (the headless face: the size
  // it pretends), in its columns and rows.
  int term_cols = kCols;
  int term_rows = kRows;

  std::deque<Key> keys;
  std::deque<MouseEvent> mouse_events;
  // Buttons the terminal reports as held down now (1 left, 2 right).
  int mouse_held = 0;
  bool mouse_present = false;

  // The headless face's stand-in for the terminal: the cells as of the last
  // Refresh, the row folded away then (0: none) or the enlarge request shown
  // instead, and who is told of each Refresh.
  Cell drawn[kRows][kCols];
  int drawn_rows = kRows;  // the terminal's rows then
  int drawn_folded = 0;
  bool drawn_enlarge = false;
  std::vector<std::string> drawn_request;
  std::function<void()> on_refresh;
};

// The one screen of the program.
ScreenState& State();

// Puts the cells, cursor, window and queues back to a blank screen.
void ResetState();

}  // namespace platform::screen
