// The terminal face: the cell screen drawn with ncurses on the controlling
// terminal, the terminal's keys and mouse turned into the BIOS's, and the
// terminal put back at every way out.
//
// Choices the contract leaves open:
// - The locale's character type is taken from the environment. With a UTF-8
//   locale the code-page-437 glyphs are drawn as Unicode. With any other the
//   terminal is not taken to show UTF-8: frames, arrows, shades and the few
//   symbols it has are drawn with its own line-drawing set (curses' ACS,
//   which stands ASCII in for a terminal without one), a glyph that the
//   locale's character set holds (an 8-bit locale's accented letters) as
//   itself, and every other glyph as its nearest ASCII (Cp437ToNarrow).
// - A terminal without an alternate screen (vt100, linux) would keep the
//   program's last screen, status line and all, after it ends: the face
//   then clears the screen as it leaves and puts the cursor at the top left,
//   on a fresh line for what is written next.
// - Colours: the 16 DOS colours map onto the terminal's 16 (DOS blue is the
//   terminal's blue, brown its dark yellow, and so on). On a terminal with
//   only 8 colours a bright foreground is drawn bold and a bright background
//   as its dark form. Without colours, a non-black background is drawn
//   reversed and a bright foreground bold. Colour pairs are made as they are
//   first needed; should the terminal run out, the default pair is used.
// - The hardware cursor is the terminal's own cursor, shown or hidden.
// - The terminal's mouse reports wheel up and down and the left and right
//   buttons (press and release); pointer movement is not reported, so the
//   face never gives kLeft or kRight.
// - The size of the terminal decides what is drawn (terminal_view.h): the
//   screen whole; folded into 24 rows, drawn row by row from the screen row
//   each terminal row shows, the cursor on its terminal row; or, on a
//   smaller terminal, the request to enlarge it, drawn again whenever its
//   text changes (the program's last status message). The screen comes back,
//   drawn whole, when the terminal is large enough again. A resize is taken
//   by the next look at the keys or the next draw, whichever comes first.
// - While the request to enlarge the terminal is shown, Ctrl-C is not a key:
//   it is recorded as the interrupt it is (SIGINT, platform/dos/signals.h),
//   so that the program ends through its exit chain at its next wait,
//   whatever screen it was in. Every other key reaches the program.
// - The tty is put in raw mode: Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q are keys
//   like any other, as they are to a DOS program reading the BIOS.
// - A terminal that is gone (its input hung up) is recorded as the hang-up
//   it is (SIGHUP, platform/dos/signals.h), so that the program ends through
//   its exit chain at its next wait instead of waking for ever; a SIGHUP
//   from the kernel for the same hang-up is then the same request.
// - While the face is in force, the emergency restore (signals.h) holds
//   what undoes it without ncurses: the terminfo strings that turn the
//   mouse off, reset the attributes, show the cursor, leave keypad mode and
//   leave the alternate screen, written to the output; and the tty's
//   settings as they were, applied to the input. An end that cannot run the
//   exit chain (a second signal, a fault) still leaves a usable terminal.
// - ncurses' own handlers for SIGINT and SIGTERM are not kept: what was in
//   force before the face started (the program's exit chain) stays in force.
// - The keyboard source of the clock's waits is one descriptor for the life
//   of the process: an epoll set that holds the terminal's input, the resize
//   pipe and the Esc timer while the face is in force, and nothing after.
//   Every wait on that source, wherever the program waits, is woken by a
//   key, a resize or a lone Esc falling due (the timer is set while an Esc is
//   held). The face starts and ends by changing the set's members, never the
//   clock's registry. A hang-up of the input wakes the waits through the set
//   until the key reader sees it and records SIGHUP.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cwchar>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/dos/signals.h"
#include "platform/screen/glyphs.h"
#include "platform/screen/key_translate.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_state.h"
#include "platform/screen/terminal_face.h"
#include "platform/screen/terminal_view.h"

