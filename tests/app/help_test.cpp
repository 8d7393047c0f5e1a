// --help, -h and --version: which parameter asks for which text, what the
// texts hold, and the real program answering them on standard output with
// no terminal at all, a settings file beside it or not; and the real
// program without a terminal otherwise: one message, status 1.
#include "app/help.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/about.h"
#include "app/startup_options.h"
#include "tests/app/e2e_support.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using app::InfoRequest;

TEST(InfoRequest, TheFirstOfTheThreeWordsDecides) {
  const struct {
    std::vector<std::string> params;
    InfoRequest want;
  } cases[] = {
      {{}, InfoRequest::kNone},
      {{"2", "N"}, InfoRequest::kNone},
      {{"-H"}, InfoRequest::kNone},       // an unknown option: the usage in the full screen
      {{"HELP"}, InfoRequest::kNone},     // the handshake option
      {{"--HELP"}, InfoRequest::kNone},
      {{"--help"}, InfoRequest::kHelp},
      {{"-h"}, InfoRequest::kHelp},
      {{"2", "-h"}, InfoRequest::kHelp},
      {{"--version"}, InfoRequest::kVersion},
      {{"--version", "--help"}, InfoRequest::kVersion},
      {{"1", "2", "3", "--help"}, InfoRequest::kHelp},  // even with too many parameters
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& p : c.params) shown += "'" + p + "' ";
    EXPECT_EQ(app::FindInfoRequest(c.params), c.want) << shown;
  }
}

TEST(HelpText, IsTheUsageTextAndAGuide) {
  const std::string text = app::HelpText();
  std::string usage;
  for (const char* line : app::kUsageLines) usage += std::string(line) + "\n";
  EXPECT_EQ(text.substr(0, usage.size()), usage);
  for (const char* needle : {"/dev/ttyS0", "QUOLAN_COM1=/dev/ttyUSB0 quolan", "=pty", "dialout", "QUOLAN.CFG",
                             "PATH", "Alt-X", "Esc", "Alt-G", "man quolan"}) {
    EXPECT_NE(text.find(needle), std::string::npos) << needle;
  }
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    EXPECT_LE(end - start, 79u) << "too wide for an 80-column terminal: " << text.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_EQ(start, text.size()) << "the last line ends in a line end";
  EXPECT_EQ(app::VersionText(), std::string("Quolan ") + app::kProgramVersion + "\n");
}

// The built program, run in `dir` with its standard input, output and error
// away from any terminal.
std::string RunQuolan(const fs::path& dir, const std::vector<std::string>& args, int* status) {
  std::string command = "cd '" + dir.string() + "' && exec env TERM=xterm '" + e2e::QuolanProgram() + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  return testsupport::RunProgram({"sh", "-c", command}, status);
}

TEST(HelpFromTheProgram, PrintsOnStandardOutputAndEndsWithCodeZero) {
  char tmpl[] = "/tmp/quolan_help_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  for (bool with_settings_file : {false, true}) {
    if (with_settings_file) std::ofstream(dir / "QUOLAN.CFG") << "COM 2\n";
    const struct {
      std::vector<std::string> args;
      std::string want;
    } cases[] = {
        {{"--help"}, app::HelpText()},
        {{"-h"}, app::HelpText()},
        {{"N", "--help"}, app::HelpText()},
        {{"--version"}, app::VersionText()},
    };
    for (const auto& c : cases) {
      int status = -1;
      const std::string out = RunQuolan(dir, c.args, &status);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.args.back() << " status " << status;
      EXPECT_EQ(out, c.want) << c.args.back() << (with_settings_file ? " beside QUOLAN.CFG" : "");
    }
  }
  // Standard output that takes nothing: a failure, not a silent success.
  int status = -1;
  testsupport::RunProgram({"sh", "-c", "exec '" + e2e::QuolanProgram() + "' --version > /dev/full"}, &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  fs::remove_all(dir);
}

TEST(NoTerminal, OneMessageSaysWhatIsNeededAndHowAndTheStatusIsOne) {
  const std::string expected = app::NoTerminalText("its standard input and output are not a terminal");
  EXPECT_NE(expected.find("needs a terminal of at least 80 x 24"), std::string::npos);
  EXPECT_NE(expected.find("tmux new-session -d -s quolan quolan"), std::string::npos);
  const struct {
    const char* what;
    std::string command;
    std::string why;
  } cases[] = {
      {"input and output away from a terminal", "exec '" + e2e::QuolanProgram() + "' 2>&1 < /dev/null",
       "its standard input and output are not a terminal"},
      {"even with options", "exec '" + e2e::QuolanProgram() + "' 2 N 2>&1 < /dev/null",
       "its standard input and output are not a terminal"},
  };
  for (const auto& c : cases) {
    int status = -1;
    const std::string out = testsupport::RunProgram({"sh", "-c", c.command}, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what << ": status " << status;
    EXPECT_EQ(out, app::NoTerminalText(c.why)) << c.what;
  }
}

}  // namespace
}  // namespace app_test
