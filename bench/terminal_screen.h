// The cells of a terminal that a full-screen program draws on, for the
// benchmarks that run the real program on a pseudo-terminal and read back
// what it shows: fed with what the program writes, it keeps the 80 x 25
// characters (colours are ignored) as an xterm would show them.
//
// It understands what ncurses writes for TERM=xterm-256color: text (UTF-8,
// one cell a character; anything beyond ASCII reads back as '?'), CR, LF,
// BS, TAB, cursor addressing and movement (CUP, CUU/CUD/CUF/CUB, CHA, VPA),
// erasing (EL, ED, ECH), repeating (REP), inserting and deleting characters
// and lines, scrolling regions and scrolling (DECSTBM, IND, RI, SU, SD), the
// saved cursor, and the automatic margin with its pending wrap. Modes,
// colours, character sets and OSC strings are read and ignored.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class TerminalScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  TerminalScreen() { EraseAll(); }

  void Feed(const char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Put(static_cast<uint8_t>(data[i]));
  }

  // Row `row` (1..25) as 80 characters.
  std::string Row(int row) const {
    if (row < 1 || row > kRows) return "";
    return std::string(cells_[row - 1].begin(), cells_[row - 1].end());
  }
  // True when some row holds `text`.
  bool Shows(std::string_view text) const {
    for (int r = 1; r <= kRows; ++r) {
      if (Row(r).find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The message half of the status line (columns 1-39), without the blanks
  // around it.
  std::string Status() const {
    const std::string part = Row(kRows).substr(0, 39);
    const std::size_t a = part.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return part.substr(a, part.find_last_not_of(' ') - a + 1);
  }

 private:
  enum class State : uint8_t { kText, kEsc, kCsi, kOsc, kOscEsc, kCharset };

  void Put(uint8_t b) {
    switch (state_) {
      case State::kText: Text(b); return;
      case State::kEsc: Escape(b); return;
      case State::kCsi: CsiByte(b); return;
      case State::kOsc:
        if (b == 0x07) state_ = State::kText;
        if (b == 0x1B) state_ = State::kOscEsc;
        return;
      case State::kOscEsc: state_ = b == '\\' ? State::kText : State::kOsc; return;
      case State::kCharset: state_ = State::kText; return;
    }
  }

  void Text(uint8_t b) {
    if (utf8_left_ > 0 && (b & 0xC0) == 0x80) {
      if (--utf8_left_ == 0) Print('?');
      return;
    }
    utf8_left_ = 0;
    if (b >= 0xC0) {
      utf8_left_ = b >= 0xF0 ? 3 : (b >= 0xE0 ? 2 : 1);
      return;
    }
    if (b >= 0x80) return;
    switch (b) {
      case 0x1B: state_ = State::kEsc; return;
      case '\r': col_ = 1; wrap_ = false; return;
      case '\n': case 0x0B: case 0x0C: LineFeed(); return;
      case '\b': if (col_ > 1) --col_; wrap_ = false; return;
      case '\t': col_ = std::min(kCols, (col_ - 1) / 8 * 8 + 9); wrap_ = false; return;
      default:
        if (b >= 0x20 && b < 0x7F) Print(static_cast<char>(b));
        return;
    }
  }

  void Print(char c) {
    if (wrap_) {
      col_ = 1;
      LineFeed();
    }
    cells_[row_ - 1][col_ - 1] = c;
    last_ = c;
    if (col_ == kCols) {
      wrap_ = true;
    } else {
      ++col_;
    }
  }

  void LineFeed() {
    wrap_ = false;
    if (row_ == bottom_) {
      ScrollUp(top_, 1);
    } else if (row_ < kRows) {
      ++row_;
    }
  }

  void Escape(uint8_t b) {
    state_ = State::kText;
    switch (b) {
      case '[':
        state_ = State::kCsi;
        params_.assign(1, 0);
        return;
      case ']': state_ = State::kOsc; return;
      case '(': case ')': case '*': case '+': state_ = State::kCharset; return;
      case '7': saved_row_ = row_; saved_col_ = col_; return;
      case '8': row_ = saved_row_; col_ = saved_col_; wrap_ = false; return;
      case 'D': LineFeed(); return;
      case 'E': col_ = 1; LineFeed(); return;
      case 'M':
        wrap_ = false;
        if (row_ == top_) {
          ScrollDown(top_, 1);
        } else if (row_ > 1) {
          --row_;
        }
        return;
      case 'c': EraseAll(); row_ = col_ = 1; top_ = 1; bottom_ = kRows; return;
      default: return;  // keypad modes and the like
    }
  }

  void CsiByte(uint8_t b) {
    if (b >= '0' && b <= '9') {
      params_.back() = params_.back() * 10 + (b - '0');
      return;
    }
    if (b == ';' || b == ':') {
      params_.push_back(0);
      return;
    }
    if (b < 0x40) return;  // private markers and intermediates
    state_ = State::kText;
    Csi(static_cast<char>(b));
  }

  int P(std::size_t i, int fallback) const {
    return i < params_.size() && params_[i] != 0 ? params_[i] : fallback;
  }

  void Csi(char final) {
    const int n = P(0, 1);
    switch (final) {
      case 'H': case 'f': row_ = Clamp(P(0, 1), kRows); col_ = Clamp(P(1, 1), kCols); break;
      case 'A': row_ = std::max(1, row_ - n); break;
      case 'B': row_ = std::min(kRows, row_ + n); break;
      case 'C': col_ = std::min(kCols, col_ + n); break;
      case 'D': col_ = std::max(1, col_ - n); break;
      case 'G': case '`': col_ = Clamp(n, kCols); break;
      case 'd': row_ = Clamp(n, kRows); break;
      case 'K': EraseInLine(params_[0]); break;
      case 'J': EraseInDisplay(params_[0]); break;
      case 'X': Blank(row_, col_, std::min(kCols, col_ + n - 1)); break;
      case 'b': for (int i = 0; i < n; ++i) Print(last_); return;
      case '@': InsertChars(n); break;
      case 'P': DeleteChars(n); break;
      case 'L': if (row_ >= top_ && row_ <= bottom_) ScrollDown(row_, n); break;
      case 'M': if (row_ >= top_ && row_ <= bottom_) ScrollUp(row_, n); break;
      case 'S': ScrollUp(top_, n); break;
      case 'T': ScrollDown(top_, n); break;
      case 'r':
        top_ = Clamp(P(0, 1), kRows);
        bottom_ = Clamp(P(1, kRows), kRows);
        if (top_ >= bottom_) {
          top_ = 1;
          bottom_ = kRows;
        }
        row_ = col_ = 1;
        break;
      default: return;  // colours, modes, reports: nothing to draw
    }
    wrap_ = false;
  }

  static int Clamp(int v, int hi) { return std::clamp(v, 1, hi); }

  void Blank(int row, int from, int to) {
    for (int c = from; c <= to; ++c) cells_[row - 1][c - 1] = ' ';
  }
  void EraseInLine(int how) {
    if (how == 0) Blank(row_, col_, kCols);
    if (how == 1) Blank(row_, 1, col_);
    if (how == 2) Blank(row_, 1, kCols);
  }
  void EraseInDisplay(int how) {
    if (how == 0) {
      Blank(row_, col_, kCols);
      for (int r = row_ + 1; r <= kRows; ++r) Blank(r, 1, kCols);
    } else if (how == 1) {
      for (int r = 1; r < row_; ++r) Blank(r, 1, kCols);
      Blank(row_, 1, col_);
    } else {
      EraseAll();
    }
  }
  void EraseAll() {
    for (auto& row : cells_) row.fill(' ');
  }
  void InsertChars(int n) {
    auto& line = cells_[row_ - 1];
    n = std::min(n, kCols - col_ + 1);
    std::copy_backward(line.begin() + (col_ - 1), line.end() - n, line.end());
    std::fill(line.begin() + (col_ - 1), line.begin() + (col_ - 1 + n), ' ');
  }
  void DeleteChars(int n) {
    auto& line = cells_[row_ - 1];
    n = std::min(n, kCols - col_ + 1);
    std::copy(line.begin() + (col_ - 1 + n), line.end(), line.begin() + (col_ - 1));
    std::fill(line.end() - n, line.end(), ' ');
  }
  // Moves rows from..bottom_ up by n (n blank rows come in at the bottom).
  void ScrollUp(int from, int n) {
    for (int i = 0; i < n; ++i) {
      for (int r = from; r < bottom_; ++r) cells_[r - 1] = cells_[r];
      Blank(bottom_, 1, kCols);
    }
  }
  // Moves rows from..bottom_ down by n (n blank rows come in at `from`).
  void ScrollDown(int from, int n) {
    for (int i = 0; i < n; ++i) {
      for (int r = bottom_; r > from; --r) cells_[r - 1] = cells_[r - 2];
      Blank(from, 1, kCols);
    }
  }

  std::array<std::array<char, kCols>, kRows> cells_{};
  int row_ = 1, col_ = 1;
  int saved_row_ = 1, saved_col_ = 1;
  int top_ = 1, bottom_ = kRows;
  bool wrap_ = false;
  char last_ = ' ';
  int utf8_left_ = 0;
  State state_ = State::kText;
  std::vector<int> params_;
};

}  // namespace bench