namespace platform::screen::terminal {

namespace {

constexpr int kCtrlC = 3;

// DOS colour (low three bits) to the curses colour of the same name.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Set while ncurses is in force; exchanged by Stop so that it runs once even
// when the exit chain and a signal path both reach it.
std::atomic<bool> g_active{false};
// The self-pipe that SIGWINCH writes to, so that a wait wakes on a resize.
int g_winch_pipe[2] = {-1, -1};
// The keyboard's wake descriptor (an epoll set, registered with the clock
// once and kept) and the timer that wakes it when a held Esc falls due.
int g_key_wake = -1;
int g_esc_timer = -1;
// Set while the terminal's input is in the wake set, so that the set can
// tell whether the keyboard has anything (KeySourcesReady).
bool g_input_watched = false;

// Adds a descriptor to the keyboard's wake set (one already there is kept).
// True when it is in the set.
bool Watch(int fd) {
  if (g_key_wake < 0 || fd < 0) return false;
  struct epoll_event ev {};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  return epoll_ctl(g_key_wake, EPOLL_CTL_ADD, fd, &ev) == 0 || errno == EEXIST;
}

// Whether the keyboard's sources may have something to take: a byte typed,
// a resize, the Esc timer due, a hang-up. The wake set answers from what it
// has been told, without making the terminal driver look at its input (a
// poll of a pseudo-terminal first flushes its input queue), which matters
// because a transfer looks at the keyboard once a block besides its waits; right
// after a wait that polled the set and found it quiet, the wait's answer
// stands (clock.h). An error answers yes: the terminal is then looked at as
// before.
bool KeySourcesReady() {
  if (!g_input_watched) return true;
  if (platform::dos::KeyboardQuietJustNow()) return false;  // a wait just looked
  struct epoll_event ev {};
  return epoll_wait(g_key_wake, &ev, 1, 0) != 0;
}

// Takes a descriptor out of the keyboard's wake set. A system call and no
// lock, so safe inside a signal handler.
void Unwatch(int fd) {
  if (g_key_wake >= 0 && fd >= 0) epoll_ctl(g_key_wake, EPOLL_CTL_DEL, fd, nullptr);
}

// The Esc timer as the prefixer's alarm: armed, it makes the wake set
// readable from the moment given until it is cleared.
class EscTimer : public KeyAlarm {
 public:
  void Set(int64_t at_ms) override {
    if (g_esc_timer < 0) return;
    int64_t left_ms = at_ms - platform::dos::TheClock().Millis();
    struct itimerspec when {};
    if (left_ms > 0) {
      when.it_value.tv_sec = static_cast<time_t>(left_ms / 1000);
      when.it_value.tv_nsec = static_cast<long>(left_ms % 1000) * 1000000L;
    } else {
      when.it_value.tv_nsec = 1;  // due already: at once (zero would disarm)
    }
    timerfd_settime(g_esc_timer, 0, &when, nullptr);
  }
  // Disarming also takes back an expiry that was not read, so the set is no
  // longer readable for it.
  void Clear() override {
    if (g_esc_timer < 0) return;
    struct itimerspec none {};
    timerfd_settime(g_esc_timer, 0, &none, nullptr);
  }
};

EscTimer g_esc_alarm;

// Makes the keyboard's wake set and the Esc timer, and registers the set as
// the keyboard source, the first time; false (errno set) when the system has
// none to give.
bool MakeKeyWake() {
  if (g_key_wake < 0) {
    g_key_wake = epoll_create1(EPOLL_CLOEXEC);
    if (g_key_wake < 0) return false;
    platform::dos::SetWakeFd(platform::dos::kWakeKeyboard, 0, g_key_wake);
  }
  if (g_esc_timer < 0) {
    g_esc_timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (g_esc_timer < 0) return false;
  }
  return true;
}

void OnWinch(int) {
  int saved = errno;
  if (g_winch_pipe[1] >= 0) {
    char c = 'w';
    ssize_t n = write(g_winch_pipe[1], &c, 1);
    (void)n;
  }
  errno = saved;
}

struct Term {
  SCREEN* screen = nullptr;
  struct termios saved_tty {};
  bool have_saved_tty = false;
  bool utf8 = true;
  bool colour = false;
  int colours = 0;
  std::map<int, short> pairs;  // (fore << 8 | back) in curses colours -> pair
  short next_pair = 1;

  // What the terminal shows now, by terminal row, to draw only what
  // changed; or, while it is too small, the request shown instead.
  Cell shown[kRows][kCols];
  bool shown_valid = false;
  int shown_cursor_col = 0, shown_cursor_row = 0;
  int shown_cursor_visibility = -1;
  bool small = false;
  std::vector<PlacedLine> request;

  AltPrefixer alt{&g_esc_alarm};
  struct sigaction old_winch {};

