// Direct screen writes and frames. Cells count from 1 on 80 x 25; colours are
// the 16 text-mode colours, foreground on background. None of these move the
// cursor.
#pragma once

#include <string>

namespace ui::toolkit {

// Writes text at (col, row), cut at column 80.
void WriteAt(int col, int row, int fore, int back, const std::string& text);
// Writes text on `row` from column 40 - length div 2.
void WriteCentred(int row, int fore, int back, const std::string& text);
// Writes text centred between columns left and right.
void WriteCentredIn(int left, int right, int row, int fore, int back, const std::string& text);
// count copies of ch; a count over 80 gives one copy.
std::string RepeatChar(int count, char ch);

// Frame styles.
enum FrameStyle : int {
  kFrameBlank = 0,
  kFrameSingle = 1,
  kFrameDouble = 2,
  kFrameSingleAcrossDoubleDown = 3,
  kFrameDoubleAcrossSingleDown = 4,
};
// Draws the frame of the rectangle (x1, y1)-(x2, y2), corners included.
void DrawFrame(int x1, int y1, int x2, int y2, int fore, int back, int style);

}  // namespace ui::toolkit
