// The PC text screen, the BIOS keyboard and the mouse driver.
//
// One program-wide screen of 80 x 25 cells, each a code-page-437 character
// and a colour attribute (background << 4 | foreground, the 16 text-mode
// colours); the hardware cursor; the console's text window, into which plain
// console output goes with CR, LF, BS and BEL acting as on a DOS console and
// scrolling inside the window; the key reader, which gives each key as the
// BIOS does (character and scan code); and the mouse.
//
// Coordinates are 1-based: column 1..80, row 1..25.
//
// Two faces show the screen. The terminal face draws it with ncurses
// (code-page-437 glyphs as Unicode, the 16 colours, Alt as an Esc prefix,
// function and cursor keys through ncurses' decoding, the terminal's mouse,
// a redraw after a resize, the screen folded into a terminal of 24 rows, a
// request to enlarge a terminal smaller than 80 x 24) and puts the terminal
// back as it was at every way out. The headless face is for tests: keys
// come from a script, the cells are read back as text and colours, and what
// a terminal of a size it pretends would show is read back too.
//
// The size of the terminal:
// - 80 x 25 or larger: rows 1-25 at the top left, exactly as they are.
// - 80 x 24 (or wider): the 25th row is folded in. The status line (row 25)
//   is the terminal's last row; of rows 1-24 the one that carries least is
//   not shown and the rows below it move up one (the rule, in
//   terminal_view.h: row 24 when it is blank, else an inner row of a window
//   that repeats the row above it, else a row of blanks and vertical frame
//   lines; never the row of a visible cursor). Every screen of the program
//   keeps its text, its frame corners, its input field and its highlighted
//   entry in view. Console output in a text window that ends on row 24
//   (terminal mode's work area) scrolls at row 23 instead, so that the
//   newest line received stays in view and row 24 stays blank; text that a
//   larger terminal had left on row 24 moves up at the next output.
// - Smaller: a request to enlarge the terminal, with its present size, a
//   line saying that the program goes on serving the line, its last status
//   message (redrawn as it changes) and the way out: Alt-X, which reaches
//   the program as always, or Ctrl-C, which ends it at once through its exit
//   chain as an interrupt (SIGINT) does. The screen comes back whole once
//   the terminal is large enough.
// - A resize is taken at the next draw or look at the keys, whichever comes
//   first (a transfer draws its progress at least every 50 ms while blocks
//   come), and the screen is then drawn whole at the new size.
//
// Choices made where the platform leaves them open:
// - Glyphs (Cp437ToUnicode): the standard code-page-437 set, with 1-31 and
//   127 as the PC's glyphs (arrows 24-27, triangles 16, 17, 30, 31), 0 as a
//   blank, 251 as the tag mark √ and 255 as a no-break space. Without a
//   UTF-8 locale, frames, arrows and shades are drawn with the terminal's
//   line-drawing set, the tag mark as '*', and other glyphs as the locale's
//   own character or the nearest ASCII.
// - A terminal without an alternate screen is cleared when the face ends,
//   with the cursor left at its top left.
// - Keys: the full table is in key_translate.h. An Esc followed by a key
//   within 100 ms is that key's Alt form; a lone Esc is given as (27, 1) once
//   the 100 ms have passed. Typed characters beyond ASCII become their
//   code-page-437 byte.
// - Beep rings the terminal's bell. Tone rings it too (a terminal has no
//   pitch) and then waits its length on TheClock().Delay. Both are counted by
//   BeepCount in either face.
// - The terminal's mouse gives the wheel and the two buttons; pointer
//   movement is not reported (no kLeft or kRight from a terminal).
// - The cursor is the terminal's own, shown or hidden; its shape is left as
//   the user set it.
// - A terminal whose input hangs up is taken as a SIGHUP (recorded as the
//   signal's handler records it), so the program ends through its exit
//   chain at its next wait.
// - The tty is in raw mode while the terminal face is in force: Ctrl-C,
//   Ctrl-Z, Ctrl-S and Ctrl-Q are keys.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform::screen {

constexpr int kCols = 80;
constexpr int kRows = 25;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // light grey on black
};

inline constexpr uint8_t Attr(int fore, int back) {
  return static_cast<uint8_t>(((back & 0x0F) << 4) | (fore & 0x0F));
}

// ---- faces ---------------------------------------------------------------

// Starts the terminal face on the controlling terminal. False when there is
// no usable terminal, with the reason in *why when asked ("its standard
// input and output are not a terminal"); nothing is written.
bool StartTerminal(std::string* why = nullptr);
// Starts the headless face (tests): a blank screen, no keys, a mouse present.
void StartHeadless();
// Ends the face in force; the terminal face puts the terminal back. Safe to
// call more than once and from the exit chain.
void Stop();
// True while the terminal face is in force.
bool IsTerminal();

// Draws what changed on the terminal (the headless face notes what it would
// show, DrawnRowText). The key reader calls it before it waits, so the
// screen is current whenever the program waits for input; a program that
// writes and then waits on the serial line alone calls it itself. A resize
// that came meanwhile is taken first.
void Refresh();
// The terminal's size in columns and rows (the headless face: the size it
// pretends, 80 x 25 unless told otherwise).
void TerminalSize(int& cols, int& rows);
// Takes a resize of the terminal that came since the last look, drawing the
// screen at its new size; does nothing else (one look at the resize's pipe),
// so a loop that woke from a wait on the keyboard source calls it before
// work that would keep the keys unlooked at.
void TakeResize();

// ---- cells ---------------------------------------------------------------

