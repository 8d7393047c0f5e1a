// The soak: one quolan program, run as a user runs it (full screen on a
// terminal of its own, bench/quolan_session.h) in server mode, serves a
// long run of transfers from lrzsz, each through a line relay of its own
// (bench_line_relay) that damages it: noise (bits flipped, bytes dropped) on
// most, the line cut (the pty hangs up) or the peer killed (SIGKILL) part-way
// through the file on the others. Both directions, XMODEM and YMODEM, files
// of 1 to 150 kB, half of them onto a file of that name that is there
// already. Between transfers a probe asks the server for its handshake EOT
// until it answers, so each transfer meets a server that is serving.
//
// For each transfer both ends' words are compared. Quolan receiving: its
// word is the file put in place (the old copy replaced), the peer's its exit
// status. Quolan sending: its word is "Transfer completed" on its screen,
// (or "Batch transfer completed"), the peer's its exit status (rb's also a
// whole file it kept, when only the batch's end failed). A
// disagreement is one side saying complete and the other not; damaged is a
// file that one side calls complete but whose bytes differ. Every 25
// transfers it prints the program's resident memory, its open descriptors
// and the temporaries in its directory.
//
// Usage: bench_soak [--transfers N] [--seed S] [--quolan PATH]
//   default 300 transfers, seed 1, the quolan of this build tree.
// Needs lrzsz and python3; bench_line_relay is looked for next to it.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/quolan_session.h"

