// The cell screen: 80 x 25 code-page-437 cells with their attributes, the
// hardware cursor, the choice of face, and the sounds. Both faces keep the
// cells here; the terminal face draws them on Refresh.
//
// Choices the contract leaves open:
// - Coordinates outside 1..80 / 1..25 are ignored by PutCell and read as a
//   blank light-grey cell by GetCell; SetCursor clamps into the screen.
// - Beep counts a beep and, on a terminal, rings the bell. Tone does the same
//   (a terminal cannot play a pitch) and then waits its length on
//   TheClock().Delay, so that a tune takes as long as it would on a PC.
#include <algorithm>
#include <cstring>

#include "platform/dos/clock.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_state.h"
#include "platform/screen/terminal_face.h"
#include "platform/screen/terminal_view.h"

namespace platform::screen {

namespace {

// Screen coordinates count from 1 while the cell array counts from 0, so callers test here first
// and then subtract one: column 80, row 25 is cells[24][79].
bool OnScreen(int col, int row) { return col >= 1 && col <= kCols && row >= 1 && row <= kRows; }

}  // namespace

// The one state object is built on the first call, so code that runs during static initialisation
// can use it too. Callers get a reference to shared data, with no lock taken here.
ScreenState& State() {
  static ScreenState state;
  return state;
}

// Leaves face, headless_colour and mouse_present alone; Stop and the two start functions set
// those.
void ResetState() {
  ScreenState& s = State();
  for (auto& row : s.cells) {
    for (Cell& c : row) c = Cell{};
  }
  s.cursor_col = 1;
  s.cursor_row = 1;
  s.cursor_shown = true;
  s.win_x1 = 1;
  s.win_y1 = 1;
  s.win_x2 = kCols;
  s.win_y2 = kRows;
  s.text_attr = 0x07;
  s.beeps = 0;
  s.term_cols = kCols;
  s.term_rows = kRows;
  s.keys.clear();
  s.mouse_events.clear();
  s.mouse_held = 0;
  // Must follow the clearing of the cells: with both copies blank, DrawnRowText reads blank rows
  // until the first Refresh.
  std::memcpy(s.drawn, s.cells, sizeof s.drawn);
  s.drawn_rows = kRows;
  s.drawn_folded = 0;
  s.drawn_enlarge = false;
  s.drawn_request.clear();
  s.on_refresh = nullptr;
}

// ---- faces ---------------------------------------------------------------

bool StartTerminal(std::string* why) {
  // Stop has to come first, since it decides from the old face whether a terminal must be shut
  // down. If the start below then fails, the face stays kNone and Refresh does nothing.
  Stop();
  ResetState();
  std::string reason;
  if (!terminal::Start(reason)) {
    if (why != nullptr) *why = reason;
    return false;
  }
  State().face = Face::kTerminal;
  return true;
}

void StartHeadless() {
  Stop();
  ResetState();
  ScreenState& s = State();
  s.face = Face::kHeadless;
  s.headless_colour = true;
  s.mouse_present = true;
}

// A second call finds kNone and skips the terminal. The cells are kept, so they can still be read
// after a stop.
void Stop() {
  ScreenState& s = State();
  if (s.face == Face::kTerminal) terminal::Stop();
  s.face = Face::kNone;
  s.mouse_present = false;
}

bool IsTerminal() { return State().face == Face::kTerminal; }

void Refresh() {
  ScreenState& s = State();
  if (s.face == Face::kTerminal) {
    terminal::Refresh();
  } else if (s.face == Face::kHeadless) {
    // The headless face draws nothing; it records what a terminal of the set size would show, for
    // DrawnRowText to read back.
    const View view = ViewFor(s.term_cols, s.term_rows);
    s.drawn_rows = s.term_rows;
    s.drawn_enlarge = view == View::kEnlarge;
    s.drawn_folded = view == View::kFolded ? FoldedRow(s) : 0;
    s.drawn_request.clear();
    if (s.drawn_enlarge) {
      s.drawn_request.assign(static_cast<std::size_t>(s.term_rows), std::string(static_cast<std::size_t>(s.term_cols), ' '));
      for (const PlacedLine& l : PlaceEnlargeRequest(s.term_cols, s.term_rows, LastStatusMessage(s))) {
        // Rows and columns of a placed line count from 0. Replacing as many characters as the text
        // has keeps the row's width: 5 characters at column 3 overwrite columns 3 to 7.
        s.drawn_request[static_cast<std::size_t>(l.row)].replace(static_cast<std::size_t>(l.col), l.text.size(), l.text);
      }
    } else {
      std::memcpy(s.drawn, s.cells, sizeof s.drawn);
    }
    // Called last, so that the watcher can already read this refresh through DrawnRowText.
    if (s.on_refresh) s.on_refresh();
  }
}

void TakeResize() {
  if (State().face == Face::kTerminal) terminal::TakeResize();
}

void TerminalSize(int& cols, int& rows) {
  cols = State().term_cols;
  rows = State().term_rows;
}

// ---- cells ---------------------------------------------------------------

Cell GetCell(int col, int row) {
  if (!OnScreen(col, row)) return Cell{};
  return State().cells[row - 1][col - 1];
}

void PutCell(int col, int row, Cell cell) {
  if (!OnScreen(col, row)) return;
  State().cells[row - 1][col - 1] = cell;
}

// Clips at both edges, without wrapping or moving the cursor: "ABCD" at column 79 writes A and B,
// and at column -1 only C and D, in columns 1 and 2.
void PutText(int col, int row, const std::string& text, uint8_t attr) {
  if (row < 1 || row > kRows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c > kCols) break;
    if (c >= 1) State().cells[row - 1][c - 1] = Cell{static_cast<uint8_t>(text[i]), attr};
  }
}

