// The fuzz targets: each takes one input of arbitrary bytes, runs a part of
// the program that reads outside input on it, and checks what must hold
// whatever the input is. A broken property is reported by Finding (an
// exception); libFuzzer's entry (fuzz_main.cpp) turns it into a crash with
// the message, and the corpus replay of the test suite into a failure
// naming the input. Crashes, leaks and undefined behaviour are found by the
// sanitizers of the build.
//
// The targets and their inputs:
//   settings    a settings file, read as start-up reads QUOLAN.CFG
//   server      bytes from the peer in server mode, one per turn, through
//               the fake line (paths cannot leave the sandbox)
//   block0      a YMODEM block 0, and the received name made local
//   packet      the peer's byte stream to the receiver, chunk by chunk
//   listing     a listing file and the browser's entry, tag and sort
//               operations on it
//   hp48        both HP48 conversions, in memory and through the files
//   line_noise  a whole transfer through a line that flips, drops and adds
//               bytes as the input says
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fuzz {

// A property that does not hold for the input.
struct FindingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void Finding(const std::string& what);

using TargetFn = void (*)(const uint8_t* data, std::size_t size);
struct Target {
  const char* name;  // also the folder of its seeds under tests/fuzz/corpus
  TargetFn run;
};
// Every target, by name.
const std::vector<Target>& Targets();

void FuzzSettings(const uint8_t* data, std::size_t size);
void FuzzServer(const uint8_t* data, std::size_t size);
void FuzzBlock0(const uint8_t* data, std::size_t size);
void FuzzPacket(const uint8_t* data, std::size_t size);
void FuzzListing(const uint8_t* data, std::size_t size);
void FuzzHp48(const uint8_t* data, std::size_t size);
void FuzzLineNoise(const uint8_t* data, std::size_t size);

}  // namespace fuzz
