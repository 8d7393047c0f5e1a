// The fuzz targets' seed corpora replayed through the same target functions
// (tests/fuzz/corpus/<target>/), so that what the targets check holds for
// every seed in every build; the HP48 target also gets the real calculator
// files of the shared fixtures, and skips, after its own seeds, where they
// are missing (tests/support/fixtures.h). A seed that breaks a property
// fails with its file name and the property.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_targets.h"
#include "tests/support/fixtures.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path SourceDir() { return fs::path(std::getenv("QUOLAN_SOURCE_DIR")); }

class FuzzCorpus : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzCorpus, EverySeedHolds) {
  const Target& target = GetParam();
  std::vector<fs::path> seeds;
  for (const auto& e : fs::directory_iterator(SourceDir() / "tests/fuzz/corpus" / target.name)) seeds.push_back(e.path());
  EXPECT_FALSE(seeds.empty()) << "no seeds for " << target.name;
  const bool wants_fixtures = std::string(target.name) == "hp48";
  const std::string fixtures = wants_fixtures ? testsupport::SharedFixtureDir("hp48") : "";
  if (!fixtures.empty()) {
    for (const auto& e : fs::directory_iterator(fixtures)) {
      if (e.path().extension() != ".md") seeds.push_back(e.path());
    }
  }
  for (const fs::path& seed : seeds) {
    const std::string bytes = Bytes(seed);
    try {
      target.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } catch (const FindingError& f) {
      ADD_FAILURE() << target.name << " seed " << seed.filename() << ": " << f.what();
    }
  }
  if (wants_fixtures && fixtures.empty()) GTEST_SKIP() << testsupport::MissingFixtures("hp48") << " (the seeds held)";
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(Targets()),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fuzz
