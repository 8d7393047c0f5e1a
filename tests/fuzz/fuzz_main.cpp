// libFuzzer's entry: the one program of the fuzz build runs the target that
// QUOLAN_FUZZ_TARGET names (bench/fuzz.sh sets it, one process a target).
// A finding becomes a crash with its message, so that libFuzzer keeps the
// input that found it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_targets.h"

namespace {

fuzz::TargetFn g_target = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const char* wanted = std::getenv("QUOLAN_FUZZ_TARGET");
  std::string names;
  for (const fuzz::Target& t : fuzz::Targets()) {
    if (wanted != nullptr && wanted == std::string(t.name)) g_target = t.run;
    names += std::string(" ") + t.name;
  }
  if (g_target == nullptr) {
    std::fprintf(stderr, "QUOLAN_FUZZ_TARGET must name one of:%s\n", names.c_str());
    std::exit(2);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  try {
    g_target(data, size);
  } catch (const fuzz::FindingError& e) {
    std::fprintf(stderr, "FINDING: %s\n", e.what());
    std::abort();
  }
  return 0;
}
