// The transfer benchmark: the real quolan, full screen, against lrzsz and
// against itself, and lrzsz against itself, over the same line.
//
// The line: every pair runs through one bench_line_relay with the two
// programs at its ends, so every byte makes the same two hops whoever
// talks. Quolan's end is a pseudo-terminal (its COM1); an lrzsz end is a
// pair of pipes (lrzsz flushes a tty before it exits, which drops its last
// bytes). lrzsz -> lrzsz is a relay with two such ends; Quolan -> Quolan one
// with two pseudo-terminals. A pseudo-terminal is slower than a pipe (the
// kernel hands what is written to it on from a work queue), so the line
// alone is measured first: a block one way and a byte back, with pipes at
// both ends and with a pseudo-terminal at one; and lrzsz's sender also runs
// where Quolan sits, on the pseudo-terminal ("sx -k on a pty -> rx -c").
//
// Quolan runs as a user runs it: bench/quolan_session.h starts it on a
// terminal of 80 x 25 that this program drains and reads back, with a
// QUOLAN.CFG beside it that picks the protocol; the benchmark types Alt-T,
// Alt-R, Alt-G or Alt-P and the file name, as a user would.
//
// A run starts when the receiving side is started (an lrzsz receiver) or
// given its last key (Quolan), with the sender already started and waiting.
// It ends when the receiving side has the whole file and has exited (lrzsz:
// the shell that ran it then writes a mark file) or reported (Quolan: its
// status line shows "Transfer completed" or "Batch transfer complete").
// CPU is each side's whole cost over the run: every thread of quolan from
// /proc/PID/task/*/schedstat, an lrzsz program and its shell from wait4.
// Files are compared with what was sent afterwards.
//
// Every case runs `--runs` times (3), interleaved: one round runs each pair
// once. Printed: the spread (min / median / max) of the time, MB/s, the CPU
// seconds per MB of each side, and the ratios against lrzsz -> lrzsz on the
// same payload: time(lrzsz -> lrzsz) / time(case) (1.0 or more: at least as
// fast) and Quolan's CPU per MB over lrzsz's on the same side.
//
// Unpaced: XMODEM-1k CRC with 1, 16 and 64 MiB; a YMODEM-1k batch of 4
// files of 4 MiB; a YMODEM-1k batch of 200 files of 1 KiB each way, and
// Quolan -> Quolan both ways (one quolan in server mode, the other getting
// with Alt-G, putting with Alt-P, or typing the server's command line in
// terminal mode and receiving with Alt-R; printed also: when the receiver
// took its first block). rb waits about 2 s after every file of a batch, so the
// two pairs with rb as the receiver of the 200 files run once, not `--runs`
// times.
// Paced (the relay delivers each direction at 10 bits a byte): 9600 and
// 115200 baud, XMODEM-1k CRC and XMODEM CRC (128-byte blocks), 12 s of
// line time each; efficiency = payload bytes per second / (baud / 10),
// until the receiver is done and until the sender's EOT was delivered (rx
// waits a second after EOT).
//
// With --link pty the unpaced cases run instead on one socat pty pair per
// run with every program directly on its end, no relay (bench/xfer_direct.h):
// XMODEM-1k CRC with 1, 16 and 64 MiB and the batch of 4 files, each way
// and lrzsz -> lrzsz; printed besides: context switches a block of each
// side, and what the fsync before a received file's rename costs here.
// The paced runs always go through the relay, which paces.
//
// Usage: bench_xfer [--quick] [--runs N] [--only TEXT] [--no-paced] [--paced-only]
//                   [--link relay|pty] [--quolan PATH] [--vs PATH]
//   --vs      with --link pty: the Quolan cases run also with the quolan at
//             PATH (marked "(vs)"), in the same rounds: another build to
//             compare with on the same machine at the same time
//   --quick   smaller payloads: no 64 MiB, files of 1 MiB in the batch of 4,
//             rb receiving 10 files instead of 200, 6 s paced runs
//   --only    only the cases whose title contains TEXT ("line": the line
//             alone), for profiling
// Needs lrzsz; bench_line_relay and ../app/quolan are looked for next to
// this program. bench/figures.sh builds an optimised program and runs it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/xfer_direct.h"
#include "bench/xfer_runs.h"

