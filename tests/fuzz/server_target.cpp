// Server mode: the peer's bytes reach the command interpreter one per turn
// through the fake line, a millisecond apart, as the main loop takes them;
// what a command starts (a transfer, a listing, CD, DELETE, HANDSHAKE, T)
// takes the rest of the bytes as the peer's. The sanitizers watch; the
// properties are the settings' protocol table and that CommandLine keeps
// its limit.
//
// The sandbox holds a few files and a directory to act on. So that no
// input can reach outside it, the path separators '/' and '\' in the
// input become '_' and a '.' after a '.' becomes '_' ("..").
#include <filesystem>
#include <string>

#include "app/settings.h"
#include "serial/serial_port.h"
#include "server/command_interpreter.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/sandbox.h"

namespace fuzz {

namespace {

std::string Confined(const uint8_t* data, std::size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '/' || s[i] == '\\' || (s[i] == '.' && i > 0 && s[i - 1] == '.')) s[i] = '_';
  }
  return s;
}

}  // namespace

void FuzzServer(const uint8_t* data, std::size_t size) {
  Sandbox box;
  WriteFile("A.TXT", "alpha\r\n");
  WriteFile("GAME.LIB", std::string(1500, 'g'));
  std::filesystem::create_directory("SUB");
  WriteFile("SUB/B.BIN", "beta");
  const std::string bytes = Confined(data, size);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    box.clock.Schedule(static_cast<int64_t>(i), [&box, b = bytes[i]] { box.pc.Receive(static_cast<uint8_t>(b)); });
  }
  // Every byte has been taken, and a turn more for a line in progress.
  const std::size_t turns = 2 * bytes.size() + 4;
  Sandbox::Run([&] {
    for (std::size_t t = 0; t < turns && (box.clock.HasScheduled() || serial::ByteAvailable() || t < 4); ++t) {
      server::RunServerCommand();
      if (app::CommandLine.size() > app::kLineText) Finding("CommandLine past its limit");
      if (app::FindProtocol(app::settings.Protocol) == nullptr) Finding("Protocol '" + app::settings.Protocol + "'");
    }
  });
}

}  // namespace fuzz
