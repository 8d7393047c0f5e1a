// What a terminal of a given size shows: the fold of 25 rows into 24 and the
// request to enlarge a smaller terminal.
#include "platform/screen/terminal_view.h"

#include <algorithm>

namespace platform::screen {

namespace {

constexpr int kStatusRow = kRows;
constexpr int kLastWorkRow = kRows - 1;
constexpr int kMessageColumns = 39;  // the status line's message half

// Code-page-437 cells that show nothing: blank, NUL, no-break space.
bool IsBlank(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }
// The vertical frame lines, single and double.
bool IsVerticalLine(uint8_t ch) { return ch == 179 || ch == 186; }

bool RowHoldsOnly(const ScreenState& s, int row, bool (*allowed)(uint8_t)) {
  for (const Cell& c : s.cells[row - 1]) {
    if (!allowed(c.ch)) return false;
  }
  return true;
}

bool BlankOrVertical(uint8_t ch) { return IsBlank(ch) || IsVerticalLine(ch); }

bool RepeatsRowAbove(const ScreenState& s, int row) {
  for (int col = 0; col < kCols; ++col) {
    const Cell& c = s.cells[row - 1][col];
    const Cell& above = s.cells[row - 2][col];
    if (c.ch != above.ch || c.attr != above.attr) return false;
  }
  return true;
}

}  // namespace

View ViewFor(int cols, int rows) {
  if (cols < kLeastCols || rows < kLeastRows) return View::kEnlarge;
  return rows < kRows ? View::kFolded : View::kWhole;
}

int FoldedRow(const ScreenState& s) {
  const int cursor = s.cursor_shown ? s.cursor_row : 0;
  auto free = [cursor](int row) { return row != cursor; };
  if (free(kLastWorkRow) && RowHoldsOnly(s, kLastWorkRow, IsBlank)) return kLastWorkRow;
  for (int row = kLastWorkRow; row >= 2; --row) {
    if (free(row) && RepeatsRowAbove(s, row)) return row;
  }
  for (int row = kLastWorkRow; row >= 1; --row) {
    if (free(row) && RowHoldsOnly(s, row, BlankOrVertical)) return row;
  }
  return free(kLastWorkRow) ? kLastWorkRow : 1;
}

int ScreenRowAt(int terminal_row, int folded) { return terminal_row < folded ? terminal_row : terminal_row + 1; }

int TerminalRowOf(int screen_row, int folded) {
  if (screen_row == folded) return 0;
  return screen_row < folded ? screen_row : screen_row - 1;
}

std::string LastStatusMessage(const ScreenState& s) {
  std::string text;
  for (int col = 0; col < kMessageColumns; ++col) {
    const uint8_t ch = s.cells[kStatusRow - 1][col].ch;
    text.push_back(IsBlank(ch) ? ' ' : static_cast<char>(ch));
  }
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> EnlargeRequest(int cols, int rows, const std::string& last_status) {
  const std::string size = "(it is " + std::to_string(cols) + " x " + std::to_string(rows) + ")";
  const std::string least = "to at least " + std::to_string(kLeastCols) + " x " + std::to_string(kLeastRows);
  const std::string serving = "Quolan goes on serving the line.";
  const std::string way_out = "Alt-X ends Quolan, Ctrl-C at once.";
  // Each line with the step at which it is given up on a low terminal
  // (0: never).
  struct Line {
    std::string text;
    int drop;
  };
  std::vector<Line> lines = {{"Please enlarge the terminal", 0}, {least, 0}, {size, 0}, {"", 1}, {serving, 3}};
  if (!last_status.empty()) {
    lines.push_back({"Its last message:", 2});
    lines.push_back({last_status, 2});
  }
  lines.push_back({"", 1});
  lines.push_back({way_out, 0});
  for (int step = 1; step <= 3 && static_cast<int>(lines.size()) > rows; ++step) {
    lines.erase(std::remove_if(lines.begin(), lines.end(), [step](const Line& l) { return l.drop == step; }),
                lines.end());
  }
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.text);
  // Lower still: what fits of the request, and the way out on the last row.
  if (rows < 1) return {};
  if (static_cast<int>(out.size()) > rows) {
    out.resize(static_cast<std::size_t>(rows));
    out.back() = way_out;
  }
  return out;
}

std::vector<PlacedLine> PlaceEnlargeRequest(int cols, int rows, const std::string& last_status) {
  const std::vector<std::string> lines = EnlargeRequest(cols, rows, last_status);
  const int top = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
  std::vector<PlacedLine> placed;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string text = lines[i].substr(0, static_cast<std::size_t>(std::max(0, cols)));
    placed.push_back({top + static_cast<int>(i), std::max(0, (cols - static_cast<int>(text.size())) / 2), text});
  }
  return placed;
}

}  // namespace platform::screen
