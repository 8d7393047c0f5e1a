// The fixture of the app tests: a FakePc, a FakeClock and the headless
// screen in force, the shared state at its defaults, Halt turned into a
// HaltCalled exception, a fresh temporary directory as the current directory
// and PATH pointing nowhere; serial devices are looked for in an empty
// directory of the test's (dir / "dev"). The exit chain, the current
// directory and PATH in force before the test are put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/kept_messages.h"
#include "app/port_report.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/pc/fake_pc.h"
#include "platform/pc/serial_devices.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/windows.h"

namespace app_test {

namespace fs = std::filesystem;

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_exit_ = platform::dos::GetExitProc();
    platform::dos::SetExitProc(nullptr);
    platform::dos::SetHaltHandler(platform::dos::ThrowHaltCalled);
    platform::pc::SetMachine(&pc);
    platform::dos::SetClock(&clock);
    platform::screen::StartHeadless();
    ui::toolkit::MouseInUse = true;
    serial::InitVectorTable();
    serial::InitSerial();
    platform::dos::SetExitProc(nullptr);  // the driver's hooks stay out of the chain
    app::ResetSharedState();               // PortIndex back to COM1 after InitSerial's 7
    app::ClearKeptMessages();
    app::ForgetPortReports();

    old_cwd_ = fs::current_path();
    if (const char* p = std::getenv("PATH")) old_path_ = p;
    setenv("PATH", "/nonexistent-quolan-dir", 1);
    char tmpl[] = "/tmp/quolan_app_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = fs::path(tmpl);
    fs::current_path(dir);
    // The serial devices are looked for in a directory of the test's own.
    fs::create_directory(dir / "dev");
    platform::pc::SetDeviceDirectory((dir / "dev").string());
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    if (old_path_) {
      setenv("PATH", old_path_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    fs::remove_all(dir);
    platform::pc::SetDeviceDirectory("/dev");
    platform::dos::SetExitProc(saved_exit_);
    platform::dos::SetHaltHandler(nullptr);
    platform::dos::SetClock(nullptr);
    platform::pc::SetMachine(nullptr);
    platform::screen::Stop();
  }

  static void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
  }
  // The current directory as WorkPath shows it.
  std::string DirWithSlash() const { return fs::canonical(dir).string() + "/"; }

  // Runs `body`, which must end the program; gives the exit code.
  template <typename F>
  static std::optional<int> ExitCodeOf(F body) {
    try {
      body();
    } catch (const platform::dos::HaltCalled& h) {
      return h.code;
    }
    return std::nullopt;
  }

  // The summary as it stands on the status line (columns 40-79).
  static std::string SummaryOnScreen() { return platform::screen::RowText(25).substr(39, 40); }

  platform::pc::FakePc pc;
  platform::dos::FakeClock clock;
  fs::path dir;

 private:
  platform::dos::ExitProc saved_exit_ = nullptr;
  fs::path old_cwd_;
  std::optional<std::string> old_path_;
};

}  // namespace app_test
