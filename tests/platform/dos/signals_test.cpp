// Ending by a signal: the handler only records it, and the program's next
// wait ends the program there through the exit chain (on the FakeClock at
// the moment of the signal, on the system clock at once); a record is one
// request; a lock that the interrupted code holds no longer hangs the end;
// a second signal while the chain runs ends at once with the emergency
// restore; a fault restores the tty and dies of its signal without the
// chain.
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/dos/signals.h"

namespace platform::dos {
namespace {

using namespace std::chrono_literals;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::string g_log;
void LogHook() { g_log += "chain;"; }

// ---- in this process, with the handlers installed ----

class SignalEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    saved_exit_ = GetExitProc();
    SetExitProc(LogHook);
    SetHaltHandler(ThrowHaltCalled);
    InstallFatalSignalHandlers();
    SetClock(&clock);
  }
  void TearDown() override {
    SetClock(nullptr);
    RestoreSignalActions();
    SetHaltHandler(nullptr);
    SetExitProc(saved_exit_);
  }
  // The code the end gave (128 + the signal); -1 when `wait` returned.
  static int EndCode(const std::function<void()>& wait) {
    try {
      wait();
    } catch (const HaltCalled& h) {
      return h.code;
    }
    return -1;
  }

  FakeClock clock;

 private:
  ExitProc saved_exit_ = nullptr;
};

TEST_F(SignalEnd, ASignalEndsTheProgramFromTheWaitItCameInThroughTheChain) {
  struct Wait {
    const char* name;
    std::function<void(FakeClock&)> run;
  };
  const Wait waits[] = {
      {"a wait for input", [](FakeClock& c) { c.WaitForInput(10000, kWakeSerial | kWakeKeyboard); }},
      {"a wait without limit", [](FakeClock& c) { c.WaitForInput(-1, kWakeKeyboard); }},
      {"a delay", [](FakeClock& c) { c.Delay(10000); }},
      {"a loop of short waits", [](FakeClock& c) {
         for (int i = 0; i < 1000; ++i) c.WaitForInput(10, kWakeSerial);
       }},
  };
  for (int sig : kEndingSignals) {
    for (const Wait& w : waits) {
      SCOPED_TRACE(std::string(w.name) + ", signal " + std::to_string(sig));
      g_log.clear();
      SetExitProc(LogHook);
      clock.ClearSchedule();
      const int64_t start = clock.Millis();
      clock.Schedule(300, [sig] { raise(sig); });
      clock.Schedule(5000, [] {});
      EXPECT_EQ(EndCode([&] { w.run(clock); }), 128 + sig);
      EXPECT_EQ(clock.Millis() - start, 300);  // at the moment of the signal
      EXPECT_EQ(g_log, "chain;");
      // The end is over: the next wait waits as asked.
      clock.ClearSchedule();
      EXPECT_EQ(EndCode([&] { clock.WaitForInput(100, kWakeSerial); }), -1);
      EXPECT_EQ(clock.Millis() - start, 400);
    }
  }
}

