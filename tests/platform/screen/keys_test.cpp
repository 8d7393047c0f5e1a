// The terminal face's key table: ncurses key values and typed characters to
// BIOS (character, scan code) pairs, and the Esc prefix that makes Alt keys.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/screen/key_translate.h"

namespace platform::screen {
namespace {

// The first field tells a typed character from an ncurses key code, so the same number can mean
// different things in the two helpers.
TermInput Char(int c) { return TermInput{false, c, ""}; }
// The name matters for extended keys, whose numbers ncurses hands out at run time. The cases use
// arbitrary numbers from 600 up, so a translation has to come from a name such as "kLFT5".
TermInput Code(int code, const char* name = "") { return TermInput{true, code, name}; }

// `alt` stands for an Esc read just before the input. In the expected pair, `ch` is 0 for a key
// that makes no character, and `scan` is 0 for a character with no key of its own, such as the
// typed e acute.
struct KeyCase {
  const char* what;
  TermInput in;
  bool alt;
  int ch, scan;
};

TEST(KeyTableTest, TerminalKeysBecomeBiosPairs) {
  // Modified function keys come in blocks of twelve: F13 is Shift-F1, F34 is Ctrl-F10 (34 - 24 =
  // 10) and F52 is Alt-F4 (52 - 48 = 4). F52 must therefore give the same 107 as Esc followed by
  // F4. In extended names the last digit is one plus Shift 1, Alt 2 and Ctrl 4, so "kUP5" is Ctrl,
  // "kDN3" Alt and "kDC6" Ctrl-Shift.
  const KeyCase cases[] = {
      {"letter", Char('a'), false, 'a', 30},
      {"capital", Char('Q'), false, 'Q', 16},
      {"digit", Char('7'), false, '7', 8},
      {"space", Char(' '), false, ' ', 57},
      {"Enter", Char(13), false, 13, 28},
      {"keypad Enter", Code(KEY_ENTER), false, 13, 28},
      {"Esc", Char(27), false, 27, 1},
      {"DEL is Backspace", Char(127), false, 8, 14},
      {"Ctrl-H is Backspace", Char(8), false, 8, 14},
      {"KEY_BACKSPACE", Code(KEY_BACKSPACE), false, 8, 14},
      {"Tab", Char(9), false, 9, 15},
      {"Shift-Tab", Code(KEY_BTAB), false, 0, 15},
      {"Ctrl-A", Char(1), false, 1, 30},
      {"Ctrl-C", Char(3), false, 3, 46},
      {"Ctrl-J", Char(10), false, 10, 36},
      {"typed e acute as cp437", Char(0xE9), false, 130, 0},
      {"typed pound sign", Char(0xA3), false, 0x9C, 0},
      {"F1", Code(KEY_F(1)), false, 0, 59},
      {"F10", Code(KEY_F(10)), false, 0, 68},
      {"F11", Code(KEY_F(11)), false, 0, 133},
      {"F12", Code(KEY_F(12)), false, 0, 134},
      {"Shift-F1 (F13)", Code(KEY_F(13)), false, 0, 84},
      {"Ctrl-F10 (F34)", Code(KEY_F(34)), false, 0, 103},
      {"Alt-F4 (F52)", Code(KEY_F(52)), false, 0, 107},
      {"Esc F4", Code(KEY_F(4)), true, 0, 107},
      {"Esc F12", Code(KEY_F(12)), true, 0, 140},
      {"Home", Code(KEY_HOME), false, 0, 71},
      {"Up", Code(KEY_UP), false, 0, 72},
      {"PgUp", Code(KEY_PPAGE), false, 0, 73},
      {"Left", Code(KEY_LEFT), false, 0, 75},
      {"Right", Code(KEY_RIGHT), false, 0, 77},
      {"End", Code(KEY_END), false, 0, 79},
      {"Down", Code(KEY_DOWN), false, 0, 80},
      {"PgDn", Code(KEY_NPAGE), false, 0, 81},
      {"Ins", Code(KEY_IC), false, 0, 82},
      {"Del", Code(KEY_DC), false, 0, 83},
      {"keypad End", Code(KEY_C1), false, 0, 79},
      {"Shift-Left is Left", Code(KEY_SLEFT), false, 0, 75},
      {"Shift-Up is Up", Code(KEY_SR), false, 0, 72},
      {"Ctrl-Left", Code(600, "kLFT5"), false, 0, 115},
      {"Ctrl-Right", Code(601, "kRIT5"), false, 0, 116},
      {"Ctrl-Home", Code(602, "kHOM5"), false, 0, 119},
      {"Ctrl-PgDn", Code(603, "kNXT5"), false, 0, 118},
      {"Ctrl-Up", Code(604, "kUP5"), false, 0, 141},
      {"Alt-Down (terminal modifier)", Code(605, "kDN3"), false, 0, 160},
      {"Ctrl-Shift-Del", Code(606, "kDC6"), false, 0, 147},
      {"Esc Up", Code(KEY_UP), true, 0, 152},
      {"Alt-Q", Char('q'), true, 0, 16},
      {"Alt-P", Char('p'), true, 0, 25},
      {"Alt-A", Char('a'), true, 0, 30},
      {"Alt-L", Char('l'), true, 0, 38},
      {"Alt-Z", Char('z'), true, 0, 44},
      {"Alt-M", Char('m'), true, 0, 50},
      {"Alt-X", Char('x'), true, 0, 45},
      {"Alt-Shift-X", Char('X'), true, 0, 45},
      {"Alt-1", Char('1'), true, 0, 120},
      {"Alt-0", Char('0'), true, 0, 129},
      {"Alt-=", Char('='), true, 0, 131},
      {"Alt-Backspace", Char(127), true, 0, 14},
      {"Alt-Enter", Char(13), true, 0, 28},
      {"Alt-Tab", Char(9), true, 0, 165},
      {"Alt-comma", Char(','), true, 0, 51},
  };
  for (const KeyCase& c : cases) {
    Key key;
    // A refused input ends the test here, since the pair compared below would mean nothing.
    ASSERT_TRUE(TranslateKey(c.in, c.alt, key)) << c.what;
    EXPECT_EQ(key.ch, c.ch) << c.what;
    EXPECT_EQ(key.scan, c.scan) << c.what;
  }
}

TEST(KeyTableTest, KeysWithoutABiosForm) {
  // The flag is part of the case: Ctrl-C and Shift-Tab translate without an Esc in the table above
  // and are refused only after one. The prefixer relies on that refusal to give the Esc and the
  // key separately.
  const std::vector<std::pair<TermInput, bool>> none = {
      {Char(0x20AC), false},          // a euro sign: not in code page 437
      {Code(KEY_MOUSE), false},       // the caller takes mouse and resize
      {Code(700, "kFOO5"), false},    // an unknown extended key
      {Code(701, "kUP9"), false},     // an impossible modifier
      {Char(3), true},                // Esc then Ctrl-C: no Alt form
      {Char(' '), true},
      {Code(KEY_BTAB), true},
  };
  for (const auto& [in, alt] : none) {
    Key key;
    EXPECT_FALSE(TranslateKey(in, alt, key)) << in.value << " " << in.name;
  }
}

// Runs inputs at their times through the prefixer; returns the keys made,
// with a final tick at `end_ms`.
std::vector<std::pair<int, int>> Prefix(const std::vector<std::pair<int64_t, TermInput>>& inputs,
                                        int64_t end_ms) {
  // No alarm is given, so time passes only through the moments handed to Input and Tick.
  AltPrefixer p;
  std::deque<Key> out;
  // No Tick runs between inputs, so Input itself has to release an Esc that is already overdue
  // when the next key comes.
  for (const auto& [t, in] : inputs) p.Input(in, t, out);
  // This releases an Esc that no key followed, like the second of two. `end_ms` must lie at least
  // the delay after the last input, or that Esc would be missing from the result.
  p.Tick(end_ms, out);
  std::vector<std::pair<int, int>> keys;
  for (Key k : out) keys.push_back({k.ch, k.scan});
  return keys;
}

TEST(AltPrefixTest, EscThenAKeyWithinTheDelayIsAlt) {
  using Keys = std::vector<std::pair<int, int>>;
  // The window is half open: a key at d - 1 still joins the Esc, one at exactly d is too late.
  const int d = AltPrefixer::kAltDelayMs;
  EXPECT_EQ(Prefix({{0, Char(27)}, {0, Char('x')}}, 1000), (Keys{{0, 45}}));
  EXPECT_EQ(Prefix({{0, Char(27)}, {d - 1, Char('x')}}, 1000), (Keys{{0, 45}}));
  // Too late: a lone Esc and then the key.
  EXPECT_EQ(Prefix({{0, Char(27)}, {d, Char('x')}}, 1000), (Keys{{27, 1}, {'x', 45}}));
  // No Alt form: the Esc and the key both come.
  EXPECT_EQ(Prefix({{0, Char(27)}, {1, Char(3)}}, 1000), (Keys{{27, 1}, {3, 46}}));
  // Two Escs are two Escs, not Alt-Esc.
  EXPECT_EQ(Prefix({{0, Char(27)}, {1, Char(27)}}, 1000), (Keys{{27, 1}, {27, 1}}));
  // Esc before a function key.
  EXPECT_EQ(Prefix({{0, Char(27)}, {0, Code(KEY_F(10))}}, 1000), (Keys{{0, 113}}));
  // Only the key right after the Esc is changed.
  EXPECT_EQ(Prefix({{0, Char(27)}, {0, Char('r')}, {0, Char('r')}}, 1000), (Keys{{0, 19}, {'r', 19}}));
}

TEST(AltPrefixTest, ALoneEscIsHeldOnlyForTheDelay) {
  AltPrefixer p;
  std::deque<Key> out;
  // -1 means no Esc is held, which differs from 0, an Esc that is due now.
  EXPECT_EQ(p.DueMs(0), -1);
  p.Input(Char(27), 1000, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(p.DueMs(1000), AltPrefixer::kAltDelayMs);
  // The answer is the time left, not the moment: 40 ms after the Esc, 40 less remain.
  EXPECT_EQ(p.DueMs(1040), AltPrefixer::kAltDelayMs - 40);
  p.Tick(1000 + AltPrefixer::kAltDelayMs - 1, out);
  EXPECT_TRUE(out.empty());
  // Long overdue gives 0, not a negative number that could be taken for -1. Asking releases
  // nothing, so the Esc is still there for the next Tick, even though that one passes an earlier
  // time.
  EXPECT_EQ(p.DueMs(5000), 0);
  p.Tick(1000 + AltPrefixer::kAltDelayMs, out);
  // front() on an empty deque is undefined, so the size has to hold before the key is looked at.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.front().ch, 27);
  EXPECT_EQ(p.DueMs(5000), -1);
}

}  // namespace
}  // namespace platform::screen