namespace {

using namespace xfer;

// ---- cases, rounds and the figures printed -------------------------------

struct Case {
  using RunFn = std::function<Figures(const Scratch&, const Job&)>;
  Case(std::string t, RunFn r) : title(std::move(t)), run(std::move(r)) {}
  std::string title;
  RunFn run;
  bool once = false;  // run in the first round only
  std::vector<Figures> figures;
};

struct Spread {
  double min = 0, median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.min = v.front();
  s.max = v.back();
  s.median = v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  return s;
}

template <typename Field>
Spread SpreadOf(const std::vector<Figures>& figures, Field field) {
  std::vector<double> v;
  for (const Figures& f : figures) {
    if (f.ok) v.push_back(field(f));
  }
  return SpreadOf(v);
}

// time(base) / time(c) of each round in which both succeeded.
Spread RoundRatios(const Case& base, const Case& c) {
  std::vector<double> v;
  for (std::size_t i = 0; i < base.figures.size() && i < c.figures.size(); ++i) {
    const Figures& b = base.figures[i];
    const Figures& f = c.figures[i];
    if (b.ok && f.ok && f.seconds > 0) v.push_back(b.seconds / f.seconds);
  }
  return SpreadOf(v);
}

// Runs every case `runs` times, round by round, with a fresh destination
// each time.
void RunRounds(const Scratch& s, const Job& j, std::vector<Case>& cases, int runs) {
  for (int round = 0; round < runs; ++round) {
    for (Case& c : cases) {
      if (c.once && round > 0) continue;
      s.FreshDestination();
      Figures f = c.run(s, j);
      if (f.ok) {
        const std::string wrong = Compare(s, j);
        if (!wrong.empty()) {
          f.ok = false;
          f.why = wrong;
        }
      }
      if (!f.ok) std::printf("    %s, run %d FAILED: %s\n", c.title.c_str(), round + 1, f.why.c_str());
      c.figures.push_back(f);
    }
  }
}

void PrintUnpaced(const Job& j, const std::vector<Case>& cases) {
  const double mb = static_cast<double>(j.bytes()) / 1e6;
  const bool per_mb = mb >= 0.5;
  std::printf("  %-24s %-26s %8s  %-29s %-29s %s\n", "", "seconds min / median / max", "MB/s",
              per_mb ? "CPU s/MB sender (spread)" : "CPU s sender (spread)",
              per_mb ? "CPU s/MB receiver (spread)" : "CPU s receiver (spread)", "time ratio");
  // The first case is lrzsz -> lrzsz, the base of the ratios, unless every
  // case has Quolan in it.
  const bool has_base = cases[0].title.find("Quolan") == std::string::npos;
  const Spread base = SpreadOf(cases[0].figures, [](const Figures& f) { return f.seconds; });
  for (const Case& c : cases) {
    const int ok = static_cast<int>(std::count_if(c.figures.begin(), c.figures.end(), [](auto& f) { return f.ok; }));
    if (ok == 0) {
      std::printf("  %-24s FAILED in every run\n", c.title.c_str());
      continue;
    }
    const double scale = per_mb ? mb : 1.0;
    const Spread t = SpreadOf(c.figures, [](const Figures& f) { return f.seconds; });
    const Spread tx = SpreadOf(c.figures, [scale](const Figures& f) { return f.sender_cpu / scale; });
    const Spread rx = SpreadOf(c.figures, [scale](const Figures& f) { return f.receiver_cpu / scale; });
    char ratio[48] = "";
    if (has_base && &c != &cases[0] && base.median > 0) {
      const Spread r = RoundRatios(cases[0], c);
      std::snprintf(ratio, sizeof ratio, "%.2f [%.2f-%.2f]", r.median, r.min, r.max);
    }
    std::printf("  %-24s %7.3f / %7.3f / %7.3f %8.3g  %.4f (%.4f-%.4f)        %.4f (%.4f-%.4f)        %s%s\n",
                c.title.c_str(), t.min, t.median, t.max, mb / t.median, tx.median, tx.min, tx.max, rx.median,
                rx.min, rx.max, ratio, ok < static_cast<int>(c.figures.size()) ? "  (some runs FAILED)" : "");
  }
  const double blocks = static_cast<double>((j.bytes() + 1023) / 1024);
  for (const Case& c : cases) {
    const Spread tx = SpreadOf(c.figures, [](const Figures& f) { return static_cast<double>(f.sender_switches); });
    const Spread rx = SpreadOf(c.figures, [](const Figures& f) { return static_cast<double>(f.receiver_switches); });
    if (tx.min < 0 || rx.min < 0) continue;
    std::printf("  %-24s context switches a 1 KiB block, median (min-max): sender %.3f (%.3f-%.3f),"
                " receiver %.3f (%.3f-%.3f)\n",
                c.title.c_str(), tx.median / blocks, tx.min / blocks, tx.max / blocks, rx.median / blocks,
                rx.min / blocks, rx.max / blocks);
  }
  for (const Case& c : cases) {
    const Spread first = SpreadOf(c.figures, [](const Figures& f) { return f.first_seconds; });
    if (first.max <= 0) continue;
    const Spread rest = SpreadOf(c.figures, [](const Figures& f) { return f.seconds - f.first_seconds; });
    std::printf("  %-24s the receiver's first block after %.3f s (%.3f-%.3f), the rest in %.3f s (%.3f-%.3f)\n",
                c.title.c_str(), first.median, first.min, first.max, rest.median, rest.min, rest.max);
  }
  if (!j.ymodem && rtt_pipes_us > 0) {
    std::printf("  the line alone for these %.0f blocks and their answers: %.3f s with pipes at both ends, %.3f s"
                " with a pseudo-terminal at one end\n",
                blocks, blocks * rtt_pipes_us * 1e-6, blocks * rtt_pty_us * 1e-6);
  }
  // Quolan's CPU against lrzsz's on the same side.
  const Spread lz_tx = SpreadOf(cases[0].figures, [](const Figures& f) { return f.sender_cpu; });
  const Spread lz_rx = SpreadOf(cases[0].figures, [](const Figures& f) { return f.receiver_cpu; });
  std::string line;
  for (const Case& c : cases) {
    if (!has_base || &c == &cases[0] || c.title.find("Quolan") == std::string::npos) continue;
    const bool sends = c.title.rfind("Quolan ->", 0) == 0;
    const bool receives = c.title.find("-> Quolan") != std::string::npos;
    char part[96];
    if (sends && lz_tx.median > 0) {
      std::snprintf(part, sizeof part, "  %s: sending %.2f", c.title.c_str(),
                    SpreadOf(c.figures, [](const Figures& f) { return f.sender_cpu; }).median / lz_tx.median);
      line += part;
    }
    if (receives && lz_rx.median > 0) {
      std::snprintf(part, sizeof part, "%s receiving %.2f", sends ? "," : ("  " + c.title + ":").c_str(),
                    SpreadOf(c.figures, [](const Figures& f) { return f.receiver_cpu; }).median / lz_rx.median);
      line += part;
    }
  }
  if (!line.empty()) std::printf("  Quolan's CPU / lrzsz's on the same side (medians):%s\n", line.c_str());
  // Quolan's send against the lrzsz sender in its place, on a pty.
  for (const Case& p : cases) {
    if (p.title.find(" on a pty ") == std::string::npos) continue;
    for (const Case& q : cases) {
      if (q.title.rfind("Quolan ->", 0) != 0 || q.title.find("-> Quolan") != std::string::npos) continue;
      const Spread pt = SpreadOf(p.figures, [](const Figures& f) { return f.seconds; });
      const Spread qt = SpreadOf(q.figures, [](const Figures& f) { return f.seconds; });
      const Spread pc = SpreadOf(p.figures, [](const Figures& f) { return f.sender_cpu; });
      const Spread qc = SpreadOf(q.figures, [](const Figures& f) { return f.sender_cpu; });
      if (qt.median > 0 && pc.median > 0) {
        std::printf("  %s against %s (the sender on a pty in both): time ratio %.2f, sender's CPU %.2f\n",
                    q.title.c_str(), p.title.c_str(), pt.median / qt.median, qc.median / pc.median);
      }
    }
  }
}

void PrintPaced(const Job& j, const std::vector<Case>& cases) {
  const double line = j.baud / 10;
  const double bytes = static_cast<double>(j.bytes());
  for (const Case& c : cases) {
    const Spread t = SpreadOf(c.figures, [](const Figures& f) { return f.seconds; });
    const Spread e = SpreadOf(c.figures, [](const Figures& f) { return f.eot_seconds; });
    if (t.median <= 0) {
      std::printf("  %-24s FAILED in every run\n", c.title.c_str());
      continue;
    }
    std::printf("  %-24s done %8.3f s, efficiency %.3f (%.3f-%.3f);  sender's EOT delivered %8.3f s,"
                " efficiency %.3f (%.3f-%.3f)\n",
                c.title.c_str(), t.median, bytes / t.median / line, bytes / t.max / line, bytes / t.min / line,
                e.median, bytes / e.median / line, bytes / e.max / line, bytes / e.min / line);
  }
}

struct Options {
  bool quick = false;
  int runs = 3;
  std::string only;
  bool paced = true;
  bool unpaced = true;
  bool direct = false;  // --link pty: one socat pty pair a run, no relay
};

std::vector<Case> LrzszCases(const Job& j, bool with_sender_on_pty = false) {
  std::vector<Case> cases = {
      {j.sx + " -> " + j.rx, LrzszPair},
      {"Quolan -> " + j.rx, QuolanSends},
      {j.sx + " -> Quolan", QuolanReceives},
  };
  if (with_sender_on_pty) cases.emplace_back(j.sx + " on a pty -> " + j.rx, LrzszSenderOnPty);
  return cases;
}

// The quolan of --vs, for the cases that run it instead.
std::string vs_binary;

// Runs `run` with quolan_binary set to the --vs one.
Case::RunFn WithVs(Case::RunFn run) {
  return [run](const Scratch& s, const Job& j) {
    const std::string own = std::exchange(quolan_binary, vs_binary);
    Figures f = run(s, j);
    quolan_binary = own;
    return f;
  };
}

std::vector<Case> DirectCases(const Job& j) {
  std::vector<Case> cases = {
      {j.sx + " -> " + j.rx, DirectLrzszPair},
      {"Quolan -> " + j.rx, DirectQuolanSends},
      {j.sx + " -> Quolan", DirectQuolanReceives},
  };
  if (!vs_binary.empty()) {
    cases.emplace_back("Quolan -> " + j.rx + " (vs)", WithVs(DirectQuolanSends));
    cases.emplace_back(j.sx + " -> Quolan (vs)", WithVs(DirectQuolanReceives));
  }
  return cases;
}

// Seconds an fsync of a file of `size` just written in `dir` takes
// (median of three): what Quolan's receiver pays before it renames a
// received file into place, and lrzsz's receivers do not.
double FsyncSeconds(const fs::path& dir, std::size_t size) {
  std::vector<double> v;
  for (int i = 0; i < 3; ++i) {
    const fs::path p = dir / "fsync-probe.bin";
    WritePayload(p, size, 99 + i);
    const int fd = open(p.c_str(), O_WRONLY);
    const int64_t t0 = NowUs();
    if (fd >= 0) fsync(fd);
    v.push_back(Seconds(t0, NowUs()));
    if (fd >= 0) close(fd);
    fs::remove(p);
  }
  return SpreadOf(v).median;
}

void LineFigures(const Options& o) {
  const int rounds = o.quick ? 2000 : 10000;
  std::vector<double> pipes, pty;
  for (int i = 0; i < o.runs; ++i) {
    pipes.push_back(LineRoundTrip(false, rounds));
    pty.push_back(LineRoundTrip(true, rounds));
  }
  const Spread a = SpreadOf(pipes), b = SpreadOf(pty);
  rtt_pipes_us = a.median;
  rtt_pty_us = b.median;
  std::printf("The line alone (the relay, no protocol): a %zu-byte block one way and one byte back, %d times;\n"
              "  microseconds a round trip, median (min-max): pipes at both ends %.1f (%.1f-%.1f),"
              " a pseudo-terminal at one end %.1f (%.1f-%.1f)\n",
              kBlockOnLine, rounds, a.median, a.min, a.max, b.median, b.min, b.max);
}

void Run(const Options& o, Job j, std::vector<Case> cases, bool paced) {
  if (!o.only.empty() && j.title.find(o.only) == std::string::npos) return;
  Scratch s;
  uint64_t seed = 1;
  for (const File& f : j.files) WritePayload(s.src() / f.name, f.size, seed++);
  std::printf("%s; load %s\n", j.title.c_str(), bench::Load().c_str());
  RunRounds(s, j, cases, o.runs);
  if (paced) {
    PrintPaced(j, cases);
  } else {
    PrintUnpaced(j, cases);
  }
  if (!paced && j.bytes() >= (1u << 20)) {
    double sync = 0;
    for (const File& f : j.files) sync += FsyncSeconds(s.root, f.size);
    std::printf("  Quolan's receiver syncs each file before it renames it into place: an fsync of %s here takes"
                " %.3f s in all (included in its times above; lrzsz does not sync); load %s\n",
                j.files.size() == 1 ? "such a file" : "each such file", sync, bench::Load().c_str());
  }
}

Job XmodemJob(const std::string& title, std::size_t size, bool big_blocks) {
  Job j;
  j.title = title;
  j.files = {{"payload.bin", size}};
  j.method = big_blocks ? "X1C" : "XC";
  j.sx = big_blocks ? "sx -k" : "sx";
  j.rx = "rx -c";
  j.pattern = "payload.bin";
  j.limit_s = 60 + static_cast<double>(size) / 200e3;
  return j;
}

Job YmodemJob(const std::string& title, int files, std::size_t size) {
  Job j;
  j.title = title;
  for (int i = 1; i <= files; ++i) j.files.push_back({"f" + std::to_string(1000 + i) + ".bin", size});
  j.method = "Y1";
  j.ymodem = true;
  j.sx = "sb -k";
  j.rx = "rb -y";
  j.pattern = "*.bin";
  j.limit_s = 60 + files * 3.0 + static_cast<double>(j.bytes()) / 200e3;
  return j;
}

// One socat pty pair a run, every program directly on its end.
void DirectUnpaced(const Options& o) {
  std::printf("Unpaced, one socat pty pair a run, every program directly on its end: time from the receiver's\n"
              "start until it has the whole file and has exited or reported; time ratio = lrzsz -> lrzsz's time /\n"
              "this case's in the same round, median [min-max]\n");
  const std::size_t kMiB = 1u << 20;
  const std::vector<std::size_t> sizes = o.quick ? std::vector<std::size_t>{kMiB, 16 * kMiB}
                                                 : std::vector<std::size_t>{kMiB, 16 * kMiB, 64 * kMiB};
  for (std::size_t size : sizes) {
    Job j = XmodemJob("XMODEM-1k CRC, " + std::to_string(size / kMiB) + " MiB, socat pty pair", size, true);
    Run(o, j, DirectCases(j), false);
  }
  const std::size_t each = o.quick ? kMiB : 4 * kMiB;
  Job four = YmodemJob("YMODEM-1k batch, 4 files of " + std::to_string(each / kMiB) + " MiB, socat pty pair", 4,
                       each);
  Run(o, four, DirectCases(four), false);
}

void Unpaced(const Options& o) {
  if (o.direct) return DirectUnpaced(o);
  std::printf("Unpaced: time from the receiver's start until it has the whole file and has exited or reported\n");
  if (o.only.empty() || o.only == "line") LineFigures(o);
  const std::size_t kMiB = 1u << 20;
  const std::vector<std::size_t> sizes = o.quick ? std::vector<std::size_t>{kMiB, 16 * kMiB}
                                                 : std::vector<std::size_t>{kMiB, 16 * kMiB, 64 * kMiB};
  for (std::size_t size : sizes) {
    Job j = XmodemJob("XMODEM-1k CRC, " + std::to_string(size / kMiB) + " MiB", size, true);
    Run(o, j, LrzszCases(j, true), false);
  }
  const std::size_t each = o.quick ? kMiB : 4 * kMiB;
  Job four = YmodemJob("YMODEM-1k batch, 4 files of " + std::to_string(each / kMiB) + " MiB", 4, each);
  Run(o, four, LrzszCases(four, true), false);

  // rb waits about 2 s after every file: the pairs with rb as the receiver
  // run once (with 10 files in the quick form, apart from the rest).
  Job many = YmodemJob("YMODEM-1k batch, 200 files of 1 KiB", 200, 1024);
  std::vector<Case> cases = LrzszCases(many);
  cases[0].once = cases[1].once = true;
  if (o.quick) {
    Job few = YmodemJob("YMODEM-1k batch, 10 files of 1 KiB (rb receiving)", 10, 1024);
    Run(o, few, {cases[0], cases[1]}, false);
    cases.erase(cases.begin(), cases.begin() + 2);
  }
  const std::pair<const char*, Drive> drives[] = {
      {"Quolan -> Quolan (get)", Drive::kGet},
      {"Quolan -> Quolan (put)", Drive::kPut},
      {"Quolan -> Quolan (typed)", Drive::kTyped},
  };
  for (const auto& [title, drive] : drives) {
    cases.emplace_back(title, [drive](const Scratch& s, const Job& j) { return QuolanPair(s, j, drive); });
  }
  Run(o, many, cases, false);
}

void PacedRuns(const Options& o) {
  std::printf("Paced line, efficiency = payload bytes per second / (baud / 10); median (min-max)\n");
  for (double baud : {9600.0, 115200.0}) {
    // Seconds of line time for each run.
    const double line_seconds = o.quick ? 6 : 12;
    const std::size_t size = static_cast<std::size_t>(baud / 10 * line_seconds) / 1024 * 1024;
    for (bool big : {true, false}) {
      Job j = XmodemJob(std::string(big ? "XMODEM-1k CRC" : "XMODEM CRC (128)") + " at " +
                            std::to_string(static_cast<int>(baud)) + " baud, " + std::to_string(size) + " bytes",
                        size, big);
      j.baud = baud;
      j.limit_s = 60 + line_seconds * 2;
      Run(o, j, LrzszCases(j, true), true);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--line-ask") == 0) return LineAsk(argv[2], std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "--line-answer") == 0) return LineAnswer(std::atoi(argv[2]));
  Options o;
  self_binary = fs::canonical("/proc/self/exe").string();
  const fs::path here = fs::canonical("/proc/self/exe").parent_path();
  quolan_binary = (here.parent_path() / "app" / "quolan").string();
  relay_binary = (here / "bench_line_relay").string();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quick") {
      o.quick = true;
    } else if (a == "--runs" && i + 1 < argc) {
      o.runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--only" && i + 1 < argc) {
      o.only = argv[++i];
    } else if (a == "--no-paced") {
      o.paced = false;
    } else if (a == "--paced-only") {
      o.unpaced = false;
    } else if (a == "--link" && i + 1 < argc && (std::strcmp(argv[i + 1], "pty") == 0 ||
                                                   std::strcmp(argv[i + 1], "relay") == 0)) {
      o.direct = std::strcmp(argv[++i], "pty") == 0;
    } else if (a == "--vs" && i + 1 < argc) {
      vs_binary = argv[++i];
    } else if (a == "--quolan" && i + 1 < argc) {
      quolan_binary = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--quick] [--runs N] [--only TEXT] [--no-paced] [--paced-only] [--link relay|pty]"
                   " [--quolan PATH] [--vs PATH]\n",
                   argv[0]);
      return 2;
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  for (const std::string& p : {quolan_binary, relay_binary}) {
    if (access(p.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "bench_xfer: no program at %s\n", p.c_str());
      return 2;
    }
  }
  const int64_t start = NowUs();
  std::printf("quolan: %s\n%d runs of each case, interleaved; load at start %s\n", quolan_binary.c_str(), o.runs,
              bench::Load().c_str());
  if (o.unpaced) Unpaced(o);
  if (o.paced) PacedRuns(o);
  std::printf("took %.0f s; load at end %s\n", Seconds(start, NowUs()), bench::Load().c_str());
  return 0;
}
