// The noisy-line benchmark: 1 MiB by XMODEM-1k CRC and by YMODEM-1k through
// the line relay paced at 115200 baud, with seeded line noise (each byte
// dropped, or one of its bits inverted, with a given probability; the same
// seed damages the same bytes of the same talk), Quolan -> lrzsz, lrzsz ->
// Quolan and lrzsz -> lrzsz on the same seeds. Per case it prints the runs
// that completed identical, that failed (and said so), that were damaged but
// reported complete, and the mean time of the completed ones; then how
// Quolan stands against lrzsz with itself: success rate, and mean time per
// MiB (within 10 % is the goal).
//
// A paced MiB takes some 91 s, so the runs go in parallel, each in a child
// process of its own (-j; the default is the number of processors less one).
//
// Usage: bench_noise [-j N] [--quick] [--seeds N] [--size BYTES]
//                    [--protocol X1C|Y1] [--noise N] [--first-seed N]
//   --quick: 256 KiB and 3 seeds; --protocol, --noise (1 to 4, in the order
//   of the table): one part of the table only; --first-seed: the seeds
//   counted from N
// Needs lrzsz; bench_line_relay is looked for next to this program.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench/engine_runs.h"

namespace {

struct Protocol {
  const char* title;
  const char* code;
  const char* sender;
  const char* receiver;
  bool batch;
};
const Protocol kProtocols[] = {
    {"XMODEM-1k CRC", "X1C", "sx -k", "rx -c", false},
    {"YMODEM-1k", "Y1", "sb -k", "rb", true},
};

struct Noise {
  const char* title;
  double flip;
  double drop;
};
const Noise kNoises[] = {
    {"flip 1e-5", 1e-5, 0},
    {"flip 1e-4", 1e-4, 0},
    {"drop 1e-5", 0, 1e-5},
    {"flip 1e-4 + drop 1e-5", 1e-4, 1e-5},
};

const runs::Direction kDirections[] = {runs::Direction::kQuolanSends, runs::Direction::kQuolanReceives,
                                       runs::Direction::kLrzszAlone};

std::string DirectionTitle(const Protocol& p, runs::Direction d) {
  switch (d) {
    case runs::Direction::kQuolanSends: return std::string("Quolan -> ") + p.receiver;
    case runs::Direction::kQuolanReceives: return std::string(p.sender) + " -> Quolan";
    case runs::Direction::kLrzszAlone: return std::string(p.sender) + " -> " + p.receiver;
  }
  return "";
}

struct Tally {
  int identical = 0;
  int failed = 0;
  int damaged = 0;
  double seconds = 0;  // of the identical ones
  double Mean() const { return identical > 0 ? seconds / identical : 0; }
};

}  // namespace

int main(int argc, char** argv) {
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  int jobs = cpus > 1 ? static_cast<int>(cpus) - 1 : 1;
  int seeds = 10;
  std::size_t size = 1 << 20;
  std::string only_protocol;
  int only_noise = 0, first_seed = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--protocol") == 0 && i + 1 < argc) only_protocol = argv[++i];
    if (std::strcmp(argv[i], "--noise") == 0 && i + 1 < argc) only_noise = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--first-seed") == 0 && i + 1 < argc) first_seed = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc) jobs = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--quick") == 0) {
      seeds = 3;
      size = 256 << 10;
    }
    if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc) seeds = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) size = std::strtoul(argv[++i], nullptr, 10);
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string relay = (runs::fs::read_symlink("/proc/self/exe").parent_path() / "bench_line_relay").string();

  std::vector<Protocol> protocols;
  for (const Protocol& p : kProtocols) {
    if (only_protocol.empty() || only_protocol == p.code) protocols.push_back(p);
  }
  std::vector<Noise> noises;
  for (std::size_t i = 0; i < std::size(kNoises); ++i) {
    if (only_noise == 0 || only_noise == static_cast<int>(i) + 1) noises.push_back(kNoises[i]);
  }
  std::vector<runs::Plan> plans;
  for (const Protocol& p : protocols) {
    for (const Noise& n : noises) {
      for (runs::Direction d : kDirections) {
        for (int seed = first_seed; seed < first_seed + seeds; ++seed) {
          runs::Plan s;
          s.direction = d;
          s.code = p.code;
          s.lrzsz_sender = p.sender;
          s.lrzsz_receiver = p.receiver;
          s.batch = p.batch;
          s.size = size;
          char noise[96];
          std::snprintf(noise, sizeof noise, "--noise=%d:%g:%g", seed, n.flip, n.drop);
          s.relay = {"--baud", "115200", noise};
          plans.push_back(s);
        }
      }
    }
  }
  const double mib = static_cast<double>(size) / (1 << 20);
  std::printf("%zu bytes at 115200 baud (paced), %d seeds, %zu runs, %d at a time\n", size, seeds, plans.size(), jobs);
  const std::vector<runs::Result> results = runs::RunAll(plans, jobs, relay, true);

  std::size_t k = 0;
  int damaged_total = 0;
  bool all_quolan_identical = true, rate_ok = true, time_ok = true;
  for (const Protocol& p : protocols) {
    std::printf("\n%s\n", p.title);
    std::printf("  %-24s %-18s %9s %6s %7s %10s %10s\n", "noise", "direction", "identical", "failed", "damaged",
                "mean s", "s per MiB");
    for (const Noise& n : noises) {
      Tally tally[3];
      for (int d = 0; d < 3; ++d) {
        for (int seed = 0; seed < seeds; ++seed, ++k) {
          const runs::Result& r = results[k];
          Tally& t = tally[d];
          if (r.reported_complete && r.identical) {
            ++t.identical;
            t.seconds += r.seconds;
          } else if (r.reported_complete) {
            ++t.damaged;
          } else {
            ++t.failed;
            if (d < 2) {
              std::printf("    (seed %d, %s failed: %s)\n", first_seed + seed,
                          DirectionTitle(p, kDirections[d]).c_str(), r.messages.c_str());
            }
          }
        }
      }
      for (int d = 0; d < 3; ++d) {
        const Tally& t = tally[d];
        std::printf("  %-24s %-18s %9d %6d %7d %10.2f %10.2f\n", d == 0 ? n.title : "",
                    DirectionTitle(p, kDirections[d]).c_str(), t.identical, t.failed, t.damaged, t.Mean(),
                    t.Mean() / mib);
        damaged_total += t.damaged;
      }
      const Tally& alone = tally[2];
      for (int d = 0; d < 2; ++d) {
        const Tally& t = tally[d];
        all_quolan_identical = all_quolan_identical && t.identical == seeds;
        rate_ok = rate_ok && t.identical >= alone.identical;
        if (alone.identical == 0 || t.identical == 0) {
          std::printf("  %-24s %-18s time against lrzsz alone: n/a (no completed runs to compare)\n", "",
                      DirectionTitle(p, kDirections[d]).c_str());
          continue;
        }
        const double ratio = t.Mean() / alone.Mean();
        if (ratio > 1.10) time_ok = false;
        std::printf("  %-24s %-18s time against lrzsz alone: %.3f\n", "", DirectionTitle(p, kDirections[d]).c_str(),
                    ratio);
      }
    }
  }
  std::printf("\nGoals: damaged but reported complete %d (goal 0); every Quolan run identical: %s; success rate at "
              "least lrzsz's with itself: %s; mean time within 10 %% of lrzsz's: %s\n",
              damaged_total, all_quolan_identical ? "yes" : "NO", rate_ok ? "yes" : "NO", time_ok ? "yes" : "NO");
  return 0;
}
