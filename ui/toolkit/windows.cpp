// Windows that keep what they cover, the ten screen save slots and the
// cursor operations, on the cell screen of platform/screen.
//
// Choices the contract leaves open:
// - The corners may come in either order; a rectangle is clipped to the
//   screen, and one that lies wholly off the screen is refused like the
//   eleventh window.
// - OpenWindowGrowing draws up to 12 steps, from a small frame at the
//   centre to the full size, each step drawn (and shown with Refresh) and
//   followed by the grow delay on the clock in force; the default delay is
//   10 ms. Keys pressed meanwhile stay waiting.
// - A slot number outside 1..10 is ignored; RestoreScreen of an empty slot
//   does nothing and keeps the slot empty. SaveScreen over a full slot
//   replaces it.
#include "ui/toolkit/windows.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/screen/screen.h"
#include "ui/toolkit/writing.h"

namespace ui::toolkit {

namespace screen = platform::screen;

namespace {

struct CursorState {
  int col = 1;
  int row = 1;
  bool shown = true;
};

CursorState TakeCursor() { return CursorState{screen::CursorCol(), screen::CursorRow(), screen::CursorShown()}; }

void PutCursor(const CursorState& c) {
  screen::SetCursor(c.col, c.row);
  screen::ShowCursor(c.shown);
}

struct SavedWindow {
  int x1 = 1, y1 = 1, x2 = 1, y2 = 1;
  std::vector<screen::Cell> beneath;  // row by row, (x2 - x1 + 1) per row
  CursorState cursor;
};

struct SavedScreen {
  std::array<screen::Cell, screen::kCols * screen::kRows> cells;
  CursorState cursor;
};

std::vector<SavedWindow>& Windows() {
  static std::vector<SavedWindow> windows;
  return windows;
}

std::array<std::optional<SavedScreen>, kScreenSlots>& Slots() {
  static std::array<std::optional<SavedScreen>, kScreenSlots> slots;
  return slots;
}

int grow_delay_ms = 10;

// Orders the corners and clips to the screen; false when nothing is left.
bool Clip(int& x1, int& y1, int& x2, int& y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  x1 = std::max(x1, 1);
  y1 = std::max(y1, 1);
  x2 = std::min(x2, screen::kCols);
  y2 = std::min(y2, screen::kRows);
  return x1 <= x2 && y1 <= y2;
}

// Keeps the cells and the cursor; false when no window may open.
bool Push(int& x1, int& y1, int& x2, int& y2) {
  if (static_cast<int>(Windows().size()) >= kMaxWindows) return false;
  if (!Clip(x1, y1, x2, y2)) return false;
  SavedWindow w{x1, y1, x2, y2, {}, TakeCursor()};
  w.beneath.reserve(static_cast<std::size_t>((x2 - x1 + 1) * (y2 - y1 + 1)));
  for (int row = y1; row <= y2; ++row) {
    for (int col = x1; col <= x2; ++col) w.beneath.push_back(screen::GetCell(col, row));
  }
  Windows().push_back(std::move(w));
  return true;
}

// The frame and the blanked inside.
void Paint(int x1, int y1, int x2, int y2, int fore, int back, int style) {
  DrawFrame(x1, y1, x2, y2, fore, back, style);
  if (x2 - x1 < 2) return;
  std::string blanks(static_cast<std::size_t>(x2 - x1 - 1), ' ');
  for (int row = y1 + 1; row < y2; ++row) WriteAt(x1 + 1, row, fore, back, blanks);
}

bool ValidSlot(int slot) { return slot >= 1 && slot <= kScreenSlots; }

}  // namespace

bool OpenWindow(int x1, int y1, int x2, int y2, int fore, int back, int style) {
  if (!Push(x1, y1, x2, y2)) return false;
  Paint(x1, y1, x2, y2, fore, back, style);
  return true;
}

bool OpenWindowGrowing(int x1, int y1, int x2, int y2, int fore, int back, int style) {
  if (!Push(x1, y1, x2, y2)) return false;
  const int half_w = (x2 - x1) / 2;
  const int half_h = (y2 - y1) / 2;
  const int steps = std::clamp(std::max(half_w, half_h), 1, 12);
  const int cx = x1 + half_w;
  const int cy = y1 + half_h;
  for (int i = 1; i < steps; ++i) {
    // Step i of `steps` covers i / steps of each half-size around the centre.
    int sx1 = cx - half_w * i / steps;
    int sy1 = cy - half_h * i / steps;
    int sx2 = cx + (x2 - cx) * i / steps;
    int sy2 = cy + (y2 - cy) * i / steps;
    Paint(sx1, sy1, sx2, sy2, fore, back, style);
    screen::Refresh();
    if (grow_delay_ms > 0) platform::dos::TheClock().Delay(grow_delay_ms);
  }
  Paint(x1, y1, x2, y2, fore, back, style);
  screen::Refresh();
  return true;
}

void SetGrowDelay(int ms) { grow_delay_ms = std::max(0, ms); }

void CloseWindow() {
  auto& windows = Windows();
  if (windows.empty()) return;
  const SavedWindow& w = windows.back();
  std::size_t i = 0;
  for (int row = w.y1; row <= w.y2; ++row) {
    for (int col = w.x1; col <= w.x2; ++col) screen::PutCell(col, row, w.beneath[i++]);
  }
  PutCursor(w.cursor);
  windows.pop_back();
}

int OpenWindowCount() { return static_cast<int>(Windows().size()); }

void ResetWindows() {
  Windows().clear();
  for (auto& slot : Slots()) slot.reset();
}

void SaveScreen(int slot) {
  if (!ValidSlot(slot)) return;
  SavedScreen saved;
  screen::ReadAll(saved.cells.data());
  saved.cursor = TakeCursor();
  Slots()[static_cast<std::size_t>(slot - 1)] = saved;
}

void RestoreScreen(int slot) {
  if (!ValidSlot(slot)) return;
  const auto& saved = Slots()[static_cast<std::size_t>(slot - 1)];
  if (!saved) return;
  screen::WriteAll(saved->cells.data());
  PutCursor(saved->cursor);
}

void DropScreen(int slot) {
  if (ValidSlot(slot)) Slots()[static_cast<std::size_t>(slot - 1)].reset();
}

void CursorOn() { screen::ShowCursor(true); }
void CursorOff() { screen::ShowCursor(false); }
void GotoCell(int col, int row) { screen::SetCursor(col, row); }
int CursorCol() { return screen::CursorCol(); }
int CursorRow() { return screen::CursorRow(); }
bool IsColourScreen() { return screen::IsColour(); }

}  // namespace ui::toolkit
