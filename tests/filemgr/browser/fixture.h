// The fixture of the browser's tests and of Get Remote and Put Remote: the
// headless screen, a FakeClock, a FakePc with COM1 open and the scripted
// peer's server on it, the shared state at its defaults, and a fresh
// temporary directory: `here` is the current directory, `work` is WorkPath.
//
// Keys are fed by a script of steps run one after another: each step waits
// (polling every 5 ms of fake time, at most 5 fake minutes) until the screen
// is ready for it, then feeds its keys. Ready means a text is shown, or, for
// AtList, that the browser waits for a key with no window over it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/pc/fake_pc.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "tests/filemgr/browser/peer_server.h"
#include "ui/messages.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/windows.h"
#include "xymodem/packet.h"

namespace browser_test {

namespace fs = std::filesystem;
namespace screen = platform::screen;
namespace tk = ui::toolkit;

inline bool ScreenShows(const std::string& text) {
  for (int r = 1; r <= screen::kRows; ++r) {
    if (screen::RowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

// The text inside the message window at row 15 (on its text row 17,
// between single-line sides; of two windows over each other, the text of
// the one that shows one), "" when none is shown.
inline std::string MessageOnScreen() {
  const std::string row = screen::RowText(17);
  std::string best;
  std::size_t a = row.find('\xB3');
  while (a != std::string::npos) {
    const std::size_t b = row.find('\xB3', a + 1);
    if (b == std::string::npos) break;
    std::string text = row.substr(a + 1, b - a - 1);
    const std::size_t s = text.find_first_not_of(' ');
    if (s != std::string::npos) text = text.substr(s, text.find_last_not_of(' ') - s + 1);
    if (s != std::string::npos && text.size() > best.size()) best = text;
    a = b;
  }
  return best;
}

inline void Feed(std::initializer_list<int> codes) {
  for (int code : codes) {
    if (code < 128) {
      screen::FeedText(std::string(1, static_cast<char>(code)));
    } else if (code == tk::kMouseRightButton) {
      screen::FeedMouse(screen::MouseEvent::kRightButton);
    } else {
      screen::FeedKey(screen::Key{0, static_cast<uint8_t>(code - 128)});
    }
  }
}

class BrowserFixture : public ::testing::Test {
 public:
  void SetUp() override {
    saved_exit_ = platform::dos::GetExitProc();
    platform::dos::SetExitProc(nullptr);
    platform::dos::SetHaltHandler(platform::dos::ThrowHaltCalled);
    platform::dos::SetClock(&clock);
    platform::pc::SetMachine(&pc);
    screen::StartHeadless();
    tk::ResetWindows();
    tk::ResetKeys();
    tk::MouseInUse = true;
    app::ResetSharedState();
    ui::InitDialogs();
    ui::ListColours();
    screen::SetTextWindow(1, 1, 80, 24);
    screen::SetTextColour(14, 1);
    screen::ClearTextWindow();
    xymodem::PendingFirstByte = -1;
    serial::InitVectorTable();
    serial::InitSerial();
    serial::OpenPort(0, 7, app::kParityNone, 3, 0);
    app::settings.PortIndex = 0;

    old_cwd_ = fs::current_path();
    char tmpl[] = "/tmp/quolan_browser_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = fs::canonical(tmpl);
    here = root / "here";
    work = root / "work";
    fs::create_directory(here);
    fs::create_directory(work);
    fs::current_path(here);
    app::settings.WorkPath = work.string() + "/";
    peer = std::make_unique<PeerServer>(pc, clock);
  }

  void TearDown() override {
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " step(s) never ran, the first: " << steps_.front().what;
    EXPECT_EQ(tk::OpenWindowCount(), 0) << "a window was left open";
    clock.ClearSchedule();
    peer.reset();
    serial::ClosePort(app::settings.PortIndex);
    serial::UnhookAllVectors();
    fs::current_path(old_cwd_);
    fs::remove_all(root);
    tk::ResetWindows();
    tk::ResetKeys();
    screen::Stop();
    platform::pc::SetMachine(nullptr);
    platform::dos::SetClock(nullptr);
    platform::dos::SetHaltHandler(nullptr);
    platform::dos::SetExitProc(saved_exit_);
    app::ResetSharedState();
  }

  // ---- the script ----

  // Feeds `keys` once the screen shows `text`.
  void At(const std::string& text, std::initializer_list<int> keys) {
    std::vector<int> k(keys);
    Step("shown: " + text, [text] { return ScreenShows(text); }, [k] { FeedAll(k); });
  }
  // Runs `then` once the screen shows `text`.
  void AtDo(const std::string& text, std::function<void()> then) {
    Step("shown: " + text, [text] { return ScreenShows(text); }, std::move(then));
  }
  // Feeds `keys` once the browser waits for a key with no window over it.
  void AtList(std::initializer_list<int> keys) {
    std::vector<int> k(keys);
    Step("the browser waiting", BrowserWaiting, [k] { FeedAll(k); });
  }
  void AtListDo(std::function<void()> then) { Step("the browser waiting", BrowserWaiting, std::move(then)); }

  static bool BrowserWaiting() {
    return tk::OpenWindowCount() == 0 && !tk::KeyWaiting() && ScreenShows("Esc   = Abort");
  }

  // The texts of the message windows at row 15 seen while the program
  // waited, in order (sampled every 10 ms of fake time, for at most 30 fake
  // minutes).
  void RecordMessages() { Sample(0); }
  std::vector<std::string> messages;

  // ---- files ----

  static void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Puts a peer's listing into DIR.LST, as a fetch would have left it.
  void PlaceListing(const std::string& text) { WriteFile(work / "DIR.LST", text); }

  // Row r of the screen.
  static std::string Row(int r) { return screen::RowText(r); }

  platform::dos::FakeClock clock;
  platform::pc::FakePc pc;
  std::unique_ptr<PeerServer> peer;
  fs::path root, here, work;

 private:
  struct PendingStep {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> then;
  };

  static void FeedAll(const std::vector<int>& keys) {
    for (int k : keys) Feed({k});
  }

  void Step(std::string what, std::function<bool()> ready, std::function<void()> then) {
    steps_.push_back({std::move(what), std::move(ready), std::move(then)});
    if (steps_.size() == 1) Poll(0);
  }

  void Poll(int waited_ms) {
    clock.Schedule(kPollMs, [this, waited_ms] {
      if (steps_.empty()) return;
      if (steps_.front().ready()) {
        PendingStep step = std::move(steps_.front());
        steps_.pop_front();
        step.then();
        if (!steps_.empty()) Poll(0);
        return;
      }
      if (waited_ms > kLimitMs) return;  // TearDown reports it
      Poll(waited_ms + kPollMs);
    });
  }

  void Sample(int64_t sampled_ms) {
    const std::string now = MessageOnScreen();
    if (!now.empty() && now != last_message_) messages.push_back(now);
    last_message_ = now;
    if (sampled_ms < kSampleLimitMs) clock.Schedule(kSampleMs, [this, sampled_ms] { Sample(sampled_ms + kSampleMs); });
  }

  static constexpr int kPollMs = 5;
  static constexpr int kLimitMs = 300000;
  static constexpr int64_t kSampleMs = 10;
  static constexpr int64_t kSampleLimitMs = 1800000;
  std::deque<PendingStep> steps_;
  std::string last_message_;
  platform::dos::ExitProc saved_exit_ = nullptr;
  fs::path old_cwd_;
};

}  // namespace browser_test
