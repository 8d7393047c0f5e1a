// Esc and Ctrl-C in each wait of a transfer, measured on the real program:
// quolan (optimised) full screen on a terminal of 80 x 25 that the
// benchmark drains (QuolanSession), in server mode.
//
// In each wait, Esc and Ctrl-C are typed at a random moment of it (0.2-3 s
// in), N times each, and the time from the key to its message on the
// screen is taken; the status line is read once the give-up is over. COM1 is a pseudo-terminal whose other end the
// benchmark plays: it writes the command line, plays the peer's part of the
// transfer as far as that wait, then stays silent. The waits:
//   start, sending            "X1C T" of a 3000-byte file; no receiver asks
//   start, receiving          "X1C R"; no sender answers the prompts
//   between tries, sending    block 1 acknowledged, block 2 not answered
//   between tries, receiving  block 1 sent and acknowledged, then nothing
//   end of batch, sending     "Y1 T" of one file; no request for the next header
//   end of batch, receiving   "Y1 R", one file; no answer to the next prompt
//   a peer's EOT              "X1C T"; the EOT never acknowledged
// Each wait runs in a process of its own, all at once.
//
// Usage: bench_wait_ends [--tries N] [--quolan PATH] [--seed S]
//   N tries per key and wait (default 20). quolan is looked for in the
//   build tree this program belongs to.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/quolan_session.h"
#include "bench/transfer_stops.h"
#include "xymodem/crc.h"

namespace {

namespace fs = std::filesystem;
using bench::QuolanSession;
using bench::waits::Figures;
using bench::waits::InWindow;
using bench::waits::Random;
using bench::waits::WriteFile;
using peer::NowUs;

std::string quolan_binary;
unsigned seed = 1;

// A block as it goes on the wire, CRC mode.
std::string Block(uint8_t number, std::string data) {
  data.resize(data.size() <= 128 ? 128 : 1024, data.size() <= 128 ? '\0' : '\x1A');
  const uint16_t crc = xymodem::Crc16(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  std::string w(1, data.size() == 1024 ? '\x02' : '\x01');
  w += static_cast<char>(number);
  w += static_cast<char>(255 - number);
  w += data;
  w += static_cast<char>(crc >> 8);
  w += static_cast<char>(crc & 0xFF);
  return w;
}

// ---- the peer end of a pty pair ---------------------------------------------

class PeerEnd {
 public:
  PeerEnd() {
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) return;
    termios t{};
    tcgetattr(master_, &t);
    cfmakeraw(&t);
    tcsetattr(master_, TCSANOW, &t);
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    slave_path_ = ttyname(slave);
    close(slave);  // quolan opens it by its path; the master keeps the pair
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PeerEnd() {
    if (master_ >= 0) close(master_);
  }
  PeerEnd(const PeerEnd&) = delete;
  PeerEnd& operator=(const PeerEnd&) = delete;
  bool ok() const { return master_ >= 0; }
  const std::string& slave() const { return slave_path_; }
  int fd() const { return master_; }

  void Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        pollfd p{master_, POLLOUT, 0};
        poll(&p, 1, 100);
      }
    }
  }
  void Read() {
    char buf[4096];
    for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  }
  std::string got;  // what quolan sent that the script has not taken

 private:
  int master_ = -1;
  std::string slave_path_;
};

// Drains the terminal and the peer end until `until` holds or `ms` passed.
bool Serve(QuolanSession& s, PeerEnd& peer, double ms, const std::function<bool()>& until) {
  const int64_t deadline = NowUs() + static_cast<int64_t>(ms * 1000);
  for (;;) {
    if (until()) return true;
    const int64_t left = deadline - NowUs();
    if (left <= 0 || !s.running()) return false;
    pollfd fds[2] = {{s.fd(), POLLIN, 0}, {peer.fd(), POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>((left + 999) / 1000)) <= 0) continue;
    s.Drain();
    peer.Read();
  }
}

// Takes `n` bytes that quolan sent (within 5 s).
bool Take(QuolanSession& s, PeerEnd& peer, std::size_t n) {
  if (!Serve(s, peer, 5000, [&] { return peer.got.size() >= n; })) return false;
  peer.got.erase(0, n);
  return true;
}

