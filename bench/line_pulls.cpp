// The line pulled under a transfer, measured on the real program: quolan
// (optimised) full screen on a terminal of 80 x 25 that the benchmark
// drains (QuolanSession), in server mode, with lrzsz as the peer.
//
// During an XMODEM-1k CRC send to rx and receive from sx -k of 6 MiB, at a
// random moment (when the status line first counts a block drawn at random
// from the middle 80 % of the file) the line goes away, T times each way,
// two ways: socat, whose pty pair carries the line, is killed (SIGKILL);
// and, with COM1 a pseudo-terminal that quolan made itself
// (QUOLAN_COM1=pty), the peer on its other end is killed. The time from
// the pull to the first message that names the device and the reason (on
// the status line or in a window: the transfer's end, or, when the
// transfer does not notice, the device's report once it has ended) is
// taken, at most 150 s; then socat is started again on the same links (or
// a program opens the pty), and once quolan's status line says the line is
// back, a transfer of 256 KiB the same way must go through.
//
// Usage: bench_line_pulls [--pulls T] [--only socat|pty] [--quolan PATH] [--seed S]
//   T pulls per kind and way (default 10). quolan is looked for in the
//   build tree this program belongs to. Needs socat and lrzsz.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/quolan_session.h"
#include "bench/transfer_stops.h"

namespace {

namespace fs = std::filesystem;
using bench::QuolanSession;
using bench::waits::Figures;
using bench::waits::Random;
using bench::waits::ReadFile;
using bench::waits::WriteFile;
using peer::NowUs;

std::string quolan_binary;
unsigned seed = 1;

// socat carrying the line between `a` (quolan's COM1) and `b` (the peer's).
class Socat {
 public:
  Socat(fs::path a, fs::path b) : a_(std::move(a)), b_(std::move(b)) { Start(); }
  ~Socat() { Kill(); }
  void Start() {
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string la = "pty,raw,echo=0,link=" + a_.string(), lb = "pty,raw,echo=0,link=" + b_.string();
      execlp("socat", "socat", la.c_str(), lb.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500 && !(fs::exists(a_) && fs::exists(b_)); ++i) poll(nullptr, 0, 10);
  }
  // SIGKILL: the line goes as when a cable is cut; socat leaves its links.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    unlink(a_.c_str());
    unlink(b_.c_str());
  }

 private:
  fs::path a_, b_;
  pid_t pid_ = -1;
};

struct Pulls {
  std::vector<double> ms;  // pull to message
  int missed = 0;          // no message within 20 s
  int through = 0;         // transfers after the line came back that went through
  int back_missed = 0;     // the line never came back
};

// The peer's command for a transfer of `file` on `tty`, quolan sending or
// receiving.
std::string PeerCommand(const fs::path& dir, const std::string& tty, bool quolan_sends, const std::string& file) {
  const std::string q = peer::Quote(tty);
  if (quolan_sends) {
    return "cd " + peer::Quote(dir.string()) + " && rm -f " + file + " && (printf 'X1C T " + file +
           "\\r'; exec rx -c " + file + ") < " + q + " > " + q + " 2>/dev/null";
  }
  return "cd " + peer::Quote(dir.string()) + " && (printf 'X1C R " + file + "\\r'; sleep 0.2; exec sx -k " + file +
         ") < " + q + " > " + q + " 2>/dev/null";
}

bool Drain(QuolanSession& s, double ms, const std::function<bool()>& until) { return bench::Pump(s, ms, until); }

void Dump(const QuolanSession& s, const char* what) {
  if (std::getenv("WAIT_ENDS_DEBUG") == nullptr) return;
  std::fprintf(stderr, "---- %s\n", what);
  for (int r = 1; r <= 25; ++r) {
    const std::string row = s.screen().Row(r);
    if (row.find_first_not_of(' ') != std::string::npos) std::fprintf(stderr, "%2d %s\n", r, row.c_str());
  }
}

