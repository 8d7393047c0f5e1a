// Finding the shared fixtures beside the source tree.
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace testsupport {

namespace {

// Where the folder should be: $QUOLAN_SOURCE_DIR/../shared/fixtures/name/.
std::string Expected(const std::string& name) {
  const char* src = std::getenv("QUOLAN_SOURCE_DIR");
  // Unset, the variable gives way to the current directory, so "hp48" becomes
  // "./../shared/fixtures/hp48/".
  return std::string(src == nullptr ? "." : src) + "/../shared/fixtures/" + name + "/";
}

bool OnCi() {
  const char* ci = std::getenv("CI");
  // The null test must come first, as a std::string cannot be built from null; "1" or "TRUE" does
  // not count as CI.
  return ci != nullptr && std::string(ci) == "true";
}

}  // namespace

std::string SharedFixtureDir(const std::string& name) {
  const std::string dir = Expected(name);
  if (std::filesystem::is_directory(dir)) return dir;
  // ADD_FAILURE is not fatal: control goes on to the empty return, which the caller must still
  // handle.
  if (OnCi()) ADD_FAILURE() << MissingFixtures(name) << " (CI=true: they must be there)";
  return "";
}

std::string MissingFixtures(const std::string& name) {
  return "no shared fixtures in " + Expected(name) +
         ": the real calculator files live beside the source tree, not in it (see SOURCES.md there)";
}

}  // namespace testsupport
