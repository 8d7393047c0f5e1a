// A fixture for the tests of the toolkit's base and the message windows:
// the headless screen, a fake clock in force (a wait that nothing will end
// throws FakeClock::Stalled instead of hanging), no windows, slots or
// looked-ahead keys left from another test, and the mouse polled.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/dos/clock.h"
#include "platform/screen/screen.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/windows.h"

namespace base_test {

namespace screen = platform::screen;

class BaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen::StartHeadless();
    platform::dos::SetClock(&clock_);
    ui::toolkit::ResetWindows();
    ui::toolkit::ResetKeys();
    ui::toolkit::MouseInUse = true;
  }
  void TearDown() override {
    ui::toolkit::ResetWindows();
    ui::toolkit::ResetKeys();
    platform::dos::SetClock(nullptr);
    screen::Stop();
  }

  using Picture = std::array<screen::Cell, screen::kCols * screen::kRows>;

  // Fills every cell with a character and attribute of its own place, so
  // that a cell put back in the wrong place shows.
  static void FillPattern() {
    for (int r = 1; r <= screen::kRows; ++r) {
      for (int c = 1; c <= screen::kCols; ++c) {
        screen::PutCell(c, r, screen::Cell{static_cast<uint8_t>('!' + (r * 7 + c) % 90),
                                           static_cast<uint8_t>((r + c) % 128)});
      }
    }
  }
  static Picture Take() {
    Picture p;
    screen::ReadAll(p.data());
    return p;
  }
  // The first cell where two pictures differ, as "col,row", or "" when none.
  static std::string Difference(const Picture& a, const Picture& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].ch != b[i].ch || a[i].attr != b[i].attr) {
        return std::to_string(i % screen::kCols + 1) + "," + std::to_string(i / screen::kCols + 1);
      }
    }
    return "";
  }
  // Columns a..b (1-based, inclusive) of row r.
  static std::string Cols(int r, int a, int b) {
    return screen::RowText(r).substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a + 1));
  }
  static int Fore(int col, int row) { return screen::AttrAt(col, row) & 0x0F; }
  static int Back(int col, int row) { return screen::AttrAt(col, row) >> 4; }

  platform::dos::FakeClock clock_;
};

}  // namespace base_test
