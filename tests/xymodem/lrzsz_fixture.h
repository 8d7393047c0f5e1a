// The fixture of the engine's tests against real lrzsz (sx, rx, sb, rb)
// over a real pty, with the system clock, and the helpers they share.
//
// The project's line relay makes the pty that the engine opens as COM1 and
// runs lrzsz on pipes (on a tty lrzsz flushes away its last bytes as it
// exits); it starts the peer only once the engine's port is open. The clock
// in force records the transfer's messages and can be steered by the test
// (bench/steered_clock.h).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "bench/peer_process.h"
#include "bench/recording_clock.h"
#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/pc/pc.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "server/batch_transfer.h"
#include "bench/steered_clock.h"
#include "ui/toolkit/keys.h"

namespace xytest {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string Random(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// Compares two files' contents without printing megabytes when they differ.
inline ::testing::AssertionResult Same(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                       << ", first difference at " << i;
}

// True when `got` is `want` followed by XMODEM padding (0x1A) that fills its
// last block: less than a block of 1024, or one whole block for an empty file.
inline bool SameUpToPadding(const std::string& got, const std::string& want) {
  if (got.size() < want.size() || got.compare(0, want.size(), want) != 0) return false;
  const std::size_t pad = got.size() - want.size();
  if (pad > 1024 || (pad == 1024 && !want.empty())) return false;
  return got.find_first_not_of('\x1A', want.size()) == std::string::npos;
}

inline std::mutex report_mutex;
inline std::vector<std::string> reports;
inline void Collect(const std::string& line) {
  std::lock_guard<std::mutex> lock(report_mutex);
  reports.push_back(line);
}

class LrzszTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_exit_ = platform::dos::GetExitProc();
    platform::dos::SetExitProc(nullptr);
    platform::dos::SetClock(nullptr);
    clock_ = std::make_unique<peer::RecordingClock>(platform::dos::TheClock());
    steered_ = std::make_unique<peer::SteeredClock>(*clock_);
    platform::dos::SetClock(steered_.get());
    platform::screen::StartHeadless();
    app::ResetSharedState();
    ui::toolkit::MouseInUse = false;
    while (ui::toolkit::KeyWaiting()) ui::toolkit::WaitKey();
    char tmpl[] = "/tmp/quolan-lrzsz-XXXXXX";
    root_ = mkdtemp(tmpl);
    ours_ = root_ / "ours";
    theirs_ = root_ / "peer";
    fs::create_directory(ours_);
    fs::create_directory(theirs_);
    saved_dir_ = fs::current_path();
    fs::current_path(ours_);
  }

  void TearDown() override {
    Disconnect();
    platform::dos::SetExitProc(saved_exit_);
    platform::screen::Stop();
    platform::dos::SetClock(nullptr);
    fs::current_path(saved_dir_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Makes the pty and opens it as COM1; `command` runs in the peer's
  // directory once Go() is called. `options` go to the relay.
  void Connect(const std::string& command, std::vector<std::string> options = {}) {
    const std::string tty = (root_ / "tty").string();
    options.push_back("--wait-go");
    options.push_back("pty:" + tty);
    options.push_back("exec:cd " + peer::Quote(theirs_.string()) + " && exec " + command + " 2>>" +
                      peer::Quote((root_ / "peer.log").string()));
    relay_ = std::make_unique<peer::Relay>(QUOLAN_LINE_RELAY, options);
    setenv("QUOLAN_COM1", tty.c_str(), 1);
    machine_ = platform::pc::MakeVirtualPc(false, Collect);
    platform::pc::SetMachine(machine_.get());
    serial::InitVectorTable();
    serial::InitSerial();
    app::settings.PortIndex = 0;
    serial::OpenPort(0, 11, app::kParityNone, 3, 0);
    ASSERT_TRUE(serial::PortIsOpen());
  }
  void Go() { relay_->Go(); }

  // Closes the port, then waits for the peer to end (killing it after
  // `timeout_ms`); the peer's exit status, or -1 when it had to be killed.
  int Disconnect(int timeout_ms = 10000) {
    if (!relay_) return -1;
    if (app::settings.PortIndex != app::kNoPort) serial::ClosePort(app::settings.PortIndex);
    const bool ended = relay_->Wait(timeout_ms);
    if (!ended) relay_->Kill();
    const int status = ended && !relay_->statuses.empty() ? relay_->statuses[0] : -1;
    relay_.reset();
    platform::pc::SetMachine(nullptr);
    machine_.reset();
    unsetenv("QUOLAN_COM1");
    return status;
  }

  // Sends FileSpec with SendMatching to `command`.
  bool Send(const std::string& code, const std::string& pattern, const std::string& command,
            std::vector<std::string> options = {}) {
    EXPECT_TRUE(app::SelectProtocol(code));
    Connect(command, std::move(options));
    app::FileSpec = pattern;
    Go();
    server::SendMatching();
    return app::TransferOk;
  }
  // Receives with ReceiveBatch from `command` (into FileSpec in XMODEM).
  bool Receive(const std::string& code, const std::string& pattern, const std::string& command,
               std::vector<std::string> options = {}) {
    EXPECT_TRUE(app::SelectProtocol(code));
    Connect(command, std::move(options));
    app::FileSpec = pattern;
    Go();
    server::ReceiveBatch();
    return app::TransferOk;
  }

  // The names of our files that this process still has open.
  static std::vector<std::string> OpenFilesUnder(const fs::path& dir) {
    std::vector<std::string> open;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const fs::path target = fs::read_symlink(e.path(), ec);
      if (!ec && target.string().rfind(dir.string(), 0) == 0) open.push_back(target.string());
    }
    return open;
  }
  // The texts of message windows are gone by the time the engine returns;
  // the status line stays.
  static std::string Status() {
    std::string s = platform::screen::RowText(25).substr(0, 39);
    const std::size_t a = s.find_first_not_of(' ');
    const std::size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
  }

  const std::vector<std::string>& Messages() const { return clock_->messages; }

  fs::path root_, ours_, theirs_, saved_dir_;
  std::unique_ptr<peer::Relay> relay_;
  std::unique_ptr<peer::RecordingClock> clock_;
  std::unique_ptr<peer::SteeredClock> steered_;  // in force, over clock_

 private:
  std::unique_ptr<platform::pc::Machine> machine_;
  platform::dos::ExitProc saved_exit_ = nullptr;
};

}  // namespace xytest
