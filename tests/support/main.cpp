// The test programs' entry: GoogleTest's, with a fixed locale and time zone so
// that listings and time stamps read the same on every machine, and the places
// of the source tree and the build known to every test.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  setenv("TZ", "UTC", 1);
  setenv("QUOLAN_SOURCE_DIR", QUOLAN_DEFAULT_SOURCE_DIR, 0);
  setenv("QUOLAN_BINARY_DIR", QUOLAN_DEFAULT_BINARY_DIR, 0);
  tzset();
  std::setlocale(LC_ALL, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
