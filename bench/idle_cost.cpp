// How much the waiting program costs, and how fast terminal mode answers.
//
// Runs the real quolan on a pseudo-terminal of its own (100 x 30, TERM
// xterm-256color) with a second pseudo-terminal as COM1, whose other end
// plays the peer. It measures, from /proc/<pid>/stat, the CPU that quolan
// takes over 10 seconds while idle in server mode and while idle in terminal
// mode, and in terminal mode the time from a byte written by the peer to
// that byte in quolan's terminal output, and from a typed key to that key on
// the line. Prints the figures; the goals are under 1% of one core idle and
// under 10 ms for each answer.
//
// Usage: bench_idle_cost [path/to/quolan]   (default: ../app/quolan next to
// this program). bench/idle_cost.sh builds an optimised program and runs it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMeasureSeconds = 10.0;
constexpr int kSamples = 20;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Session {
  pid_t pid = -1;
  int term = -1;        // quolan's terminal, our side
  std::string screen;   // everything quolan wrote on its terminal
  std::string line;     // everything quolan sent on the serial line
};

int serialPeer = -1;    // the peer's side of COM1

// Moves what both sides wrote into the session's buffers for up to `ms`, or
// until `until` gives true.
template <typename F>
bool Pump(Session& s, double ms, F until) {
  const auto deadline = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(ms * 1000));
  for (;;) {
    if (until()) return true;
    const double left = Ms(deadline - Clock::now());
    if (left <= 0) return false;
    pollfd p[2] = {{s.term, POLLIN, 0}, {serialPeer, POLLIN, 0}};
    if (poll(p, 2, std::max(1, static_cast<int>(left))) <= 0) continue;
    char buf[4096];
    if ((p[0].revents & POLLIN) != 0) {
      const ssize_t n = read(s.term, buf, sizeof buf);
      if (n > 0) s.screen.append(buf, static_cast<std::size_t>(n));
    }
    if ((p[1].revents & POLLIN) != 0) {
      const ssize_t n = read(serialPeer, buf, sizeof buf);
      if (n > 0) s.line.append(buf, static_cast<std::size_t>(n));
    }
    if ((p[0].revents & (POLLHUP | POLLERR)) != 0 && (p[0].revents & POLLIN) == 0) return until();
  }
}
void Pump(Session& s, double ms) {
  Pump(s, ms, [] { return false; });
}

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
  }
}

// User plus system CPU of a process, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  // Fields after the name start at 3 (state); utime is 14, stime 15.
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

