// The fault table of received files: Quolan's engine receives a 200 kB file
// from lrzsz (sx, sx -k, sb, sb -k) through the line relay while one fault
// strikes, with a file of that name already in its directory, and the table
// says for each fault and protocol what came of it: the file arrived
// identical, the receive failed with a message, it was damaged but reported
// complete, the existing file was changed, or a partial file was left.
//
// Faults: one flipped bit in block 3 (its number, and in a 3 kB file, where
// block 3 is the last, its number again; its complement, a data byte, its
// check, its header); line noise (flip 1e-4 and drop 1e-5 per
// byte, one seed); the sender killed, the line torn down (the pty hangs
// up), a cancel from the peer (lrzsz interrupted), Esc, SIGTERM to the
// receiving program, each some 60 kB into the file; a file-size limit of
// 100 kB; a full file system (a 128 kB tmpfs in a namespace of its own).
// Where the line is dead after the fault, the receiver's time-outs are let
// run out at once (bench/steered_clock.h): their outcome is the same.
//
// Usage: bench_faults [-j N]     (N runs at a time, default 8)
// Needs lrzsz; bench_line_relay is looked for next to this program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/engine_runs.h"

namespace {

struct Protocol {
  const char* title;
  const char* code;
  const char* sender;
  bool batch;
  int block;          // data bytes a block
  bool crc;
  int third_block;    // block 3 among the sender's blocks (after block 0 in YMODEM)
};

const Protocol kProtocols[] = {
    {"XMODEM", "X", "sx", false, 128, false, 3},
    {"XMODEM-1k CRC", "X1C", "sx -k", false, 1024, true, 3},
    {"YMODEM", "Y", "sb", true, 128, true, 4},
    {"YMODEM-1k", "Y1", "sb -k", true, 1024, true, 4},
};

struct Fault {
  std::string what;
  runs::Plan plan;  // what the fault sets in a run
};

std::string Flip(const Protocol& p, int at, int mask) {
  return "--flip-block=2:" + std::to_string(p.third_block) + ":" + std::to_string(at) + ":" + std::to_string(mask);
}

std::vector<Fault> FaultsFor(const Protocol& p) {
  const int check = 3 + p.block + (p.crc ? 1 : 0);  // the last check byte
  std::vector<Fault> f;
  auto add = [&](const std::string& what, auto&& set) {
    runs::Plan s;
    set(s);
    f.push_back({what, s});
  };
  add("last block's number flipped", [&](runs::Plan& s) {  // a 3 kB file: block 3 of 3
    s.relay = {Flip(p, 1, 0x01)};
    s.size = 3072;
  });
  add("block 3's number flipped to 2", [&](runs::Plan& s) { s.relay = {Flip(p, 1, 0x01)}; });
  add("block 3's complement flipped", [&](runs::Plan& s) { s.relay = {Flip(p, 2, 0x01)}; });
  add("a data byte of block 3 flipped", [&](runs::Plan& s) { s.relay = {Flip(p, 50, 0x10)}; });
  add("block 3's check byte flipped", [&](runs::Plan& s) { s.relay = {Flip(p, check, 0x01)}; });
  add("block 3's header flipped", [&](runs::Plan& s) { s.relay = {Flip(p, 0, 0x01)}; });
  add("noise: flip 1e-4, drop 1e-5", [&](runs::Plan& s) { s.relay = {"--noise=7:1e-4:1e-5"}; });
  add("the sender killed", [&](runs::Plan& s) {
    s.relay = {"--signal-after=2:60000:9"};
    s.dead_line_fault = true;
  });
  add("the line torn down", [&](runs::Plan& s) {
    s.relay = {"--hangup-after=2:60000"};
    s.dead_line_fault = true;
  });
  add("a cancel from the peer", [&](runs::Plan& s) { s.relay = {"--signal-after=2:60000:2"}; });
  add("Esc", [&](runs::Plan& s) { s.esc_after = 60000; });
  add("SIGTERM to the receiver", [&](runs::Plan& s) { s.sigterm_after = 60000; });
  add("a file-size limit of 100 kB", [&](runs::Plan& s) { s.fsize_limit = 100000; });
  add("a full file system (128 kB)", [&](runs::Plan& s) { s.small_fs_kb = 128; });
  return f;
}

std::string Outcome(const runs::Result& r) {
  if (!r.ran) return "not run";
  if (r.reported_complete) return r.identical ? "identical" : "DAMAGED BUT COMPLETE";
  if (r.messages.rfind("(ended by signal", 0) == 0) return "program ended";
  return r.messages.empty() ? "FAILED WITHOUT A MESSAGE" : "failed with message";
}

}  // namespace

int main(int argc, char** argv) {
  int jobs = 8;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc) jobs = std::max(1, std::atoi(argv[++i]));
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string relay = (runs::fs::read_symlink("/proc/self/exe").parent_path() / "bench_line_relay").string();
  const std::string existing = "the copy that was here first\n";

  std::vector<runs::Plan> plans;
  std::vector<std::string> names;
  for (const Protocol& p : kProtocols) {
    for (Fault f : FaultsFor(p)) {
      f.plan.direction = runs::Direction::kQuolanReceives;
      f.plan.code = p.code;
      f.plan.lrzsz_sender = p.sender;
      f.plan.batch = p.batch;
      if (f.plan.size == runs::Plan().size) f.plan.size = 200000;
      f.plan.existing = existing;
      plans.push_back(f.plan);
      names.push_back(f.what);
    }
  }
  std::printf("Quolan receiving a 200 kB file from lrzsz, a file of that name already there; %zu runs, %d at a time\n",
              plans.size(), jobs);
  const std::vector<runs::Result> results = runs::RunAll(plans, jobs, relay);

  int damaged = 0, changed = 0, partial = 0, silent = 0;
  std::size_t k = 0;
  for (const Protocol& p : kProtocols) {
    std::printf("\n%s (%s)\n", p.title, p.sender);
    std::printf("  %-32s %-22s %-9s %-8s %s\n", "fault", "outcome", "existing", "partial", "messages");
    for (std::size_t i = 0; i < FaultsFor(p).size(); ++i, ++k) {
      const runs::Result& r = results[k];
      const std::string outcome = Outcome(r);
      damaged += outcome == "DAMAGED BUT COMPLETE";
      silent += outcome == "FAILED WITHOUT A MESSAGE";
      changed += r.existing_changed;
      partial += r.partial_left;
      const char* kept = r.reported_complete ? "replaced" : r.existing_changed ? "CHANGED" : "kept";
      std::printf("  %-32s %-22s %-9s %-8s %s\n", names[k].c_str(), outcome.c_str(), kept,
                  r.partial_left ? "LEFT" : "none", r.messages.c_str());
    }
  }
  std::printf("\nDamaged but reported complete: %d; failed without a message: %d; existing files changed by a "
              "failure: %d; partial files left: %d\n",
              damaged, silent, changed, partial);
  return damaged + changed + partial == 0 ? 0 : 1;
}