TEST_F(SignalEnd, WhatComesWhileAnEndIsPendingIsTheSameRequest) {
  struct Case {
    const char* name;
    std::function<void()> come;
    int code;
  };
  const Case cases[] = {
      {"a signal before the wait", [] { raise(SIGTERM); }, 128 + SIGTERM},
      {"the same twice", [] { raise(SIGINT), raise(SIGINT); }, 128 + SIGINT},
      {"another kind after it", [] { raise(SIGHUP), raise(SIGQUIT); }, 128 + SIGHUP},
      {"the terminal's hang-up", [] { RecordEndingSignal(SIGHUP); }, 128 + SIGHUP},
      {"a hang-up after a signal", [] { raise(SIGTERM), RecordEndingSignal(SIGHUP); }, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.clear();
    SetExitProc(LogHook);
    c.come();
    EXPECT_NE(PendingSignal(), 0);
    EXPECT_TRUE(EndingBySignal());
    const int64_t start = clock.Millis();
    EXPECT_EQ(EndCode([&] { clock.Delay(1000); }), c.code);
    EXPECT_EQ(clock.Millis(), start);  // the wait did not begin
    EXPECT_EQ(g_log, "chain;");        // once
    EXPECT_FALSE(EndingBySignal());
  }
}

TEST_F(SignalEnd, TheSystemClocksWaitsWakeForASignal) {
  SetClock(nullptr);
  struct Case {
    const char* name;
    bool on_waiting_thread;  // else the signal is taken by the other thread
    std::function<void()> wait;
  };
  const Case cases[] = {
      {"wait, signal on the waiting thread", true, [] { TheClock().WaitForInput(20000, kWakeSerial); }},
      {"wait, signal on another thread", false, [] { TheClock().WaitForInput(-1, kWakeKeyboard); }},
      {"delay, signal on the waiting thread", true, [] { TheClock().Delay(20000); }},
      {"delay, signal on another thread", false, [] { TheClock().Delay(20000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.clear();
    SetExitProc(LogHook);
    std::thread other([&c] {
      if (c.on_waiting_thread) {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
      }
      std::this_thread::sleep_for(50ms);  // most likely inside the wait by now; before it ends it too
      if (c.on_waiting_thread) {
        kill(getpid(), SIGTERM);  // this thread blocks it: the waiting one takes it
      } else {
        raise(SIGTERM);
      }
    });
    const auto start = std::chrono::steady_clock::now();
    const int code = EndCode(c.wait);
    other.join();
    EXPECT_EQ(code, 128 + SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // not the 20 s asked
    EXPECT_EQ(g_log, "chain;");
  }
}

// ---- in a child process, with the real end ----

int g_marker = -1;  // the child's end of a pipe to the test

void Mark(const char* text) { [[maybe_unused]] ssize_t n = write(g_marker, text, std::strlen(text)); }

// A pseudo-terminal whose settings a child changes and arms in the
// emergency restore, so that the test can see them put back.
struct Pty {
  int master = -1;
  int slave = -1;
  termios before{};

  Pty() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) tcgetattr(slave, &before);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  // In the child: raw settings, the old ones armed.
  void Change(EmergencyRestore& restore) const {
    termios raw = before;
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    restore.Arm(slave, &before, false);
  }
  bool PutBack() const {
    termios now{};
    tcgetattr(slave, &now);
    return now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag && now.c_lflag == before.c_lflag &&
           now.c_cflag == before.c_cflag && std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc) == 0;
  }
};

struct ChildResult {
  int status = 0;
  bool hung = false;  // still running after 10 s, killed
  std::string marks;
};

// Runs `body` in a child with the handlers installed, `hook` as the exit
// chain, standard error on /dev/null and the system clock. A child that is
// still there after 10 s counts as hung.
ChildResult RunChild(ExitProc hook, const std::function<void()>& body) {
  int marks[2];
  if (pipe(marks) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(marks[0]);
    g_marker = marks[1];
    if (!std::getenv("SIGNALS_TEST_STDERR")) (void)!std::freopen("/dev/null", "w", stderr);
    SetHaltHandler(nullptr);
    SetExitProc(hook);
    InstallFatalSignalHandlers();
    body();
    Mark("returned;");
    _exit(99);
  }
  close(marks[1]);
  ChildResult r;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (waitpid(pid, &r.status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      r.hung = true;
      kill(pid, SIGKILL);
      waitpid(pid, &r.status, 0);
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  char buf[256];
  ssize_t n;
  while ((n = read(marks[0], buf, sizeof buf)) > 0) r.marks.append(buf, static_cast<std::size_t>(n));
  close(marks[0]);
  return r;
}

bool DiedOf(const ChildResult& r, int sig) { return !r.hung && WIFSIGNALED(r.status) && WTERMSIG(r.status) == sig; }

const Pty* g_pty = nullptr;
int g_second = 0;
std::mutex* g_lock = nullptr;

TEST(SignalEndInAChild, TheProgramDiesOfTheSignalAfterTheChainAtItsNextWait) {
  for (int sig : kEndingSignals) {
    Pty pty;
    g_pty = &pty;
    const ChildResult r = RunChild([] { Mark("chain;"); }, [sig] {
      EmergencyRestore restore;
      g_pty->Change(restore);
      raise(sig);
      Mark("recorded;");
      Delay(10000);
    });
    EXPECT_TRUE(DiedOf(r, sig)) << sig << " status " << r.status;
    EXPECT_EQ(r.marks, "recorded;chain;") << sig;
    EXPECT_TRUE(pty.PutBack()) << sig;  // what the chain left, the restore after it put back
  }
}

// The end once hung here: the chain ran inside the handler and took a lock
// that the interrupted code held.
TEST(SignalEndInAChild, ALockHeldWhereTheSignalCameDoesNotHangTheEnd) {
  std::mutex lock;
  g_lock = &lock;
  const ChildResult r = RunChild(
      [] {
        std::lock_guard<std::mutex> held(*g_lock);
        Mark("chain;");
      },
      [] {
        {
          std::lock_guard<std::mutex> held(*g_lock);
          raise(SIGTERM);
          Mark("recorded;");
        }
        Delay(10000);
      });
  EXPECT_FALSE(r.hung);
  EXPECT_TRUE(DiedOf(r, SIGTERM)) << r.status;
  EXPECT_EQ(r.marks, "recorded;chain;");
}

TEST(SignalEndInAChild, ASecondSignalWhileTheChainRunsEndsAtOnceWithTheRestore) {
  const std::pair<int, int> cases[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGHUP, SIGTERM}, {SIGQUIT, SIGHUP}};
  for (const auto& [first, second] : cases) {
    Pty pty;
    g_pty = &pty;
    g_second = second;
    const ChildResult r = RunChild(
        [] {
          Mark("chain;");
          raise(g_second);
          Mark("after;");
        },
        [first = first] {
          EmergencyRestore armed;
          g_pty->Change(armed);
          raise(first);
          Delay(10000);
        });
    EXPECT_TRUE(DiedOf(r, second)) << first << "," << second << " status " << r.status;
    EXPECT_EQ(r.marks, "chain;") << first << "," << second;
    EXPECT_TRUE(pty.PutBack()) << first << "," << second;
  }
}

TEST(SignalEndInAChild, AFaultPutsTheTtyBackAndDiesOfItWithoutTheChain) {
  struct Case {
    const char* name;
    int sig;
    void (*fault)();
  };
  const Case cases[] = {
      {"abort", SIGABRT, [] { std::abort(); }},
      {"SIGILL sent", SIGILL, [] { raise(SIGILL); }},
      {"SIGBUS sent", SIGBUS, [] { raise(SIGBUS); }},
      {"SIGFPE sent", SIGFPE, [] { raise(SIGFPE); }},
      {"SIGSEGV sent", SIGSEGV, [] { raise(SIGSEGV); }},
      {"a write to a read-only page", SIGSEGV, [] {
         void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         *static_cast<volatile char*>(page) = 1;
       }},
  };
  for (const Case& c : cases) {
    Pty pty;
    g_pty = &pty;
    const ChildResult r = RunChild([] { Mark("chain;"); }, [&c] {
      EmergencyRestore restore;
      g_pty->Change(restore);
      c.fault();
    });
    EXPECT_FALSE(r.hung) << c.name;
    EXPECT_EQ(r.marks, "") << c.name;  // neither the chain nor what follows the fault
    EXPECT_TRUE(pty.PutBack()) << c.name;
    // Without another handler before ours (a sanitizer's), the default
    // action follows: the process dies of the signal.
    struct sigaction before {};
    sigaction(c.sig, nullptr, &before);
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_DFL) {
      EXPECT_TRUE(DiedOf(r, c.sig)) << c.name << " status " << r.status;
    } else {
      EXPECT_FALSE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 99) << c.name;
    }
  }
}

}  // namespace
}  // namespace platform::dos