// Takes what quolan sent up to and including `b` (within 5 s).
bool TakeThrough(QuolanSession& s, PeerEnd& peer, char b) {
  if (!Serve(s, peer, 5000, [&] { return peer.got.find(b) != std::string::npos; })) return false;
  peer.got.erase(0, peer.got.find(b) + 1);
  return true;
}

// ---- stops --------------------------------------------------------------------

constexpr char kAck = 6, kEot = 4;
constexpr std::size_t kLong = 1029, kShort = 133;  // a 1k and a 128-byte block, CRC

struct Wait {
  const char* name;
  const char* message;  // what the stop shows
  // Writes the command and plays the peer up to the wait; false when the
  // program did not do its part.
  std::function<bool(QuolanSession&, PeerEnd&)> lead_in;
};

std::vector<Wait> Waits() {
  return {
      {"start, sending", "Aborted by user",
       [](QuolanSession&, PeerEnd& p) {
         p.Write("X1C T data.bin\r");
         return true;
       }},
      {"start, receiving", "Canceled by user",
       [](QuolanSession&, PeerEnd& p) {
         p.Write("X1C R got.bin\r");
         return true;
       }},
      {"between tries, sending", "Aborted by user",
       [](QuolanSession& s, PeerEnd& p) {
         p.Write("X1C T data.bin\r");
         p.Write("C");
         if (!Take(s, p, kLong)) return false;
         p.Write(std::string(1, kAck));
         return Take(s, p, kLong);
       }},
      {"between tries, receiving", "Canceled by user",
       [](QuolanSession& s, PeerEnd& p) {
         p.Write("X1C R got.bin\r");
         if (!TakeThrough(s, p, 'C')) return false;
         p.Write(Block(1, Random(1024, 5)));
         return TakeThrough(s, p, kAck);
       }},
      {"end of batch, sending", "Aborted by user",
       [](QuolanSession& s, PeerEnd& p) {
         p.Write("Y1 T small.txt\r");
         p.Write("C");
         if (!Take(s, p, kShort)) return false;  // block 0
         p.Write(std::string(1, kAck) + "C");
         if (!Take(s, p, kLong)) return false;
         p.Write(std::string(1, kAck));
         if (!TakeThrough(s, p, kEot)) return false;
         p.Write(std::string(1, kAck));  // and no request for the next header
         return true;
       }},
      {"end of batch, receiving", "Canceled by user",
       [](QuolanSession& s, PeerEnd& p) {
         p.Write("Y1 R\r");
         if (!TakeThrough(s, p, 'C')) return false;
         p.Write(Block(0, std::string("in.txt\0" "100", 10)));
         if (!TakeThrough(s, p, 'C')) return false;  // ACK, then the prompt for data
         p.Write(Block(1, Random(100, 6)));
         if (!TakeThrough(s, p, kAck)) return false;
         p.Write(std::string(1, kEot));
         return TakeThrough(s, p, kAck);  // then it prompts for the next header: silence
       }},
      {"a peer's EOT", "Aborted by user",
       [](QuolanSession& s, PeerEnd& p) {
         p.Write("X1C T small.txt\r");
         p.Write("C");
         if (!Take(s, p, kLong)) return false;
         p.Write(std::string(1, kAck));
         return TakeThrough(s, p, kEot);  // never acknowledged
       }},
  };
}

struct KeyResult {
  std::vector<double> ms;  // latency of each try that showed its message
  int missed = 0;          // tries whose message did not come within 15 s, or whose lead-in failed
  std::vector<std::string> statuses;  // the status line after each try
};

