// Ending by a signal, shown end to end: the real program under tmux (a real
// terminal) in server mode, its COM1 the line relay's pty with lrzsz behind
// it, is sent a signal at a random moment of a YMODEM-1k send (to rb) or
// receive (from sb -k) of a large file. The kinds take turns over the whole
// run: SIGINT, SIGTERM, SIGHUP, SIGQUIT and a hang-up of the terminal (the
// tmux server is killed). Each trial prints how much had arrived, how long the program
// took to end after the signal, its exit status, and whether the serial
// device's and the terminal's settings (stty -g) and the normal screen are
// as they were before it started. The last line sums it up; the exit
// status is 0 only when every trial ended within a second with everything
// put back.
//
// Usage: bench_signal_end [--trials N] [--mib M] [--seed S] [--only send|receive]
//   N trials per direction (default 50), a file of M MiB (default 30).
// Needs tmux and lrzsz; quolan and bench_line_relay are looked for in the
// build tree this program belongs to.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/peer_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kEndLimitMs = 1000;

std::string quolan_binary;
std::string relay_binary;

// Runs a shell command; its standard output.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

template <typename F>
bool WaitUntil(F done, int64_t limit_ms, int every_ms = 5) {
  const int64_t deadline = peer::NowMs() + limit_ms;
  while (!done()) {
    if (peer::NowMs() >= deadline) return false;
    poll(nullptr, 0, every_ms);
  }
  return true;
}

// Bytes in the regular files of `dir` (the receiver may write under a
// temporary name first).
uintmax_t BytesIn(const fs::path& dir) {
  uintmax_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file(ec)) n += e.file_size(ec);
  }
  return n;
}

// A tmux server of its own with one pane that runs the program through a
// wrapper recording the terminal's settings before and after and the exit
// status.
class Pane {
 public:
  Pane(const fs::path& dir, const fs::path& work, const std::string& device)
      : socket_("quolan_sig_" + std::to_string(getpid()) + "_" + std::to_string(++count_)), dir_(dir) {
    const std::string d = dir.string();
    const std::string script = "cd " + peer::Quote(work.string()) + " && stty -g > " + peer::Quote(d + "/before") +
                               "; env QUOLAN_COM1=" + peer::Quote(device) + " TERM=xterm-256color PATH=/usr/bin:/bin " +
                               peer::Quote(quolan_binary) + " 2> " + peer::Quote(d + "/stderr") + "; echo $? > " +
                               peer::Quote(d + "/code") + "; stty -g > " + peer::Quote(d + "/after.part") + "; mv " +
                               peer::Quote(d + "/after.part") + " " + peer::Quote(d + "/after") + "; exec cat";
    Tmux("new-session -d -x 100 -y 30 " + peer::Quote("sh -c " + peer::Quote(script)));
  }
  ~Pane() { Kill(); }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  std::string Tmux(const std::string& args) const {
    return Shell("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
  }
  std::string Screen() const { return Tmux("capture-pane -p"); }
  bool Shows(const std::string& text) const { return Screen().find(text) != std::string::npos; }
  void Kill() {
    if (!killed_) Tmux("kill-server");
    killed_ = true;
  }
  // The program: the child of the pane's shell.
  pid_t ProgramPid() const {
    const std::string shell = Tmux("display-message -p '#{pane_pid}'");
    const std::string children = ReadFile("/proc/" + shell + "/task/" + shell + "/children");
    return children.empty() ? 0 : static_cast<pid_t>(std::atoi(children.c_str()));
  }
  bool Ended() const { return fs::exists(dir_ / "after"); }
  std::string Code() const { return ReadFile(dir_ / "code"); }
  bool TerminalPutBack() const {
    return ReadFile(dir_ / "before") == ReadFile(dir_ / "after") &&
           Tmux("display-message -p '#{alternate_on}'") == "0";
  }

 private:
  std::string socket_;
  fs::path dir_;
  bool killed_ = false;
  static inline int count_ = 0;
};

struct Kind {
  const char* name;
  int sig;  // 0: a hang-up of the terminal
};
constexpr Kind kKinds[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT},
                           {"hang-up", 0}};

struct Trial {
  bool ok = false;
  std::string line;
};