  // Without a UTF-8 locale: the glyphs the locale's character set holds.
  std::array<bool, 256> in_locale{};
  // Written as the face ends: the terminal's clear when it has no alternate
  // screen, else nothing.
  std::string leave_clear;
};

// The face's entries in the emergency restore: the output's reset
// sequences, and the input's settings.
platform::dos::EmergencyRestore g_output_restore;
platform::dos::EmergencyRestore g_input_restore;

// A terminfo string capability, "" when the terminal has none.
std::string Capability(const char* name) {
  const char* s = tigetstr(name);
  return s == nullptr || s == reinterpret_cast<const char*>(-1) ? std::string() : std::string(s);
}

// What undoes the face's modes on the terminal, as endwin and mousemask(0)
// would send it.
std::string ResetSequences() {
  std::string reset;
  const std::string xm = Capability("XM");
  if (!xm.empty()) {
    if (const char* off = tiparm(xm.c_str(), 0)) reset += off;
  } else if (!Capability("kmous").empty()) {
    reset += "\033[?1000l";
  }
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) reset += Capability(name);
  return reset;
}

Term& T() {
  static Term t;
  return t;
}

// True when the environment's locale is a UTF-8 one.
bool SetUpLocale() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Notes which glyphs beyond ASCII the locale's character set holds as one
// byte, for a terminal that is not shown UTF-8.
void FindLocaleGlyphs(std::array<bool, 256>& in_locale) {
  for (int ch = 0; ch < 256; ++ch) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const wchar_t wc = static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(ch)));
    in_locale[static_cast<std::size_t>(ch)] = wc >= 0x80 && std::wcrtomb(bytes, wc, &state) == 1;
  }
}

