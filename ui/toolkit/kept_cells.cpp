// Kept cells and text fitting (see kept_cells.h).
#include "ui/toolkit/kept_cells.h"

#include <algorithm>

namespace ui::toolkit {

// Saves the cells of a clipped rectangle row by row and writes them back on destruction, with a
// separate helper that makes a text exactly as wide as asked.
KeptCells::KeptCells(int x1, int y1, int x2, int y2)
    : x1_(std::max(1, x1)),
      y1_(std::max(1, y1)),
      x2_(std::min(platform::screen::kCols, x2)),
      y2_(std::min(platform::screen::kRows, y2)) {
  for (int r = y1_; r <= y2_; ++r)
    for (int c = x1_; c <= x2_; ++c) cells_.push_back(platform::screen::GetCell(c, r));
}

KeptCells::~KeptCells() {
  // One running index is enough because this walk has the constructor's order.
  std::size_t i = 0;
  for (int r = y1_; r <= y2_; ++r)
    for (int c = x1_; c <= x2_; ++c) platform::screen::PutCell(c, r, cells_[i++]);
}

std::string FitText(const std::string& s, int width) {
  // A negative width would become a huge size in the casts below.
  if (width <= 0) return "";
  std::string out = s.substr(0, static_cast<std::size_t>(width));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

}  // namespace ui::toolkit
