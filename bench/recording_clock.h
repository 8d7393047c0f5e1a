// The system clock, with a look at the message row (row 17, where the
// transfer's 2-second messages open) whenever the program waits, on the
// program's own thread: so that a transfer's messages can be read after it,
// by the interop tests and by the transfer benchmark when a run fails.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/screen/screen.h"

namespace peer {

class RecordingClock : public platform::dos::Clock {
 public:
  // `every`: while no message shows, look only at every `every`-th wait
  // (the benchmark keeps the looks out of what it measures).
  explicit RecordingClock(platform::dos::Clock& real, int every = 1) : real_(real), every_(every) {}
  platform::dos::TimeOfDay Now() override { return real_.Now(); }
  int64_t Millis() override { return real_.Millis(); }
  void Delay(int ms) override {
    Look();
    real_.Delay(ms);
  }
  void WaitForInput(int ms, unsigned sources) override {
    Look();
    real_.WaitForInput(ms, sources);
  }
  // Every message seen, in order, each once while it stays open.
  std::vector<std::string> messages;
  // The messages seen since the last call, quoted, and forgets them.
  std::string TakeMessages() {
    std::string all;
    for (const std::string& m : messages) all += "\"" + m + "\" ";
    messages.clear();
    return all;
  }

 private:
  void Look() {
    if (++looks_ % every_ != 0 && last_.empty()) return;
    const std::string row = platform::screen::RowText(17);
    const std::size_t a = row.find_first_of("\xB3\xBA");
    const std::size_t b = row.find_last_of("\xB3\xBA");
    std::string text;
    if (a != std::string::npos && b > a) {
      text = row.substr(a + 1, b - a - 1);
      const std::size_t x = text.find_first_not_of(' ');
      const std::size_t y = text.find_last_not_of(' ');
      text = x == std::string::npos ? "" : text.substr(x, y - x + 1);
    }
    if (!text.empty() && text != last_) messages.push_back(text);
    last_ = text;
  }
  platform::dos::Clock& real_;
  const int every_;
  long looks_ = 0;
  std::string last_;
};

}  // namespace peer