namespace {

namespace fs = std::filesystem;
using peer::NowUs;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void Put(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

// `got` is `want`, or `want` and XMODEM's padding within one block.
bool SameUpToPadding(const std::string& got, const std::string& want) {
  if (got.size() < want.size() || got.size() - want.size() >= 1024 || got.compare(0, want.size(), want) != 0) {
    return false;
  }
  return got.find_first_not_of('\x1A', want.size()) == std::string::npos;
}

// The probe, a peer that asks for the handshake EOT ("H E") every 1.5 s
// (the server's receive waits for a second of quiet) until it comes, then
// switches the handshake off again.
const char kProbe[] = R"(import os, select, sys, time
deadline = time.time() + 300
while time.time() < deadline:
    os.write(1, b'H E\r')
    end = time.time() + 1.5
    while time.time() < end:
        r, _, _ = select.select([0], [], [], max(0.0, end - time.time()))
        if r:
            data = os.read(0, 4096)
            if not data:
                sys.exit(2)
            if b'\x04' in data:
                os.write(1, b'H O\r')
                time.sleep(0.3)
                sys.exit(0)
sys.exit(1)
)";

enum class Fault { kNoise, kCut, kKill };
const char* FaultName(Fault f) { return f == Fault::kNoise ? "noise" : f == Fault::kCut ? "cut" : "kill"; }

struct Transfer {
  bool quolan_receives = false;
  bool ymodem = false;
  std::string code;     // Quolan's protocol word
  std::string lrzsz;    // the peer's command
  std::string name;
  std::string payload;
  bool existing = false;
  std::string old;      // the copy there first
  Fault fault = Fault::kNoise;
  std::vector<std::string> relay;  // the fault's options
};

struct Outcome {
  bool quolan_ok = false, peer_ok = false, damaged = false;
  bool peer_ended_itself = false;
  long flipped = 0, dropped = 0;
};

class Soak {
 public:
  Soak(std::string quolan, std::string relay, unsigned seed) : quolan_(std::move(quolan)), relay_(std::move(relay)),
                                                                 random_(seed) {
    char tmpl[] = "/tmp/quolan-soak-XXXXXX";
    root_ = mkdtemp(tmpl);
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "peer");
    Put(root_ / "probe.py", kProbe);
    com1_ = (root_ / "com1").string();
  }
  ~Soak() {
    session_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  bool Start() {
    peer::Relay first(relay_, {"--wait-go", "pty:" + com1_, ProbeEnd()});
    session_ = std::make_unique<bench::QuolanSession>(quolan_, (root_ / "work").string(), com1_);
    if (!bench::UpAndRunning(*session_)) return false;
    first.Go();
    return Served(first, 60);
  }

  // Runs one transfer and the probe after it; what both ends said.
  Outcome Run(const Transfer& t) {
    Prepare(t);
    std::vector<std::string> args = t.relay;
    args.push_back("--wait-go");
    args.push_back("pty:" + com1_);
    const std::string command = "printf '" + t.code + (t.quolan_receives ? " R" : " T") +
                                (t.quolan_receives && t.ymodem ? "" : " " + t.name) + "\\r'; sleep 0.3; exec " +
                                t.lrzsz + (t.quolan_receives || !t.ymodem ? " " + t.name : "");
    args.push_back("exec:cd " + peer::Quote((root_ / "peer").string()) + " && " + command + " 2>>" +
                   peer::Quote((root_ / "peer.log").string()));
    seen_.clear();
    Outcome o;
    {
      peer::Relay relay(relay_, args);
      WaitForLine();
      relay.Go();
      const int64_t deadline = NowUs() + 300'000'000;
      bool faulted = false;
      int64_t faulted_at = 0;
      while (!relay.Wait(20)) {
        Look();
        if (t.fault == Fault::kKill && !faulted && relay.faulted) {
          faulted = true;
          faulted_at = NowUs();
        }
        // A killed peer leaves the line up: take it down a moment later.
        if ((faulted && NowUs() - faulted_at > 1'000'000) || NowUs() > deadline) break;
      }
      relay.Kill();
      // A peer that was killed, or lost its line, said nothing.
      o.peer_ended_itself = !relay.statuses.empty() && relay.statuses[0] < 128;
      o.peer_ok = o.peer_ended_itself && relay.statuses[0] == 0;
      o.flipped = relay.flipped;
      o.dropped = relay.dropped;
    }
    peer::Relay probe(relay_, {"--wait-go", "pty:" + com1_, ProbeEnd()});
    WaitForLine();
    probe.Go();
    Served(probe, 300);
    Judge(t, o);
    return o;
  }

  // Resident memory (kB), open descriptors and temporaries in the work
  // directory, now.
  void Sample(long& rss_kb, int& fds, int& temporaries) const {
    rss_kb = 0;
    std::ifstream status("/proc/" + std::to_string(session_->pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) rss_kb = std::atol(line.c_str() + 6);
    }
    fds = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(session_->pid()) + "/fd", ec)) {
      (void)e;
      ++fds;
    }
    temporaries = 0;
    for (const auto& e : fs::directory_iterator(root_ / "work")) {
      temporaries += e.path().filename().string().rfind(".QLN", 0) == 0;
    }
  }

  bool running() const { return session_ && session_->running(); }
  std::mt19937& random() { return random_; }

 private:
  std::string ProbeEnd() const {
    return "exec:exec /usr/bin/python3 " + peer::Quote((root_ / "probe.py").string());
  }

  void Prepare(const Transfer& t) {
    const fs::path work = root_ / "work", peer = root_ / "peer";
    for (const fs::path& dir : {work, peer}) {
      for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    }
    Put((t.quolan_receives ? peer : work) / t.name, t.payload);
    if (t.quolan_receives && t.existing) Put(work / t.name, t.old);
  }

  // Waits until the program has the relay's new device (it looks every
  // 200 ms for a link made anew).
  void WaitForLine() { bench::Pump(*session_, 400, [] { return false; }); }

  // Pumps the screen until `probe` ended; true when it got its EOT.
  bool Served(peer::Relay& probe, int seconds) {
    const int64_t deadline = NowUs() + int64_t{seconds} * 1'000'000;
    while (!probe.Wait(20)) {
      Look();
      if (NowUs() > deadline) {
        probe.Kill();
        return false;
      }
    }
    return !probe.statuses.empty() && probe.statuses[0] == 0;
  }

  void Look() {
    session_->Drain();
    const std::string status = session_->screen().Status();
    // A file of a YMODEM batch shows "Transfer completed" only until the
    // end of the batch follows; "Batch transfer completed" says it too.
    if (status.find("Transfer completed") != std::string::npos ||
        status.find("Batch transfer completed") != std::string::npos) {
      seen_completed_ = true;
    }
    seen_.push_back(status);
  }

  void Judge(const Transfer& t, Outcome& o) {
    const fs::path work = root_ / "work", peer = root_ / "peer";
    if (t.quolan_receives) {
      const fs::path got = work / t.name;
      o.quolan_ok = fs::exists(got) && !(t.existing && Slurp(got) == t.old);
      const std::string data = o.quolan_ok ? Slurp(got) : "";
      const bool identical = t.ymodem ? data == t.payload : SameUpToPadding(data, t.payload);
      o.damaged = o.quolan_ok && !identical;
    } else {
      o.quolan_ok = seen_completed_;
      const bool kept = fs::exists(peer / t.name);
      const std::string data = kept ? Slurp(peer / t.name) : "";
      const bool identical = t.ymodem ? data == t.payload : SameUpToPadding(data, t.payload);
      // rx says so in its exit status; rb too, and where it failed later
      // (the end of the batch) but ended by itself, it kept only a whole
      // file (what it has of a failed one, it removes).
      const bool says = o.peer_ok || (t.ymodem && kept && o.peer_ended_itself);
      o.damaged = says && !identical;
      o.peer_ok = says;
    }
    seen_completed_ = false;
  }

  std::string quolan_, relay_;
  std::mt19937 random_;
  fs::path root_;
  std::string com1_;
  std::unique_ptr<bench::QuolanSession> session_;
  std::vector<std::string> seen_;
  bool seen_completed_ = false;
};

