// A fixture for the tests of the menu, the pick list, the directory picker
// and the forms: the headless screen, a fake clock (a test that runs out of
// keys fails with FakeClock::Stalled instead of hanging), and keys fed by
// their toolkit key codes.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/dos/clock.h"
#include "platform/screen/screen.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/windows.h"

namespace widget_test {

namespace screen = platform::screen;

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen::StartHeadless();
    platform::dos::SetClock(&clock_);
    ui::toolkit::MouseInUse = true;
    Drain();
  }
  void TearDown() override {
    EXPECT_EQ(ui::toolkit::OpenWindowCount(), 0) << "a window was left open";
    while (ui::toolkit::OpenWindowCount() > 0) ui::toolkit::CloseWindow();
    Drain();
    platform::dos::SetClock(nullptr);
    screen::Stop();
  }

  // Drops every key and mouse code still waiting, the key reader's too.
  static void Drain() {
    while (ui::toolkit::KeyWaiting()) ui::toolkit::WaitKey();
  }

  // Queues keys by their toolkit codes. The key reader takes a waiting key
  // before a waiting mouse event, so a test keeps the two apart.: plain keys below 128, the mouse
  // 128..133, extended keys 128 + scan code above.
  static void Keys(std::initializer_list<int> codes) {
    for (int code : codes) {
      if (code < 128) {
        screen::FeedText(std::string(1, static_cast<char>(code)));
      } else if (code <= 133) {
        static const screen::MouseEvent kMouse[] = {
            screen::MouseEvent::kWheelUp,     screen::MouseEvent::kWheelDown,
            screen::MouseEvent::kLeft,        screen::MouseEvent::kRight,
            screen::MouseEvent::kRightButton, screen::MouseEvent::kLeftButton};
        screen::FeedMouse(kMouse[code - 128]);
      } else {
        screen::FeedKey(screen::Key{0, static_cast<uint8_t>(code - 128)});
      }
    }
  }
  static void Type(const std::string& text) { screen::FeedText(text); }

  // Fills the screen with a pattern, so that a test can see it come back.
  static void FillScreen(char ch = '.') {
    for (int r = 1; r <= screen::kRows; ++r)
      screen::PutText(1, r, std::string(screen::kCols, ch), 0x07);
  }
  static std::string Row(int r) { return screen::RowText(r); }
  // Columns a..b (1-based, inclusive) of row r.
  static std::string Cols(int r, int a, int b) {
    return screen::RowText(r).substr(static_cast<std::size_t>(a - 1),
                                     static_cast<std::size_t>(b - a + 1));
  }
  static int Fore(int col, int row) { return screen::AttrAt(col, row) & 0x0F; }
  static int Back(int col, int row) { return screen::AttrAt(col, row) >> 4; }

  platform::dos::FakeClock clock_;
};

}  // namespace widget_test
