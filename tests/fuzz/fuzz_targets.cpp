// The table of fuzz targets and the report of a finding.
#include "tests/fuzz/fuzz_targets.h"

namespace fuzz {

void Finding(const std::string& what) { throw FindingError(what); }

const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = {
      {"settings", FuzzSettings}, {"server", FuzzServer},   {"block0", FuzzBlock0},
      {"packet", FuzzPacket},     {"listing", FuzzListing}, {"hp48", FuzzHp48},
      {"line_noise", FuzzLineNoise},
  };
  return targets;
}

}  // namespace fuzz