Transfer Draw(std::mt19937& g, int index) {
  Transfer t;
  t.quolan_receives = g() % 2 == 0;
  t.ymodem = g() % 2 == 0;
  const bool big_blocks = g() % 3 != 0;
  const std::size_t size = 1000 + g() % 150000;
  t.payload.resize(size);
  for (char& c : t.payload) c = static_cast<char>(g());
  if (!t.ymodem && t.payload.back() == 0x1A) t.payload.back() = 'z';  // XMODEM pads with it
  t.name = "f" + std::to_string(index) + ".bin";
  t.existing = g() % 2 == 0;
  t.old = "the copy that was here first, " + std::to_string(index) + "\n";
  if (t.ymodem) {
    t.code = big_blocks ? "Y1" : "Y";
    t.lrzsz = t.quolan_receives ? (big_blocks ? "sb -k" : "sb") : "rb";
  } else {
    t.code = big_blocks ? "X1C" : "XC";
    t.lrzsz = t.quolan_receives ? (big_blocks ? "sx -k" : "sx") : "rx -c";
  }
  // One in ten has its line cut, one in ten its peer killed, part-way
  // through the file (counted in the bytes of the side that sends it).
  const unsigned pick = g() % 10;
  t.fault = pick == 0 ? Fault::kCut : pick == 1 ? Fault::kKill : Fault::kNoise;
  const int side = t.quolan_receives ? 2 : 1;
  const long at = static_cast<long>(size / 10 + g() % (size * 8 / 10));
  if (t.fault == Fault::kCut) {
    t.relay = {"--hangup-after=" + std::to_string(side) + ":" + std::to_string(at)};
  } else if (t.fault == Fault::kKill) {
    // The peer's own bytes: a receiver sends one a block.
    const long peer_at = t.quolan_receives ? at : 20 + at / 1024;
    t.relay = {"--signal-after=2:" + std::to_string(peer_at) + ":9"};
  } else {
    t.relay = {"--noise=" + std::to_string(index + 1) + ":3e-5:6e-6"};
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int transfers = 300;
  unsigned seed = 1;
  const fs::path self = fs::read_symlink("/proc/self/exe");
  std::string quolan = (self.parent_path().parent_path() / "app" / "quolan").string();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--transfers" && i + 1 < argc) {
      transfers = std::atoi(argv[++i]);
    } else if (a == "--seed" && i + 1 < argc) {
      seed = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (a == "--quolan" && i + 1 < argc) {
      quolan = fs::absolute(argv[++i]).string();
    } else {
      std::fprintf(stderr, "usage: %s [--transfers N] [--seed S] [--quolan PATH]\n", argv[0]);
      return 2;
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Soak soak(quolan, (self.parent_path() / "bench_line_relay").string(), seed);
  std::printf("%s: %d transfers, seed %u, load %s\n", quolan.c_str(), transfers, seed, bench::Load().c_str());
  if (!soak.Start()) {
    std::printf("quolan did not start serving\n");
    return 1;
  }
  struct Tally {
    int runs = 0, both_ok = 0, both_failed = 0, disagree = 0, damaged = 0;
  } by_fault[3];
  long flipped = 0, dropped = 0;
  const int64_t start = NowUs();
  std::printf("\n%9s %10s %6s %12s %8s\n", "transfers", "rss kB", "fds", "temporaries", "minutes");
  auto sample = [&](int done) {
    long rss = 0;
    int fds = 0, temps = 0;
    soak.Sample(rss, fds, temps);
    std::printf("%9d %10ld %6d %12d %8.1f\n", done, rss, fds, temps, static_cast<double>(NowUs() - start) / 6e7);
  };
  sample(0);
  for (int i = 0; i < transfers && soak.running(); ++i) {
    const Transfer t = Draw(soak.random(), i);
    const Outcome o = soak.Run(t);
    Tally& tally = by_fault[static_cast<int>(t.fault)];
    ++tally.runs;
    flipped += o.flipped;
    dropped += o.dropped;
    if (o.quolan_ok && o.peer_ok) ++tally.both_ok;
    if (!o.quolan_ok && !o.peer_ok) ++tally.both_failed;
    if (o.quolan_ok != o.peer_ok) {
      ++tally.disagree;
      std::printf("  DISAGREEMENT at %d: %s %s %s, %zu bytes, %s: Quolan %s, peer %s\n", i, t.code.c_str(),
                  t.quolan_receives ? "receive" : "send", t.lrzsz.c_str(), t.payload.size(), FaultName(t.fault),
                  o.quolan_ok ? "complete" : "failed", o.peer_ok ? "complete" : "failed");
    }
    if (o.damaged) {
      ++tally.damaged;
      std::printf("  DAMAGED at %d: %s %s, %s\n", i, t.code.c_str(), t.quolan_receives ? "receive" : "send",
                  FaultName(t.fault));
    }
    if ((i + 1) % 25 == 0) sample(i + 1);
  }
  std::printf("\n%-6s %5s %9s %12s %13s %8s\n", "fault", "runs", "both ok", "both failed", "disagreement",
              "damaged");
  int disagreements = 0, damaged = 0;
  for (int f = 0; f < 3; ++f) {
    const Tally& t = by_fault[f];
    std::printf("%-6s %5d %9d %12d %13d %8d\n", FaultName(static_cast<Fault>(f)), t.runs, t.both_ok, t.both_failed,
                t.disagree, t.damaged);
    disagreements += t.disagree;
    damaged += t.damaged;
  }
  std::printf("\nnoise: %ld bits flipped, %ld bytes dropped; %.1f minutes; load %s\n", flipped, dropped,
              static_cast<double>(NowUs() - start) / 6e7, bench::Load().c_str());
  return disagreements + damaged == 0 && soak.running() ? 0 : 1;
}