// Runs the tries of one wait; one line per try on `out`: key, ms (-1 when
// missed), status line.
void RunWait(const Wait& w, int tries, int out) {
  const fs::path dir = fs::temp_directory_path() / ("quolan-waits-" + std::to_string(getpid()));
  fs::create_directories(dir);
  WriteFile(dir / "data.bin", Random(3000, 1));
  WriteFile(dir / "small.txt", Random(100, 2));
  PeerEnd peer;
  QuolanSession s(quolan_binary, dir.string(), peer.slave());
  std::mt19937 gen(seed + static_cast<unsigned>(std::hash<std::string>{}(w.name)));
  std::uniform_real_distribution<double> when(200, 3000);
  std::string lines;
  // The server listens once start-up is over, a moment after the screen is up.
  if (peer.ok() && bench::UpAndRunning(s) && !Serve(s, peer, 1500, [] { return false; })) {
    for (int t = 0; t < 2 * tries; ++t) {
      const bool esc = t % 2 == 0;
      peer.got.clear();
      double ms = -1;
      std::string status = "?";
      if (w.lead_in(s, peer)) {
        Serve(s, peer, when(gen), [] { return false; });
        const bool early = InWindow(s, w.message);
        const int64_t t0 = NowUs();
        s.Type(esc ? "\x1b" : "\x03");
        if (!early && Serve(s, peer, 15000, [&] { return InWindow(s, w.message); })) {
          ms = static_cast<double>(NowUs() - t0) / 1000.0;
        }
        // The window closes after 2 s; the program then drops what the
        // peer still sends until the line has been quiet for 1 s.
        Serve(s, peer, 15000, [&] { return !InWindow(s, w.message); });
        Serve(s, peer, 1500, [] { return false; });
        status = s.screen().Status();
      }
      lines += std::string(esc ? "E " : "C ") + std::to_string(ms) + " " + status + "\n";
    }
  }
  s.Stop();
  ssize_t n = write(out, lines.data(), lines.size());
  (void)n;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

void Stops(int tries) {
  const std::vector<Wait> waits = Waits();
  std::vector<pid_t> children;
  std::vector<int> pipes;
  for (const Wait& w : waits) {
    int p[2];
    if (pipe(p) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      RunWait(w, tries, p[1]);
      _exit(0);
    }
    close(p[1]);
    children.push_back(pid);
    pipes.push_back(p[0]);
  }
  std::printf("Esc and Ctrl-C in each wait of a transfer: ms from the key to its message on the screen,\n"
              "median / worst of %d (Esc includes the key reader's 100 ms for telling it from Alt)\n"
              "%s, load %s\n\n",
              tries, quolan_binary.c_str(), bench::Load().c_str());
  std::printf("%-26s %-16s %-16s %s\n", "wait", "Esc", "Ctrl-C", "status line after");
  for (std::size_t i = 0; i < waits.size(); ++i) {
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = read(pipes[i], buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
    close(pipes[i]);
    waitpid(children[i], nullptr, 0);
    KeyResult esc, ctrl_c;
    std::istringstream in(all);
    std::string line;
    while (std::getline(in, line)) {
      KeyResult& r = line[0] == 'E' ? esc : ctrl_c;
      const double ms = std::atof(line.c_str() + 2);
      const std::size_t sp = line.find(' ', 2);
      const std::string status = sp == std::string::npos ? "" : line.substr(sp + 1);
      if (ms < 0) {
        ++r.missed;
      } else {
        r.ms.push_back(ms);
      }
      if (std::find(r.statuses.begin(), r.statuses.end(), status) == r.statuses.end()) r.statuses.push_back(status);
    }
    std::string statuses;
    for (const KeyResult* r : {&esc, &ctrl_c}) {
      for (const std::string& st : r->statuses) {
        if (statuses.find("\"" + st + "\"") == std::string::npos) statuses += "\"" + st + "\" ";
      }
    }
    std::printf("%-26s %-16s %-16s %s\n", waits[i].name, Figures(esc.ms, esc.missed).c_str(),
                Figures(ctrl_c.ms, ctrl_c.missed).c_str(), statuses.c_str());
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int tries = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--tries" && i + 1 < argc) {
      tries = std::atoi(argv[++i]);
    } else if (a == "--quolan" && i + 1 < argc) {
      quolan_binary = argv[++i];
    } else if (a == "--seed" && i + 1 < argc) {
      seed = static_cast<unsigned>(std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--tries N] [--quolan PATH] [--seed S]\n", argv[0]);
      return 2;
    }
  }
  if (quolan_binary.empty()) {
    quolan_binary = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "quolan").string();
  }
  signal(SIGPIPE, SIG_IGN);
  Stops(tries);
  return 0;
}