Cell GetCell(int col, int row);
void PutCell(int col, int row, Cell cell);
// Writes text from (col, row) in one attribute, cut at the right edge; the
// cursor does not move.
void PutText(int col, int row, const std::string& text, uint8_t attr);
// The whole screen, row by row (kCols * kRows cells), for saving and putting
// back.
void ReadAll(Cell* cells);
void WriteAll(const Cell* cells);
// True on a colour screen (the headless face can be told otherwise).
bool IsColour();

// ---- cursor --------------------------------------------------------------

void SetCursor(int col, int row);
int CursorCol();
int CursorRow();
void ShowCursor(bool shown);  // shown as an underline
bool CursorShown();

// ---- console text window -------------------------------------------------

// Confines console output to the rectangle (inclusive) and homes the cursor
// inside it.
void SetTextWindow(int x1, int y1, int x2, int y2);
void GetTextWindow(int& x1, int& y1, int& x2, int& y2);
// The attribute of console output.
void SetTextColour(int fore, int back);
void SetTextForeground(int fore);
uint8_t TextAttr();
// Writes one character at the cursor as the DOS console does: CR to column 1
// of the window, LF one row down (scrolling the window at its bottom), BS one
// column left (not past the window's left edge), BEL a beep; any other byte
// is drawn and the cursor moves right, wrapping to the next row.
void ConsoleWrite(uint8_t ch);
void ConsoleWrite(const std::string& text);
// Clears the text window in the text attribute and homes the cursor.
void ClearTextWindow();

// ---- sound ---------------------------------------------------------------

void Beep();
// A tone of `hz` for `ms` (the terminal can only beep; the wait is kept).
void Tone(int hz, int ms);

// ---- keys and mouse ------------------------------------------------------

// A key as the BIOS gives it: a plain key has its character and scan code;
// an extended key (Alt combinations, function and cursor keys) has ch 0 and
// its scan code (Alt-X: 0, 45; F10: 0, 68; Up: 0, 72).
struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
};

// True when a key is waiting. Never blocks.
bool KeyPressed();
// Takes the next key, waiting (without spinning) until one comes.
Key ReadKey();
// Draws the screen, then waits (without spinning) until a key or a mouse
// event may have come, or `ms` milliseconds passed (ms < 0: no limit, on the
// keyboard source of platform::dos::TheClock()). Returns at once when one is
// queued. On a terminal the wait is cut short while an Esc waits to be told
// from an Alt key. May return early: callers look at KeyPressed and
// TakeMouseEvent again after every return.
void WaitForKeyOrMouse(int ms);

enum class MouseEvent : uint8_t {
  kNone,
  kWheelUp,
  kWheelDown,
  kLeft,    // the pointer moved left
  kRight,   // the pointer moved right
  kLeftButton,
  kRightButton,
};

// True when the mouse driver answers (the terminal reports mouse events, or
// the headless face has a mouse).
bool MousePresent();
// Buttons held now: 0 none, 1 left, 2 right, 3 both. A click that the
// terminal reports as press and release at once counts as held until
// TakeMouseEvent has taken its event.
int MouseButtons();
// Takes the oldest mouse event, kNone when there is none. Never blocks.
MouseEvent TakeMouseEvent();

// One look at the keyboard for a reader that takes keys and mouse events
// together (the key reader): what the terminal has goes into the queues, as
// KeyPressed and TakeMouseEvent each do for themselves, and the result
// tells whether a key or a mouse event is queued. On a terminal a look
// costs a system call when nothing came, and a transfer looks once a block,
// so it looks once for both queues. Never blocks.
bool LookForInput();
// Take from the queues without looking at the terminal: the oldest key
// (false when none is queued), the oldest mouse event (kNone when none).
bool TakeQueuedKey(Key& key);
MouseEvent TakeQueuedMouseEvent();
// The position (0 = the oldest) of the first queued key for which `match`
// holds, -1 when none does. Does not look at the terminal.
int FindQueuedKey(bool (*match)(const Key& key));
// How many looks at the keyboard LookForInput has made since the program
// started (for tests of what a wait costs).
int64_t InputLookCount();

// ---- headless face: the test's side --------------------------------------

// Queues keys for the program to read.
void FeedKey(Key key);
// Queues each character of text as a plain key (scan code 0 except Enter 28,
// Esc 1, Backspace 14, Tab 15). Enter is '\r'; a '\n' is queued as the BIOS
// gives Ctrl-Enter (10, 28).
void FeedText(const std::string& text);
// Queues a mouse event; a button event holds the button until it is taken.
void FeedMouse(MouseEvent event);
// Drops every queued key and mouse event.
void ClearInput();
// Whether the headless screen calls itself a colour screen (default true).
void SetHeadlessColour(bool colour);
// The size of terminal the headless face pretends to draw on (80 x 25 when
// it starts); DrawnRowText shows it from the next Refresh.
void SetHeadlessSize(int cols, int rows);
// Row `row` (1..25) as 80 characters of the code-page-437 text, and one
// character or attribute.
std::string RowText(int row);
// What a terminal would show: its row `row` (1..its rows) as of the last
// Refresh: a row of the cells, folded as a 24-row terminal shows them, or a
// row of the enlarge request (columns as wide as the terminal); "" beyond
// the cells. And a function called after every Refresh (nullptr: none;
// StartHeadless removes it).
std::string DrawnRowText(int row);
void OnRefresh(std::function<void()> watcher);
uint8_t CharAt(int col, int row);
uint8_t AttrAt(int col, int row);
// How many beeps and tones were sounded since the headless face started.
int BeepCount();

// ---- glyphs --------------------------------------------------------------

// The Unicode character the terminal face draws for a code-page-437 byte.
char32_t Cp437ToUnicode(uint8_t ch);

}  // namespace platform::screen
