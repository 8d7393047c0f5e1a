// The receiver against an arbitrary peer: the input's first byte picks
// XMODEM or YMODEM and the check mode asked for; the rest is the peer's
// stream in chunks, each sent when the program has sent its next byte (a
// prompt, an ACK, a NAK, a CAN), after a delay the chunk gives, so that
// every state of the receiver, its time-outs included, can be reached.
// The sanitizers watch; the properties are that the files the receiver
// makes have safe names, and that one it reports received exists.
//
// Chunk: a length byte, a delay byte (in 20 ms), then that many bytes.
#include <filesystem>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/sandbox.h"
#include "xymodem/receiver.h"
#include "xymodem/wire.h"

namespace fuzz {

namespace {

struct Chunk {
  int64_t delay_ms;
  std::string bytes;
};

}  // namespace

void FuzzPacket(const uint8_t* data, std::size_t size) {
  Sandbox box;
  InputReader in(data, size);
  const uint8_t mode = in.Byte();
  const bool crc = (mode & 1) != 0;
  const bool ymodem = (mode & 2) != 0;
  std::vector<Chunk> chunks;
  while (!in.AtEnd()) {
    const std::size_t n = in.Byte();
    const int64_t delay_ms = int64_t{in.Byte()} * 20;
    chunks.push_back({delay_ms, in.Bytes(n)});
  }
  std::size_t next = 0;
  box.pc.on_transmit = [&](uint8_t) {
    if (next >= chunks.size()) return;
    const Chunk& c = chunks[next++];
    box.clock.Schedule(c.delay_ms, [&box, bytes = c.bytes] { box.pc.Receive(bytes); });
  };
  Sandbox::Run([&] {
    for (int file = 0; file < 3; ++file) {
      std::string name = ymodem ? "" : "IN.BIN";  // YMODEM: left empty by the end of the batch
      const bool ok = xymodem::ReceiveFiles(name, xymodem::TransferBuffer.data(), crc, ymodem);
      if (!ok || name.empty()) break;
      if (!std::filesystem::exists(name)) Finding("reported received, but no file '" + name + "'");
      if (!ymodem) break;
    }
  });
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string made = e.path().filename().string();
    for (char c : made) {
      if (static_cast<unsigned char>(c) < 32 || c == 127 || c == '\\') Finding("a file made under an unsafe name");
    }
  }
}

}  // namespace fuzz