// One kind of pull, both ways. `own_pty`: COM1 is quolan's own pty and the
// peer is killed; else socat is.
void PullTheLine(bool own_pty, int pulls) {
  // Short paths: the status line shows the device's reports cut to 39
  // characters.
  const fs::path root = fs::path("/tmp") / ("qp" + std::to_string(getpid()) + (own_pty ? "p" : "s"));
  const fs::path ours = root / "q", theirs = root / "p";
  fs::create_directories(ours);
  fs::create_directories(theirs);
  constexpr std::size_t kBig = 6 << 20, kSmall = 256 << 10;
  const std::string big = Random(kBig, 3), small = Random(kSmall, 4);
  std::unique_ptr<Socat> socat;
  std::string tty;
  if (!own_pty) {
    socat = std::make_unique<Socat>(root / "c", root / "p1");
    tty = (root / "p1").string();
  }
  QuolanSession s(quolan_binary, ours.string(), own_pty ? "pty" : (root / "c").string());
  if (own_pty && !Drain(s, 20000, [&] { return s.screen().Shows("is the pseudo-terminal /dev/"); })) return;
  if (own_pty) {
    for (int r = 1; r <= bench::TerminalScreen::kRows && tty.empty(); ++r) {
      const std::string row = s.screen().Row(r);
      const std::size_t at = row.find("/dev/pts/");
      if (at != std::string::npos) tty = row.substr(at, row.find_first_of(" |", at) - at);
    }
  }
  if (!bench::UpAndRunning(s)) return;
  Drain(s, 1500, [] { return false; });  // start-up's end
  std::mt19937 gen(seed + (own_pty ? 7u : 3u));
  const char* gone = own_pty ? "the peer closed" : "went away";
  const char* back = own_pty ? "a program opened" : "is back";
  std::printf("%s\n", own_pty ? "The peer of quolan's own pty killed (QUOLAN_COM1=pty):"
                              : "socat killed (SIGKILL) under the line:");
  // With its own pty, the line is back when a program opens the pty's other
  // end: the benchmark holds it open itself from before each peer starts
  // until the peer runs, so that the line's return is seen first and the
  // peer's end alone holds it when the peer is killed.
  int hold = -1;
  auto hold_line = [&] {
    if (own_pty && hold < 0) hold = open(tty.c_str(), O_RDWR | O_NOCTTY);
  };
  auto let_go = [&] {
    if (hold >= 0) close(hold);
    hold = -1;
  };
  constexpr int kBlocks = static_cast<int>(kBig / 1024);
  for (const bool sends : {true, false}) {
    std::uniform_int_distribution<int> at_block(kBlocks / 10, kBlocks * 9 / 10);
    Pulls r;
    for (int i = 0; i < pulls; ++i) {
      WriteFile(ours / "big.dat", big);
      WriteFile(theirs / "big.dat", big);
      {
        hold_line();
        bench::Program transfer(PeerCommand(theirs, tty, sends, "big.dat"));
        const int block = at_block(gen);
        if (!Drain(s, 20000, [&] { return s.screen().Status().rfind("Packet", 0) == 0; })) {
          ++r.missed;
          continue;
        }
        let_go();
        Drain(s, 60000, [&] {
          const std::string st = s.screen().Status();
          return st.rfind("Packet ", 0) != 0 || std::atoi(st.c_str() + 7) >= block;
        });
        Dump(s, "before the pull");
        const int64_t pulled = NowUs();
        if (own_pty) {
          transfer.Reap(0);  // kills the peer's process group: the pty's other end closes
        } else {
          socat->Kill();
        }
        if (Drain(s, 150000, [&] { return s.screen().Shows(gone); })) {
          r.ms.push_back(static_cast<double>(NowUs() - pulled) / 1000.0);
        } else {
          ++r.missed;
        }
        Dump(s, "after the pull");
        transfer.Reap(5000);
      }
      Drain(s, 4000, [] { return false; });  // the message window, and the give-up
      // The line back, and a transfer through.
      WriteFile(ours / "small.dat", small);
      WriteFile(theirs / "small.dat", small);
      if (own_pty) {
        hold_line();
      } else {
        socat->Start();
      }
      if (!Drain(s, 10000, [&] { return s.screen().Status().find(back) != std::string::npos; })) {
        ++r.back_missed;
        continue;
      }
      bench::Program again(PeerCommand(theirs, tty, sends, "small.dat"));
      const bool done = Drain(s, 30000, [&] { return s.screen().Status() == "Transfer completed"; });
      Dump(s, "after the transfer through");
      again.Reap(10000);
      const std::string got = ReadFile((sends ? theirs : ours) / "small.dat");
      const bool same = sends ? got.size() >= kSmall && got.compare(0, kSmall, small) == 0 : got == small;
      if (done && same) ++r.through;
      Drain(s, 1500, [] { return false; });
    }
    std::printf("  quolan %-9s: pull to message %s ms (median / max of %zu), line back %d and a transfer "
                "through %d of %d\n",
                sends ? "sending" : "receiving", Figures(r.ms, r.missed).c_str(), r.ms.size(),
                pulls - r.back_missed, r.through, pulls);
    std::fflush(stdout);
  }
  let_go();
  s.Stop();
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace

int main(int argc, char** argv) {
  int pulls = 10;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--pulls" && i + 1 < argc) {
      pulls = std::atoi(argv[++i]);
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--quolan" && i + 1 < argc) {
      quolan_binary = argv[++i];
    } else if (a == "--seed" && i + 1 < argc) {
      seed = static_cast<unsigned>(std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--pulls T] [--only socat|pty] [--quolan PATH] [--seed S]\n", argv[0]);
      return 2;
    }
  }
  if (quolan_binary.empty()) {
    quolan_binary = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "quolan").string();
  }
  signal(SIGPIPE, SIG_IGN);
  std::printf("The line pulled at %d random moments of a send and a receive (XMODEM-1k CRC, lrzsz):\n%s, load %s\n",
              pulls, quolan_binary.c_str(), bench::Load().c_str());
  if (only.empty() || only == "socat") PullTheLine(false, pulls);
  if (only.empty() || only == "pty") PullTheLine(true, pulls);
  return 0;
}
