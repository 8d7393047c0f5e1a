// The fuzz runs' common state and their sandbox directory.
//
// Choices made here:
// - The sandbox is one directory per process under the system's temporary
//   directory, made at the first run and emptied at the start of each; it
//   is removed when the process ends normally (libFuzzer's runs end by
//   exit, a finding by abort, which leaves it for a look).
// - The screen is headless and has no keys, so a dialog that waits for a
//   key without limit ends the run (the FakeClock's Stalled).
#include "tests/fuzz/sandbox.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/settings.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "ui/toolkit/keys.h"
#include "xymodem/packet.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

std::string g_dir;

void RemoveSandbox() {
  std::error_code ec;
  if (!g_dir.empty()) fs::remove_all(g_dir, ec);
}

}  // namespace

const std::string& Sandbox::Dir() {
  if (g_dir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "quolan_fuzz_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_dir = pattern + "/";
    std::atexit(RemoveSandbox);
  }
  return g_dir;
}

Sandbox::Sandbox() : caller_dir_(fs::current_path().string()) {
  const std::string& dir = Dir();
  std::error_code ec;
  fs::current_path(dir);
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(e.path(), ec);
  }
  platform::dos::SetExitProc(nullptr);
  platform::dos::SetHaltHandler(platform::dos::ThrowHaltCalled);
  platform::pc::SetMachine(&pc);
  platform::dos::SetClock(&clock);
  platform::screen::StartHeadless();
  app::ResetSharedState();
  app::settings.WorkPath = dir;
  ui::toolkit::MouseInUse = false;
  while (ui::toolkit::KeyWaiting()) ui::toolkit::WaitKey();  // none held from the run before
  xymodem::PendingFirstByte = -1;
  serial::InitVectorTable();
  serial::InitSerial();
  platform::dos::SetExitProc(nullptr);  // the driver's hooks stay out of the chain
  app::settings.PortIndex = 0;
  serial::OpenPort(0, 7, app::kParityNone, 3, 0);
}

Sandbox::~Sandbox() {
  clock.ClearSchedule();
  pc.on_transmit = nullptr;
  serial::ClosePort(app::settings.PortIndex);
  platform::dos::SetExitProc(nullptr);
  platform::dos::SetHaltHandler(nullptr);
  platform::dos::SetClock(nullptr);
  platform::pc::SetMachine(nullptr);
  platform::screen::Stop();
  std::error_code ec;
  fs::current_path(caller_dir_, ec);  // libFuzzer's relative paths stay valid
}

std::string InputReader::Bytes(std::size_t n) {
  const std::size_t left = at_ < size_ ? size_ - at_ : 0;
  const std::size_t k = n < left ? n : left;
  if (k == 0) return {};
  std::string s(reinterpret_cast<const char*>(data_) + at_, k);
  at_ += k;
  return s;
}

std::string InputReader::Rest() { return Bytes(size_); }

}  // namespace fuzz
