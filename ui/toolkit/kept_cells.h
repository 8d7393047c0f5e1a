// Small pieces shared by the menu, the pick list, the directory picker and
// the forms: a holder that keeps the cells of a rectangle and puts them back,
// and fitting a text to a width.
#pragma once

#include <string>
#include <vector>

#include "platform/screen/screen.h"

namespace ui::toolkit {

// Keeps the cells of the rectangle (x1, y1)-(x2, y2), clipped to the screen,
// and puts them back when it goes. Cursor untouched.
class KeptCells {
 public:
  KeptCells(int x1, int y1, int x2, int y2);
  ~KeptCells();
  KeptCells(const KeptCells&) = delete;
  KeptCells& operator=(const KeptCells&) = delete;

 private:
  int x1_, y1_, x2_, y2_;
  std::vector<platform::screen::Cell> cells_;
};

// Exactly `width` characters: cut, or padded with blanks (empty for a width
// of 0 or less).
std::string FitText(const std::string& s, int width);

}  // namespace ui::toolkit