// A terminfo string without its padding ("$<50>"), which only tputs obeys.
std::string WithoutPadding(const char* cap) {
  std::string out;
  for (const char* p = cap; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

bool HasCap(const char* cap) { return cap != nullptr && cap != reinterpret_cast<char*>(-1) && *cap != '\0'; }

// What the face writes as it ends: nothing where the terminal has an
// alternate screen (leaving it brings back what was there before); else its
// clear, or at least a line end.
std::string LeaveClearFor() {
  if (HasCap(tigetstr(const_cast<char*>("smcup")))) return "";
  const char* clear = tigetstr(const_cast<char*>("clear"));
  return HasCap(clear) ? WithoutPadding(clear) : std::string("\r\n");
}

// Clears a terminal that has no alternate screen after the face has ended.
// One write and no lock, so safe on the fatal-signal path.
void LeaveCleanScreen() {
  const std::string& text = T().leave_clear;
  if (text.empty()) return;
  ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
  (void)n;
}

short PairFor(short fore, short back) {
  Term& t = T();
  int id = (fore << 8) | back;
  auto it = t.pairs.find(id);
  if (it != t.pairs.end()) return it->second;
  if (t.next_pair >= COLOR_PAIRS || init_pair(t.next_pair, fore, back) == ERR) return 0;
  t.pairs[id] = t.next_pair;
  return t.next_pair++;
}

void CursesAttr(uint8_t attr, attr_t& attrs, short& pair) {
  Term& t = T();
  int fore = attr & 0x0F;
  int back = (attr >> 4) & 0x0F;
  attrs = A_NORMAL;
  pair = 0;
  if (!t.colour) {
    if (back != 0) attrs |= A_REVERSE;
    if (fore & 8) attrs |= A_BOLD;
    return;
  }
  short f = kCursesColour[fore & 7];
  short b = kCursesColour[back & 7];
  if (t.colours >= 16) {
    if (fore & 8) f = static_cast<short>(f + 8);
    if (back & 8) b = static_cast<short>(b + 8);
  } else if (fore & 8) {
    attrs |= A_BOLD;
  }
  pair = PairFor(f, b);
}

void DrawWide(int col, int row, char32_t glyph, attr_t attrs, short pair) {
  wchar_t text[2] = {static_cast<wchar_t>(glyph), 0};
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvadd_wch(row - 1, col - 1, &cc);
}

void DrawCell(int col, int row, Cell cell) {
  attr_t attrs;
  short pair;
  CursesAttr(cell.attr, attrs, pair);
  const Term& t = T();
  const NarrowGlyph narrow = Cp437ToNarrow(cell.ch);
  if (t.utf8 || (!narrow.line_drawing && t.in_locale[cell.ch])) {
    DrawWide(col, row, Cp437ToUnicode(cell.ch), attrs, pair);
  } else if (narrow.line_drawing) {
    mvaddch(row - 1, col - 1, NCURSES_ACS(narrow.ch) | attrs | COLOR_PAIR(pair));
  } else {
    mvaddch(row - 1, col - 1, static_cast<chtype>(static_cast<unsigned char>(narrow.ch)) | attrs | COLOR_PAIR(pair));
  }
}

void DrawEnlargeRequest(const std::vector<PlacedLine>& lines) {
  erase();
  for (const PlacedLine& l : lines) mvaddnstr(l.row, l.col, l.text.c_str(), COLS - l.col);
  if (T().shown_cursor_visibility != 0) curs_set(0);
  T().shown_cursor_visibility = 0;
  refresh();
}

// Takes the terminal's size after a resize; the next draw is whole.
void TakeNewSize() {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resize_term(ws.ws_row, ws.ws_col);
  }
  State().term_cols = COLS;
  State().term_rows = LINES;
  T().shown_valid = false;
  clearok(curscr, TRUE);
}

// True when a resize was signalled since the last look.
bool DrainWinchPipe() {
  if (g_winch_pipe[0] < 0) return false;
  char buf[64];
  bool resized = false;
  while (read(g_winch_pipe[0], buf, sizeof buf) > 0) resized = true;
  return resized;
}

void HandleResize() {
  TakeNewSize();
  Refresh();
}

void TakeMouse() {
  MEVENT ev;
  if (getmouse(&ev) != OK) return;
  ScreenState& s = State();
  mmask_t b = ev.bstate;
  if (b & BUTTON4_PRESSED) s.mouse_events.push_back(MouseEvent::kWheelUp);
  if (b & BUTTON5_PRESSED) s.mouse_events.push_back(MouseEvent::kWheelDown);
  if (b & (BUTTON1_PRESSED | BUTTON1_CLICKED)) s.mouse_events.push_back(MouseEvent::kLeftButton);
  if (b & (BUTTON3_PRESSED | BUTTON3_CLICKED)) s.mouse_events.push_back(MouseEvent::kRightButton);
  if (b & BUTTON1_PRESSED) s.mouse_held |= 1;
  if (b & BUTTON3_PRESSED) s.mouse_held |= 2;
  if (b & BUTTON1_RELEASED) s.mouse_held &= ~1;
  if (b & BUTTON3_RELEASED) s.mouse_held &= ~2;
}

// A terminal that went away without a SIGHUP (its far side closed, but it
// was not the controlling terminal) would wake every wait at once for ever.
// It is treated as the hang-up it is: SIGHUP ends the program through the
// exit chain.
void CheckHangUp() {
  struct pollfd p {STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    Unwatch(STDIN_FILENO);
    g_input_watched = false;
    platform::dos::RecordEndingSignal(SIGHUP);
  }
}

void CloseWinchPipe() {
  Unwatch(g_winch_pipe[0]);
  for (int& fd : g_winch_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

bool Start(std::string& why) {
  if (g_active.load()) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    why = "its standard input and output are not a terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    why = "TERM names no terminal that can show a full screen";
    return false;
  }
  if (!MakeKeyWake()) {
    why = std::string("it cannot watch the terminal's input: ") + std::strerror(errno);
    return false;
  }
  Term& t = T();
  t = Term{};
  t.have_saved_tty = tcgetattr(STDIN_FILENO, &t.saved_tty) == 0;
  t.utf8 = SetUpLocale();
  if (!t.utf8) FindLocaleGlyphs(t.in_locale);

  // The resize handler goes in before ncurses starts, so that ncurses leaves
  // SIGWINCH to it; ncurses' handlers for the ending signals are taken out
  // again afterwards.
  if (pipe(g_winch_pipe) == 0) {
    for (int fd : g_winch_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  } else {
    g_winch_pipe[0] = g_winch_pipe[1] = -1;
  }
  struct sigaction sa {};
  sa.sa_handler = OnWinch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &t.old_winch);
  struct sigaction old_int {}, old_term {};
  sigaction(SIGINT, nullptr, &old_int);
  sigaction(SIGTERM, nullptr, &old_term);

  t.screen = newterm(nullptr, stdout, stdin);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  if (t.screen == nullptr) {
    why = std::string("the terminal '") + term + "' (TERM) is not known";
    sigaction(SIGWINCH, &t.old_winch, nullptr);
    CloseWinchPipe();
    return false;
  }
  set_term(t.screen);
  t.leave_clear = LeaveClearFor();
  g_active = true;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  // Key sequences are matched only from what has already arrived (no wait
  // for the rest of one), so that reading never blocks; the Esc prefix of
  // Alt is timed by AltPrefixer instead.
  set_escdelay(0);
  leaveok(stdscr, FALSE);

  if (has_colors() && start_color() == OK && COLORS >= 8) {
    t.colour = true;
    t.colours = COLORS;
  }
  mouseinterval(0);
  mmask_t wanted = BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED | BUTTON3_PRESSED |
                   BUTTON3_RELEASED | BUTTON3_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED;
  State().mouse_present = mousemask(wanted, nullptr) != 0;

  g_esc_alarm.Clear();
  g_input_watched = Watch(STDIN_FILENO);
  Watch(g_winch_pipe[0]);
  Watch(g_esc_timer);
  g_output_restore.Arm(STDOUT_FILENO, nullptr, false, ResetSequences());
  if (t.have_saved_tty) g_input_restore.Arm(STDIN_FILENO, &t.saved_tty, false);
  State().term_cols = COLS;
  State().term_rows = LINES;
  Refresh();
  return true;
}

void Stop() {
  if (!g_active.exchange(false)) return;
  Term& t = T();
  mousemask(0, nullptr);
  curs_set(1);
  attrset(A_NORMAL);
  endwin();
  std::fflush(stdout);
  LeaveCleanScreen();
  if (t.have_saved_tty) tcsetattr(STDIN_FILENO, TCSADRAIN, &t.saved_tty);
  g_output_restore.Disarm();
  g_input_restore.Disarm();
  sigaction(SIGWINCH, &t.old_winch, nullptr);
  // The wake set stays registered, empty, so that no wait wakes for a
  // terminal that is no longer read.
  Unwatch(STDIN_FILENO);
  g_input_watched = false;
  Unwatch(g_esc_timer);
  g_esc_alarm.Clear();
  CloseWinchPipe();
}

void Refresh() {
  if (!g_active.load()) return;
  Term& t = T();
  if (DrainWinchPipe()) TakeNewSize();
  const ScreenState& s = State();
  const View view = ViewFor(COLS, LINES);
  if (view == View::kEnlarge) {
    std::vector<PlacedLine> request = PlaceEnlargeRequest(COLS, LINES, LastStatusMessage(s));
    if (!t.small || request != t.request) DrawEnlargeRequest(request);
    t.request = std::move(request);
    t.small = true;
    t.shown_valid = false;
    return;
  }
  if (t.small || !t.shown_valid) {
    erase();
    t.small = false;
  }
  const int folded = view == View::kFolded ? FoldedRow(s) : 0;
  const int rows = folded != 0 ? kLeastRows : kRows;
  for (int row = 1; row <= rows; ++row) {
    const Cell* cells = s.cells[(folded != 0 ? ScreenRowAt(row, folded) : row) - 1];
    for (int col = 1; col <= kCols; ++col) {
      const Cell& c = cells[col - 1];
      Cell& shown = t.shown[row - 1][col - 1];
      if (t.shown_valid && shown.ch == c.ch && shown.attr == c.attr) continue;
      DrawCell(col, row, c);
      shown = c;
    }
  }
  t.shown_valid = true;
  const int cursor_row = folded != 0 ? TerminalRowOf(s.cursor_row, folded) : s.cursor_row;
  int visibility = s.cursor_shown && cursor_row > 0 ? 1 : 0;
  if (visibility != t.shown_cursor_visibility) {
    curs_set(visibility);
    t.shown_cursor_visibility = visibility;
  }
  if (cursor_row > 0) move(cursor_row - 1, s.cursor_col - 1);
  refresh();
}

void Drain() {
  if (!g_active.load()) return;
  Term& t = T();
  ScreenState& s = State();
  if (!KeySourcesReady()) {  // nothing came: only a held Esc may fall due
    t.alt.Tick(platform::dos::TheClock().Millis(), s.keys);
    return;
  }
  if (DrainWinchPipe()) HandleResize();
  for (;;) {
    int64_t now = platform::dos::TheClock().Millis();
    wint_t wc = 0;
    int r = wget_wch(stdscr, &wc);
    if (r == ERR) {
      t.alt.Tick(now, s.keys);
      CheckHangUp();
      return;
    }
    if (r == KEY_CODE_YES && wc == KEY_MOUSE) {
      TakeMouse();
      continue;
    }
    if (r == KEY_CODE_YES && wc == KEY_RESIZE) {
      HandleResize();
      continue;
    }
    TermInput in;
    in.is_code = r == KEY_CODE_YES;
    in.value = static_cast<int>(wc);
    if (t.small && !in.is_code && in.value == kCtrlC) {
      platform::dos::RecordEndingSignal(SIGINT);
      continue;
    }
    if (in.is_code) {
      const char* name = keyname(in.value);
      if (name != nullptr) in.name = name;
    }
    t.alt.Input(in, now, s.keys);
  }
}

void TakeResize() {
  if (g_active.load() && DrainWinchPipe()) HandleResize();
}

int PendingKeyDueMs() {
  if (!g_active.load()) return -1;
  return T().alt.DueMs(platform::dos::TheClock().Millis());
}

bool IsColour() { return T().colour; }

void Bell() {
  if (g_active.load()) beep();
}

}  // namespace platform::screen::terminal
