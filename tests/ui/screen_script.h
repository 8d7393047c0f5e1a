// Driving a dialog on the headless screen by what it shows: a step runs the
// moment the screen shows its text (keys fed then reach the dialog that
// shows it), and the texts that appear on one row are recorded in order (the
// confirmations of the menu, the messages of a command). Both look at the
// screen each time the program waits on the fake clock, every few
// milliseconds of fake time, and give up after a limit so that a test that
// goes wrong ends instead of running on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/screen/screen.h"

namespace dialog_test {

namespace screen = platform::screen;

// The printable text of a row, frame glyphs dropped and blanks trimmed.
inline std::string Inside(int row) {
  std::string text;
  for (char c : screen::RowText(row)) {
    const unsigned char u = static_cast<unsigned char>(c);
    text += (u >= 32 && u < 127) ? c : ' ';
  }
  const std::size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return text.substr(a, text.find_last_not_of(' ') - a + 1);
}

inline bool ScreenShows(const std::string& text) {
  for (int r = 1; r <= screen::kRows; ++r) {
    if (screen::RowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

class ScreenScript {
 public:
  static constexpr int kPollMs = 5;
  static constexpr int kLimitMs = 300000;

  explicit ScreenScript(platform::dos::FakeClock& clock) : clock_(clock) {}

  // Runs `then` at the first wait at which the screen shows `text`.
  void When(const std::string& text, std::function<void()> then) {
    auto state = std::make_shared<int>(0);
    Poll(state, [text] { return ScreenShows(text); }, std::move(then), "never shown: " + text);
  }

  // Records every new text of `row` (frame glyphs dropped, trimmed) while
  // the program waits, until Stop.
  void Record(int row) {
    recording_ = true;
    last_.clear();
    Observe(row, 0);
  }
  void Stop() { recording_ = false; }
  const std::vector<std::string>& Seen() const { return seen_; }

 private:
  void Poll(std::shared_ptr<int> waited, std::function<bool()> ready, std::function<void()> then,
            std::string what) {
    clock_.Schedule(kPollMs, [this, waited, ready, then, what] {
      if (ready()) {
        then();
        return;
      }
      *waited += kPollMs;
      if (*waited > kLimitMs) {
        ADD_FAILURE() << what;
        return;
      }
      Poll(waited, ready, then, what);
    });
  }

  void Observe(int row, int waited) {
    clock_.Schedule(kPollMs, [this, row, waited] {
      if (!recording_) return;
      const std::string now = Inside(row);
      if (now != last_ && !now.empty()) seen_.push_back(now);
      last_ = now;
      if (waited < kLimitMs) Observe(row, waited + kPollMs);
    });
  }

  platform::dos::FakeClock& clock_;
  bool recording_ = false;
  std::string last_;
  std::vector<std::string> seen_;
};

}  // namespace dialog_test
