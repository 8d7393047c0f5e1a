// What the waiting program costs, and how fast terminal mode answers.
//
// Runs the real quolan full screen on a pseudo-terminal of its own (80 x 25,
// TERM xterm-256color, drained by this program: bench/quolan_session.h) with
// a second pseudo-terminal as COM1, whose other end plays a peer that stays
// silent. Over `--seconds` (60) idle in server mode and again in terminal
// mode it counts, for every thread of quolan, the wake-ups (voluntary
// context switches, /proc/PID/task/*/status) and the CPU time (the
// scheduler's own count, /proc/PID/task/*/schedstat). Then, in terminal
// mode, the time from a byte written by the peer to that byte in quolan's
// terminal output, and from a typed key to that key on the line; and then
// the idle cost once more, since every thread must fall asleep again after
// it has worked.
//
// Prints the figures per thread and in all; the goals are at most one
// wake-up a second and 0.02 % of one core while idle, and under 10 ms for
// each answer.
//
// Usage: bench_idle_cost [--seconds N] [path/to/quolan]   (default:
// ../app/quolan next to this program). bench/idle_cost.sh builds an
// optimised program and runs it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/quolan_session.h"

namespace {

namespace fs = std::filesystem;
using bench::NowUs;
using bench::QuolanSession;

constexpr int kSamples = 20;
constexpr double kMaxWakeUpsPerSecond = 1.0;
constexpr double kMaxIdlePercent = 0.02;
constexpr double kMaxAnswerMs = 10.0;

int serialPeer = -1;  // the peer's side of COM1
std::string line;     // everything quolan sent on the serial line

// Drains quolan's terminal and the line for up to `ms`, or until `until`.
template <typename F>
bool PumpBoth(QuolanSession& q, double ms, F until) {
  const int64_t deadline = NowUs() + static_cast<int64_t>(ms * 1000);
  for (;;) {
    if (until()) return true;
    const int64_t left = deadline - NowUs();
    if (left <= 0) return false;
    pollfd p[2] = {{q.fd(), POLLIN, 0}, {serialPeer, POLLIN, 0}};
    if (poll(p, 2, static_cast<int>((left + 999) / 1000)) <= 0) continue;
    if ((p[0].revents & (POLLIN | POLLHUP)) != 0 && !q.Drain()) return until();
    if ((p[1].revents & POLLIN) != 0) {
      char buf[4096];
      const ssize_t n = read(serialPeer, buf, sizeof buf);
      if (n > 0) line.append(buf, static_cast<std::size_t>(n));
    }
  }
}

struct Idle {
  double wakeups_per_second = 0;
  double percent = 0;
  bool Met() const { return wakeups_per_second <= kMaxWakeUpsPerSecond && percent <= kMaxIdlePercent; }
};

// Measures quolan left alone for `seconds`, all its threads; prints a line
// per thread and one for all, under a heading that says `what` it does.
Idle IdleCost(QuolanSession& q, double seconds, const char* what) {
  std::printf("idle %s, %.0f s:\n", what, seconds);
  PumpBoth(q, 1000, [] { return false; });  // let the first screen settle
  std::map<int, bench::ThreadCost> before;
  for (const bench::ThreadCost& c : bench::ThreadCosts(q.pid())) before[c.tid] = c;
  const int64_t t0 = NowUs();
  PumpBoth(q, seconds * 1000, [] { return false; });
  const double wall = static_cast<double>(NowUs() - t0) * 1e-6;
  Idle all;
  for (const bench::ThreadCost& c : bench::ThreadCosts(q.pid())) {
    const bench::ThreadCost b = before.count(c.tid) != 0 ? before[c.tid] : bench::ThreadCost{};
    const double wakeups = static_cast<double>(c.voluntary - b.voluntary) / wall;
    const double percent = static_cast<double>(c.cpu_ns - b.cpu_ns) * 1e-9 / wall * 100.0;
    std::printf("    thread %-14s %7.2f wake-ups/s  %7.4f%% of a core  (%lld forced switches)\n", c.name.c_str(),
                wakeups, percent, static_cast<long long>(c.forced - b.forced));
    all.wakeups_per_second += wakeups;
    all.percent += percent;
  }
  std::printf("  all threads: %.2f wake-ups a second, %.4f%% of one core\n", all.wakeups_per_second, all.percent);
  return all;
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

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
  }
}