// The caller's buffer must hold the whole screen, 80 x 25 = 2000 cells, row after row; WriteAll
// expects the same layout.
void ReadAll(Cell* cells) { std::memcpy(cells, State().cells, sizeof(State().cells)); }

void WriteAll(const Cell* cells) { std::memcpy(State().cells, cells, sizeof(State().cells)); }

bool IsColour() {
  if (IsTerminal()) return terminal::IsColour();
  return State().headless_colour;
}

// ---- cursor --------------------------------------------------------------

void SetCursor(int col, int row) {
  State().cursor_col = std::clamp(col, 1, kCols);
  State().cursor_row = std::clamp(row, 1, kRows);
}

int CursorCol() { return State().cursor_col; }
int CursorRow() { return State().cursor_row; }
void ShowCursor(bool shown) { State().cursor_shown = shown; }
bool CursorShown() { return State().cursor_shown; }

// ---- sound ---------------------------------------------------------------

void Beep() {
  ++State().beeps;
  if (IsTerminal()) terminal::Bell();
}

void Tone(int /*hz*/, int ms) {
  Beep();
  if (ms > 0) platform::dos::TheClock().Delay(ms);
}

// ---- headless read-back --------------------------------------------------

void SetHeadlessColour(bool colour) { State().headless_colour = colour; }

// Takes effect only after StartHeadless, which puts the size back to 80 x 25, and shows in the
// drawn rows from the next Refresh on.
void SetHeadlessSize(int cols, int rows) {
  if (State().face != Face::kHeadless || cols < 1 || rows < 1) return;
  State().term_cols = cols;
  State().term_rows = rows;
}

namespace {

// Yields the raw code-page-437 bytes, one per cell with trailing blanks kept; a row off the screen
// gives an empty string.
std::string TextOf(const Cell (&cells)[kRows][kCols], int row) {
  std::string text;
  if (row < 1 || row > kRows) return text;
  text.reserve(kCols);
  for (const Cell& c : cells[row - 1]) text.push_back(static_cast<char>(c.ch));
  return text;
}

}  // namespace

std::string RowText(int row) { return TextOf(State().cells, row); }

// Reads the picture of the last headless Refresh, so cells changed since then do not show. The
// request has exactly drawn_rows rows, which keeps its index in range.
std::string DrawnRowText(int row) {
  const ScreenState& s = State();
  if (row < 1 || row > s.drawn_rows) return "";
  if (s.drawn_enlarge) return s.drawn_request[static_cast<std::size_t>(row - 1)];
  if (s.drawn_folded == 0) return TextOf(s.drawn, row);
  // With a row folded away only 24 rows remain, so row 25 is empty and the others are mapped back
  // to the screen row they showed.
  return row < kRows ? TextOf(s.drawn, ScreenRowAt(row, s.drawn_folded)) : "";
}

// Starting either face drops the watcher, so it must be set after the start.
void OnRefresh(std::function<void()> watcher) { State().on_refresh = std::move(watcher); }

uint8_t CharAt(int col, int row) { return GetCell(col, row).ch; }
uint8_t AttrAt(int col, int row) { return GetCell(col, row).attr; }
int BeepCount() { return State().beeps; }

}  // namespace platform::screen
