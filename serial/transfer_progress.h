// The progress box of a file being moved: while a file is sent or
// received, wherever the transfer runs (an interactive transfer under its
// notice window, a command the server carries out), a box under the notice
// row shows the file's name, the bytes moved, the rate and, when the size
// is known (a file being sent, a YMODEM file being received), a bar with
// the percentage and the time left. The status line keeps its own texts
// ("Packet 249 of 400 1K packets").
//
//   ╒══════════════════════════ GAME.LIB ══════════════════════════╕
//   │ 51,200 of 102,400 bytes     1.01 kB/s     0:50 left           │
//   │ ██████████████████████████░░░░░░░░░░░░░░░░░░░░░░░░░░░░   50%  │
//   ╘══════════════════════════════════════════════════════════════╛
//
// Choices made here:
// - The box spans columns 9-72 from row 20, just below the notice windows
//   of row 15 (rows 15-19), in the notice's colours; it is three rows high
//   without a size (no bar), four with one.
// - It is a window of the toolkit: it opens at the file's first progress
//   report and closes, giving back what it covered, when the file ends,
//   whichever way (FileProgress). Messages shown meanwhile open and close
//   above it.
// - The cells of its figures are written only when the status line's
//   progress text is drawn (serial/line_io.h, at most every 50 ms), never
//   per block, so a fast line pays nothing for it; and only while the box
//   is the newest window.
// - The rate is the average since the box opened, shown once half a second
//   has passed; the time left is the bytes still to move at that rate.
// - Elapsed time comes from the clock's monotonic milliseconds
//   (platform::dos::TheClock().Millis()), so a test moves it with a fake
//   clock.
#pragma once

#include <cstdint>
#include <string>

namespace serial {

// The box's place.
constexpr int kProgressLeft = 9;
constexpr int kProgressRight = 72;
constexpr int kProgressTop = 20;

// One file's progress box, from the first report to the end of the file.
// Only one is shown at a time (there is one transfer at a time).
class FileProgress {
 public:
  FileProgress() = default;
  ~FileProgress();  // closes the box, when this holder opened it
  FileProgress(const FileProgress&) = delete;
  FileProgress& operator=(const FileProgress&) = delete;

  // `moved` bytes of the file `name` are done, of `size` bytes (-1: the size
  // is not known). The first call with a name opens the box; a call with an
  // empty name (no file: the end of a YMODEM batch) does nothing.
  void Moved(const std::string& name, int64_t moved, int64_t size);

 private:
  bool opened_ = false;
};

// Writes the figures of the file in progress into its box, when a box is
// open and the newest window. line_io calls it as it draws a progress text.
void DrawTransferProgress();

// The box's texts, for a file of `size` bytes (-1: not known) of which
// `moved` were moved in `elapsed_ms` since the box opened (`moved` counted
// from there): the figures line, and the bar line of `width` cells (blank
// without a size).
std::string ProgressFigures(int64_t moved, int64_t size, int64_t moved_since, int64_t elapsed_ms);
std::string ProgressBar(int64_t moved, int64_t size, int width);

// A count with thousands separators ("102,400"), a rate ("937 B/s",
// "11.2 kB/s", "1.05 MB/s"), a duration ("0:50", "1:02:03").
std::string GroupedCount(int64_t n);
std::string RateText(double bytes_per_second);
std::string DurationText(int64_t seconds);

}  // namespace serial