// A byte from the peer until it shows in quolan's terminal output.
Figures ReceiveLatency(QuolanSession& q) {
  std::vector<double> samples;
  int missed = 0;
  for (int i = 0; i < kSamples; ++i) {
    PumpBoth(q, 30, [] { return false; });
    const int64_t written = q.written();
    const int64_t t0 = NowUs();
    WriteAll(serialPeer, "Z");
    if (PumpBoth(q, 1000, [&] { return q.written() > written; })) {
      samples.push_back(static_cast<double>(NowUs() - t0) / 1000.0);
    } else {
      ++missed;
    }
  }
  return Summarise(samples, missed);
}

// A key typed on quolan's terminal until it arrives on the line.
Figures SendLatency(QuolanSession& q) {
  std::vector<double> samples;
  int missed = 0;
  for (int i = 0; i < kSamples; ++i) {
    PumpBoth(q, 30, [] { return false; });
    const std::size_t from = line.size();
    const int64_t t0 = NowUs();
    q.Type("k");
    if (PumpBoth(q, 1000, [&] { return line.find('k', from) != std::string::npos; })) {
      samples.push_back(static_cast<double>(NowUs() - t0) / 1000.0);
    } else {
      ++missed;
    }
  }
  return Summarise(samples, missed);
}

}  // namespace

int main(int argc, char** argv) {
  std::string quolan;
  double seconds = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      seconds = std::max(1.0, std::atof(argv[++i]));
    } else {
      quolan = a;
    }
  }
  if (quolan.empty()) {
    quolan = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "quolan").string();
  }
  if (!fs::exists(quolan)) {
    std::fprintf(stderr, "bench_idle_cost: no program at %s\n", quolan.c_str());
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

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

  std::printf("quolan: %s\nCOM1: %s\nload at start: %s\n", quolan.c_str(), name, bench::Load().c_str());
  bool ok = true;

  Idle server;
  {
    QuolanSession q(quolan, work.string(), name);
    if (!bench::UpAndRunning(q)) {
      std::fprintf(stderr, "bench_idle_cost: quolan did not come up in server mode\n");
      return 1;
    }
    server = IdleCost(q, seconds, "in server mode");
  }

  std::ofstream(work / "QUOLAN.CFG") << "EMULATE TERMINAL\n";
  QuolanSession q(quolan, work.string(), name);
  if (!bench::UpAndRunning(q)) {
    std::fprintf(stderr, "bench_idle_cost: quolan did not come up in terminal mode\n");
    return 1;
  }
  const Idle terminal = IdleCost(q, seconds, "in terminal mode");
  const Figures rx = ReceiveLatency(q);
  std::printf("byte from the peer to the screen: median %.2f ms, worst %.2f ms of %d (%d missed)\n", rx.median,
              rx.worst, kSamples, rx.missed);
  const Figures tx = SendLatency(q);
  std::printf("typed key to the line:            median %.2f ms, worst %.2f ms of %d (%d missed)\n", tx.median,
              tx.worst, kSamples, tx.missed);
  // Once it has received and sent, every thread must go back to sleep.
  const Idle again = IdleCost(q, std::min(seconds, 20.0), "in terminal mode again after those answers");
  q.Type("\x1bx");  // Alt-X: the closing message, then the program ends
  ok = q.WaitForExit(10000) == 0 && ok;

  fs::remove_all(work);
  const bool idle_goals = server.Met() && terminal.Met() && again.Met();
  const bool answer_goals =
      rx.worst < kMaxAnswerMs && tx.worst < kMaxAnswerMs && rx.missed == 0 && tx.missed == 0;
  std::printf("goals: idle (<= %.0f wake-up/s, <= %.2f%% of a core) %s; answers (< %.0f ms) %s; load at end %s\n",
              kMaxWakeUpsPerSecond, kMaxIdlePercent, idle_goals ? "met" : "NOT met", kMaxAnswerMs,
              answer_goals ? "met" : "NOT met", bench::Load().c_str());
  if (!ok) std::printf("note: quolan did not end with exit code 0 after Alt-X\n");
  return 0;
}
