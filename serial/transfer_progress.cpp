// The progress box of a file being moved.
#include "serial/transfer_progress.h"

#include <algorithm>
#include <cstdio>

#include "app/settings.h"
#include "platform/dos/clock.h"
#include "ui/toolkit/colours.h"
#include "ui/toolkit/windows.h"
#include "ui/toolkit/writing.h"

namespace serial {

namespace {

using namespace ui::toolkit::colours;

// With the box spanning columns 9-72 this gives 62 columns inside, 60 for text starting at column
// 11, and 54 bar cells beside the 6 of the percentage.
constexpr int kInside = kProgressRight - kProgressLeft - 1;  // columns inside the frame
constexpr int kTextColumn = kProgressLeft + 2;
constexpr int kTextWidth = kInside - 2;
constexpr int kPercentWidth = 6;  // "  100%"
constexpr int kBarWidth = kTextWidth - kPercentWidth;
constexpr int64_t kRateAfterMs = 500;
constexpr uint8_t kBarFull = 219;   // █
constexpr uint8_t kBarEmpty = 176;  // ░

// The file whose box is open: what the transfer said last, and where the
// rate is counted from.
struct Shown {
  bool open = false;
  // Taken just after opening; while the count still equals it, no window lies above the box.
  int window = 0;  // the box's place in the window stack (OpenWindowCount)
  std::string name;
  int64_t size = -1;
  int64_t moved = 0;
  // Bytes already done when the box opened; subtracted so that they don't inflate the rate.
  int64_t start_moved = 0;
  int64_t start_ms = 0;
};

Shown shown;

struct Colours {
  int frame_fore, frame_back, fore, back;
};

// The notice window's colours.
Colours BoxColours() {
  const bool colour = ui::toolkit::IsColourScreen() && app::settings.Colour;
  return colour ? Colours{kLightCyan, kGreen, kWhite, kGreen} : Colours{kLightGrey, kBlack, kWhite, kBlack};
}

// A size of 0 counts as known, so an empty file gets the bar row too: bottom row 23, against 22
// without a size.
int Bottom(int64_t size) { return kProgressTop + (size >= 0 ? 3 : 2); }

// Padding to the full width overwrites whatever a longer earlier text left in the cells.
std::string Fit(const std::string& text, int width) {
  std::string out = text.substr(0, static_cast<std::size_t>(width));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

// The name on the top edge; a long one keeps its end.
std::string Title(const std::string& name) {
  // 56 characters. A longer name becomes three dots and its last 53, so either form takes at most
  // 58 columns with its spaces.
  constexpr std::size_t kMost = kInside - 6;
  if (name.size() <= kMost) return " " + name + " ";
  return " ..." + name.substr(name.size() - (kMost - 3)) + " ";
}

void WriteFigures() {
  const Colours c = BoxColours();
  const int64_t elapsed = platform::dos::TheClock().Millis() - shown.start_ms;
  const std::string figures = ProgressFigures(shown.moved, shown.size, shown.moved - shown.start_moved, elapsed);
  ui::toolkit::WriteAt(kTextColumn, kProgressTop + 1, c.fore, c.back, Fit(figures, kTextWidth));
  if (shown.size >= 0) {
    ui::toolkit::WriteAt(kTextColumn, kProgressTop + 2, c.fore, c.back,
                         Fit(ProgressBar(shown.moved, shown.size, kBarWidth), kTextWidth));
  }
}

}  // namespace

// Only the holder that opened the box clears the shared state. CloseWindow is not told which
// window to close, hence the check that the box is the newest.
FileProgress::~FileProgress() {
  if (!opened_) return;
  shown.open = false;
  if (ui::toolkit::OpenWindowCount() == shown.window) ui::toolkit::CloseWindow();
}

void FileProgress::Moved(const std::string& name, int64_t moved, int64_t size) {
  if (name.empty()) return;
  if (!opened_) {
    if (shown.open) return;  // another holder's box is up
    const Colours c = BoxColours();
    // On failure opened_ stays false, so the next report tries again.
    if (!ui::toolkit::OpenWindow(kProgressLeft, kProgressTop, kProgressRight, Bottom(size), c.frame_fore,
                                 c.frame_back, ui::toolkit::kFrameDoubleAcrossSingleDown)) {
      return;
    }
    opened_ = true;
    // The present count is stored twice, as progress and as the rate's starting point.
    shown = Shown{true, ui::toolkit::OpenWindowCount(), name, size, moved, moved,
                  platform::dos::TheClock().Millis()};
    ui::toolkit::WriteCentredIn(kProgressLeft, kProgressRight, kProgressTop, c.frame_fore, c.frame_back, Title(name));
    WriteFigures();
    return;
  }
  if (name != shown.name) {
    shown.name = name;
    const Colours c = BoxColours();
    ui::toolkit::DrawFrame(kProgressLeft, kProgressTop, kProgressRight, Bottom(shown.size), c.frame_fore,
                           c.frame_back, ui::toolkit::kFrameDoubleAcrossSingleDown);
    ui::toolkit::WriteCentredIn(kProgressLeft, kProgressRight, kProgressTop, c.frame_fore, c.frame_back, Title(name));
  }
  // Only stored here; the cells change when DrawTransferProgress runs.
  shown.moved = moved;
  shown.size = size;
}

void DrawTransferProgress() {
  if (shown.open && ui::toolkit::OpenWindowCount() == shown.window) WriteFigures();
}

std::string ProgressFigures(int64_t moved, int64_t size, int64_t moved_since, int64_t elapsed_ms) {
  std::string text = GroupedCount(moved);
  text += size >= 0 ? " of " + GroupedCount(size) + " bytes" : " bytes";
  // Besides holding back an early, jumpy rate, this keeps the rate above zero for the division
  // below.
  if (elapsed_ms < kRateAfterMs || moved_since <= 0) return text;
  const double rate = static_cast<double>(moved_since) * 1000.0 / static_cast<double>(elapsed_ms);
  text += "   " + RateText(rate);
  if (size >= 0) {
    // A count past the size gives no time left instead of a negative one.
    const int64_t left = std::max<int64_t>(0, size - moved);
    text += "   " + DurationText(static_cast<int64_t>(static_cast<double>(left) / rate + 0.5)) + " left";
  }
  return text;
}

// Both divisions round down, so 999 of 1000 bytes shows 99% and 53 of 54 cells; 100% appears only
// when all bytes are done.
std::string ProgressBar(int64_t moved, int64_t size, int width) {
  if (size < 0 || width <= 0) return "";
  // An empty file counts as 1 of 1: a full bar, and no division by zero.
  const int64_t done = size == 0 ? 1 : std::clamp<int64_t>(moved, 0, size);
  const int64_t whole = size == 0 ? 1 : size;
  const int full = static_cast<int>(done * width / whole);
  const int percent = static_cast<int>(done * 100 / whole);
  char tail[16];
  std::snprintf(tail, sizeof tail, "%*d%%", kPercentWidth - 1, percent);
  return std::string(static_cast<std::size_t>(full), static_cast<char>(kBarFull)) +
         std::string(static_cast<std::size_t>(width - full), static_cast<char>(kBarEmpty)) + tail;
}

std::string GroupedCount(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  // Works from the right so earlier insertions don't shift later ones: 1234567 becomes 1234,567,
  // then 1,234,567. Stopping at 0 avoids a leading comma.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return n < 0 ? "-" + digits : digits;
}

std::string RateText(double bytes_per_second) {
  static const char* const kUnits[] = {"B/s", "kB/s", "MB/s", "GB/s"};
  double value = bytes_per_second;
  int unit = 0;
  // From 999.5 on, rounding would print 1000, so the next unit is taken: 999.5 B/s shows as 1.00
  // kB/s. GB/s is the last unit, however large the value.
  while (value >= 999.5 && unit < 3) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  // The limits sit where rounding would add a digit, which keeps three significant digits: 99.95
  // prints as 100, not 100.0, and 9.995 as 10.0, not 10.00.
  if (unit == 0 || value >= 99.95) {
    std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
  } else if (value >= 9.995) {
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.2f %s", value, kUnits[unit]);
  }
  return text;
}

std::string DurationText(int64_t seconds) {
  const int64_t s = std::max<int64_t>(0, seconds);
  char text[32];
  // Minutes get two digits only behind an hour: 3723 seconds gives 1:02:03, 50 gives 0:50.
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  }
  return text;
}

}  // namespace serial
