// Direct screen writes and frames on the cell screen of platform/screen.
//
// Choices the contract leaves open:
// - A text is cut to 80 characters before it is placed; WriteCentred and
//   WriteCentredIn never start left of column 1 (an 80-character text fills
//   its row instead of losing its first character off the left edge).
// - WriteCentredIn puts the text at left + (width - length) div 2, width
//   being right - left + 1; a text wider than the span starts at `left`.
// - DrawFrame takes the two corners in either order; a frame one row high
//   is its top edge alone, one column wide its left edge alone. A style
//   outside 0..4 draws as style 1.
#include "ui/toolkit/writing.h"

#include <algorithm>

#include "platform/screen/screen.h"

namespace ui::toolkit {

namespace screen = platform::screen;

namespace {

constexpr std::size_t kMaxText = 80;

struct FrameGlyphs {
  uint8_t top_left, top_right, bottom_left, bottom_right, across, down;
};

// Code page 437 box-drawing characters, indexed by FrameStyle.
constexpr FrameGlyphs kFrames[] = {
    {' ', ' ', ' ', ' ', ' ', ' '},              // 0 blank
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},        // 1 single
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},        // 2 double
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},        // 3 single across, double down
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},        // 4 double across, single down
};

std::string Cut(const std::string& text) { return text.size() > kMaxText ? text.substr(0, kMaxText) : text; }

void Put(int col, int row, uint8_t ch, uint8_t attr) { screen::PutCell(col, row, screen::Cell{ch, attr}); }

}  // namespace

void WriteAt(int col, int row, int fore, int back, const std::string& text) {
  screen::PutText(col, row, Cut(text), screen::Attr(fore, back));
}

void WriteCentred(int row, int fore, int back, const std::string& text) {
  std::string cut = Cut(text);
  int col = std::max(1, 40 - static_cast<int>(cut.size()) / 2);
  screen::PutText(col, row, cut, screen::Attr(fore, back));
}

void WriteCentredIn(int left, int right, int row, int fore, int back, const std::string& text) {
  if (right < left) std::swap(left, right);
  std::string cut = Cut(text);
  int width = right - left + 1;
  int col = left + std::max(0, (width - static_cast<int>(cut.size())) / 2);
  screen::PutText(col, row, cut, screen::Attr(fore, back));
}

std::string RepeatChar(int count, char ch) {
  if (count <= 0) return std::string();
  if (count > 80) return std::string(1, ch);
  return std::string(static_cast<std::size_t>(count), ch);
}

void DrawFrame(int x1, int y1, int x2, int y2, int fore, int back, int style) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  const FrameGlyphs& g = kFrames[(style >= kFrameBlank && style <= kFrameDoubleAcrossSingleDown) ? style : kFrameSingle];
  uint8_t attr = screen::Attr(fore, back);

  if (x1 == x2) {  // one column: a vertical line
    for (int row = y1; row <= y2; ++row) Put(x1, row, g.down, attr);
    return;
  }
  for (int col = x1 + 1; col < x2; ++col) Put(col, y1, g.across, attr);
  Put(x1, y1, g.top_left, attr);
  Put(x2, y1, g.top_right, attr);
  if (y1 == y2) return;  // one row: the top edge alone
  for (int row = y1 + 1; row < y2; ++row) {
    Put(x1, row, g.down, attr);
    Put(x2, row, g.down, attr);
  }
  for (int col = x1 + 1; col < x2; ++col) Put(col, y2, g.across, attr);
  Put(x1, y2, g.bottom_left, attr);
  Put(x2, y2, g.bottom_right, attr);
}

}  // namespace ui::toolkit