Session Start(const std::string& quolan, const fs::path& work, const std::string& device) {
  Session s;
  winsize ws{};
  ws.ws_row = 30;
  ws.ws_col = 100;
  s.pid = forkpty(&s.term, nullptr, nullptr, &ws);
  if (s.pid == 0) {
    if (chdir(work.c_str()) != 0) _exit(126);
    setenv("QUOLAN_COM1", device.c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    execl(quolan.c_str(), quolan.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return s;
}

// Waits for the first screen and leaves the About screen (and a device
// report window, if one follows).
bool UpAndRunning(Session& s) {
  if (!Pump(s, 20000, [&s] { return s.screen.find("Press any key") != std::string::npos; })) return false;
  for (int i = 0; i < 2; ++i) {
    WriteAll(s.term, " ");
    Pump(s, 400);
  }
  s.line.clear();
  return Pump(s, 5000, [&s] { return s.screen.find("ESC for menu") != std::string::npos; });
}

bool End(Session& s) {
  WriteAll(s.term, "\x1bx");  // Alt-X
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (Clock::now() < deadline) {
    Pump(s, 50);
    if (waitpid(s.pid, &status, WNOHANG) == s.pid) {
      close(s.term);
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  }
  kill(s.pid, SIGKILL);
  waitpid(s.pid, &status, 0);
  close(s.term);
  return false;
}

double IdleCost(Session& s) {
  Pump(s, 500);
  const double before = CpuSeconds(s.pid);
  const auto t0 = Clock::now();
  Pump(s, kMeasureSeconds * 1000);
  const double wall = Ms(Clock::now() - t0) / 1000.0;
  return (CpuSeconds(s.pid) - before) / wall * 100.0;
}

struct Figures {
  double median = 0, worst = 0;
  int missed = 0;
};

Figures Summarise(std::vector<double> v, int missed) {
  Figures f;
  f.missed = missed;
  if (v.empty()) return f;
  std::sort(v.begin(), v.end());
  f.median = v[v.size() / 2];
  f.worst = v.back();
  return f;
}

// A byte from the peer until it shows in quolan's terminal output.
Figures ReceiveLatency(Session& s) {
  std::vector<double> samples;
  int missed = 0;
  for (int i = 0; i < kSamples; ++i) {
    Pump(s, 30);
    const std::size_t from = s.screen.size();
    const auto t0 = Clock::now();
    WriteAll(serialPeer, "Z");
    if (Pump(s, 1000, [&] { return s.screen.find('Z', from) != std::string::npos; })) {
      samples.push_back(Ms(Clock::now() - t0));
    } else {
      ++missed;
    }
  }
  return Summarise(samples, missed);
}

// A key typed on quolan's terminal until it arrives on the line.
Figures SendLatency(Session& s) {
  std::vector<double> samples;
  int missed = 0;
  for (int i = 0; i < kSamples; ++i) {
    Pump(s, 30);
    const std::size_t from = s.line.size();
    const auto t0 = Clock::now();
    WriteAll(s.term, "k");
    if (Pump(s, 1000, [&] { return s.line.find('k', from) != std::string::npos; })) {
      samples.push_back(Ms(Clock::now() - t0));
    } else {
      ++missed;
    }
  }
  return Summarise(samples, missed);
}

}  // namespace

int main(int argc, char** argv) {
  std::string quolan;
  if (argc > 1) {
    quolan = argv[1];
  } else {
    quolan = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "quolan").string();
  }
  if (!fs::exists(quolan)) {
    std::fprintf(stderr, "bench_idle_cost: no program at %s\n", quolan.c_str());
    return 2;
  }

  int serialDevice = -1;
  char name[256] = {};
  if (openpty(&serialPeer, &serialDevice, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 2;
  }
  termios raw{};
  tcgetattr(serialPeer, &raw);
  cfmakeraw(&raw);
  tcsetattr(serialPeer, TCSANOW, &raw);

  char tmpl[] = "/tmp/quolan_bench_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 2;
  const fs::path work = tmpl;

  std::printf("quolan: %s\nCOM1: %s\n", quolan.c_str(), name);
  bool ok = true;

  Session server = Start(quolan, work, name);
  if (!UpAndRunning(server)) {
    std::fprintf(stderr, "bench_idle_cost: quolan did not come up in server mode\n");
    return 1;
  }
  const double serverCost = IdleCost(server);
  std::printf("idle in server mode:   %.2f%% of one core over %.0f s\n", serverCost, kMeasureSeconds);
  ok = End(server) && ok;

  std::ofstream(work / "QUOLAN.CFG") << "EMULATE TERMINAL\n";
  Session terminal = Start(quolan, work, name);
  if (!UpAndRunning(terminal)) {
    std::fprintf(stderr, "bench_idle_cost: quolan did not come up in terminal mode\n");
    return 1;
  }
  const double terminalCost = IdleCost(terminal);
  std::printf("idle in terminal mode: %.2f%% of one core over %.0f s\n", terminalCost, kMeasureSeconds);
  const Figures rx = ReceiveLatency(terminal);
  std::printf("byte from the peer to the screen: median %.2f ms, worst %.2f ms of %d (%d missed)\n", rx.median,
              rx.worst, kSamples, rx.missed);
  const Figures tx = SendLatency(terminal);
  std::printf("typed key to the line:            median %.2f ms, worst %.2f ms of %d (%d missed)\n", tx.median,
              tx.worst, kSamples, tx.missed);
  ok = End(terminal) && ok;

  fs::remove_all(work);
  const bool goals = serverCost < 1.0 && terminalCost < 1.0 && rx.worst < 10.0 && tx.worst < 10.0 &&
                     rx.missed == 0 && tx.missed == 0;
  std::printf("goals (idle < 1%%, answers < 10 ms): %s\n", goals ? "met" : "NOT met");
  if (!ok) std::printf("note: quolan did not end with exit code 0 after Alt-X\n");
  return 0;
}
