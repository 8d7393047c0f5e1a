// Signals at random moments of real transfers, end to end: the real program
// under tmux against lrzsz, through the signal benchmark in a short run
// (three trials each way, 1 MiB, the kinds in turn). Every trial must
// end within a second with the serial device and the terminal put back.
// bench_signal_end is the full demonstration (50 trials each way, 30 MiB).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/e2e_support.h"

namespace app_test {
namespace {

TEST(SignalEndToEnd, EverySignalDuringATransferEndsTheProgramWithinASecondAndPutsItAllBack) {
  if (!e2e::HaveCommands({"tmux", "sb", "rb"})) GTEST_SKIP() << "tmux and lrzsz are needed";
  const std::string bench = std::string(std::getenv("QUOLAN_BINARY_DIR")) + "/bench/bench_signal_end";
  ASSERT_TRUE(std::filesystem::exists(bench)) << bench;
  int status = 0;
  const std::string table = e2e::Run({bench, "--trials", "3", "--mib", "1", "--seed", "7"}, &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << table;
  EXPECT_NE(table.find("6 of 6 ended within"), std::string::npos) << table;
}

}  // namespace
}  // namespace app_test
