// Program end: the exit chain runs newest first and once, and Halt and the
// error reports end with the right code and line (the ends by a signal are
// in signals_test.cpp).
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos/exit.h"

namespace platform::dos {
namespace {

std::string g_log;
ExitProc g_saved_a = nullptr;
ExitProc g_saved_b = nullptr;

void HookA() {
  g_log += "A";
  if (g_saved_a) g_saved_a();
}
// A hook in the older style: it puts the saved hook back instead of calling it.
void HookB() {
  g_log += "B";
  SetExitProc(g_saved_b);
}

class ExitChain : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    SetExitProc(nullptr);
    SetHaltHandler(ThrowHaltCalled);
  }
  void TearDown() override {
    SetExitProc(nullptr);
    SetHaltHandler(nullptr);
  }
  int HaltCode(void (*end)()) {
    try {
      end();
    } catch (const HaltCalled& h) {
      return h.code;
    }
    return -1;
  }
};

TEST_F(ExitChain, RunsNewestFirstAndEachHookOnce) {
  g_saved_b = GetExitProc();
  SetExitProc(HookB);
  g_saved_a = GetExitProc();
  SetExitProc(HookA);
  EXPECT_EQ(HaltCode([] { Halt(7); }), 7);
  EXPECT_EQ(g_log, "AB");
  EXPECT_EQ(GetExitProc(), nullptr);
  EXPECT_EQ(HaltCode([] { Halt(0); }), 0);  // a second end finds no hooks
  EXPECT_EQ(g_log, "AB");
}

TEST_F(ExitChain, RunErrorAndIoErrorWriteOneLineAndEndWithTheCode) {
  struct Case {
    void (*end)();
    int code;
    std::string line;
  };
  const Case cases[] = {
      {[] { RunError(204); }, 204, "Runtime error 204\n"},
      {[] { RunError(3, "Cannot open /x/QUOLAN.CFG"); }, 3, "Runtime error 3: Cannot open /x/QUOLAN.CFG\n"},
      {[] { IoError(5, "erase", "/x/DIR.LST"); }, 5, "Runtime error 5: Cannot erase /x/DIR.LST (access denied)\n"},
      {[] { IoError(101, "Cannot write", "/t/GAME.LIB"); }, 101,
       "Runtime error 101: Cannot write /t/GAME.LIB (disk write error)\n"},
      {[] { IoError(77, "read", "f"); }, 77, "Runtime error 77: Cannot read f\n"},
  };
  for (const Case& c : cases) {
    SetExitProc(HookB);
    g_saved_b = nullptr;
    g_log.clear();
    ::testing::internal::CaptureStderr();
    int code = HaltCode(c.end);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(g_log, "B") << c.line;  // the hooks ran
  }
}

// ---- in a child process, with the real ends ----

std::string g_marker;

void WriteMarker() {
  std::ofstream(g_marker, std::ios::app) << "ran\n";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Forks a child that installs `hook`, then runs `end`; gives the wait
// status.
int RunChild(ExitProc hook, void (*end)()) {
  pid_t pid = fork();
  if (pid == 0) {
    SetExitProc(hook);
    end();
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class ChildEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quolan_exit_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    g_marker = tmpl;
    std::remove(g_marker.c_str());
  }
  void TearDown() override { std::remove(g_marker.c_str()); }
};

TEST_F(ChildEnd, RunErrorExitsWithItsNumberAfterTheChain) {
  int status = RunChild(WriteMarker, [] {
    (void)!std::freopen("/dev/null", "w", stderr);  // keep the output clean
    RunError(5, "Cannot erase x");
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_EQ(ReadAll(g_marker), "ran\n");
}

}  // namespace
}  // namespace platform::dos