// One trial: the program sends (or receives) `mib` MiB and gets `kind`
// once `fraction` of the file has arrived.
Trial RunTrial(bool sending, const Kind& kind, double fraction, std::size_t bytes, const fs::path& root) {
  Trial t;
  const fs::path dir = root / "trial";
  fs::remove_all(dir);
  const fs::path work = dir / "work", peer_dir = dir / "peer";
  fs::create_directories(work);
  fs::create_directories(peer_dir);
  const fs::path source = (sending ? work : peer_dir) / "big.bin";
  fs::copy_file(root / "big.bin", source);
  const fs::path receiving_dir = sending ? peer_dir : work;
  const uintmax_t before_bytes = BytesIn(receiving_dir);
  const std::string device = (dir / "com1").string();
  const std::string peer_command = sending ? "printf 'Y1 T big.bin\\r'; sleep 0.3; exec rb -q"
                                           : "printf 'Y1 R\\r'; sleep 0.3; exec sb -q -k big.bin";
  char row[200];
  try {
    peer::Relay relay(relay_binary, {"--wait-go", "pty:" + device,
                                     "exec:cd " + peer::Quote(peer_dir.string()) + " && " + peer_command});
    const std::string serial_before = Shell("stty -F " + peer::Quote(device) + " -g");
    Pane pane(dir, work, device);
    // The About screen, then the report on the ports without a device.
    if (!WaitUntil([&] { return pane.Shows("Press any key"); }, 10000)) throw std::runtime_error("no first screen");
    for (int i = 0; i < 6 && pane.Shows("Press any key"); ++i) {
      const std::string before = pane.Screen();
      pane.Tmux("send-keys Space");
      WaitUntil([&] { return pane.Screen() != before; }, 2000, 10);
    }
    if (!WaitUntil([&] { return pane.Shows("ESC for menu") && !pane.Shows("Press any key"); }, 5000)) {
      throw std::runtime_error("the program did not settle");
    }
    const pid_t pid = pane.ProgramPid();
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pid <= 0 || pidfd < 0) throw std::runtime_error("no program to signal");
    relay.Go();
    const uintmax_t target = before_bytes + static_cast<uintmax_t>(fraction * static_cast<double>(bytes));
    WaitUntil([&] { return BytesIn(receiving_dir) >= target; }, 60000, 2);
    const uintmax_t at = BytesIn(receiving_dir) - before_bytes;
    const int64_t t0 = peer::NowMs();
    if (kind.sig != 0) {
      kill(pid, kind.sig);
    } else {
      pane.Kill();
    }
    pollfd p{pidfd, POLLIN, 0};
    const bool ended = poll(&p, 1, 10000) == 1;
    const int64_t end_ms = peer::NowMs() - t0;
    close(pidfd);
    if (!ended) kill(pid, SIGKILL);
    std::string code = "-", terminal = "gone";
    bool terminal_ok = true;
    if (kind.sig != 0) {
      WaitUntil([&] { return pane.Ended(); }, 5000);
      code = pane.Code();
      terminal_ok = pane.TerminalPutBack() && code == std::to_string(128 + kind.sig);
      terminal = pane.TerminalPutBack() ? "same" : "DIFFERS";
    }
    const bool serial_ok = Shell("stty -F " + peer::Quote(device) + " -g") == serial_before;
    t.ok = ended && end_ms <= kEndLimitMs && serial_ok && terminal_ok;
    std::snprintf(row, sizeof row, "%-8s %-8s %9.2f MiB %7lld ms  exit %-4s serial %-7s terminal %-7s %s",
                  sending ? "send" : "receive", kind.name, static_cast<double>(at) / 1048576.0,
                  static_cast<long long>(end_ms), code.c_str(), serial_ok ? "same" : "DIFFERS", terminal.c_str(),
                  t.ok ? "ok" : "FAILED");
  } catch (const std::exception& e) {
    std::snprintf(row, sizeof row, "%-8s %-8s  not run: %s", sending ? "send" : "receive", kind.name, e.what());
  }
  t.line = row;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int trials = 50;
  int mib = 30;
  unsigned seed = 1;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--trials" && i + 1 < argc) {
      trials = std::atoi(argv[++i]);
    } else if (a == "--mib" && i + 1 < argc) {
      mib = std::atoi(argv[++i]);
    } else if (a == "--seed" && i + 1 < argc) {
      seed = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--trials N] [--mib M] [--seed S] [--only send|receive]\n", argv[0]);
      return 2;
    }
  }
  const fs::path self = fs::read_symlink("/proc/self/exe");
  relay_binary = (self.parent_path() / "bench_line_relay").string();
  quolan_binary = (self.parent_path().parent_path() / "app" / "quolan").string();
  signal(SIGPIPE, SIG_IGN);

  char tmpl[] = "/tmp/quolan_signal_end_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 2;
  const fs::path root = tmpl;
  const std::size_t bytes = static_cast<std::size_t>(mib) << 20;
  {
    std::mt19937 gen(seed);
    std::string data(bytes, '\0');
    for (char& c : data) c = static_cast<char>(gen());
    std::ofstream(root / "big.bin", std::ios::binary) << data;
  }
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> moment(0.0, 0.95);
  std::printf("%d trials per direction, %d MiB by YMODEM-1k against lrzsz; a signal once the fraction\n"
              "of the file drawn has arrived; the end must come within %lld ms\n\n",
              trials, mib, static_cast<long long>(kEndLimitMs));
  int run = 0, good = 0;
  for (bool sending : {true, false}) {
    if (!only.empty() && only != (sending ? "send" : "receive")) continue;
    for (int i = 0; i < trials; ++i) {
      const Kind& kind = kKinds[static_cast<std::size_t>(run) % std::size(kKinds)];
      const Trial t = RunTrial(sending, kind, moment(gen), bytes, root);
      ++run;
      if (t.ok) ++good;
      std::printf("%3d %s\n", run, t.line.c_str());
      std::fflush(stdout);
    }
  }
  std::printf("\n%d of %d ended within %lld ms with the serial device and the terminal put back\n", good, run,
              static_cast<long long>(kEndLimitMs));
  fs::remove_all(root);
  return good == run ? 0 : 1;
}
