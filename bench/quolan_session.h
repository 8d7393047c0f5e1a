// The real program as a user runs it, for the benchmarks: quolan started on
// a pseudo-terminal of its own (80 x 25, TERM=xterm-256color) in a given
// directory with COM1 on a given device; everything it writes on its
// terminal is drained and drawn into a TerminalScreen, keys are typed on the
// terminal, and what its threads cost is read from /proc.
//
// Every wait blocks on descriptors and is bounded; Pump drains every
// session given to it while it waits, so that no program is ever held up
// by a full terminal.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/peer_process.h"
#include "bench/terminal_screen.h"

namespace bench {

using peer::NowUs;

// The system's load averages over 1, 5 and 15 minutes, to print beside the
// figures: the machine is shared.
inline std::string Load() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return "?";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

// What the threads of a process have cost so far: CPU time on the
// scheduler's own count (nanoseconds), and context switches, voluntary (a
// wake-up after the thread slept) and forced.
struct ThreadCost {
  int tid = 0;
  std::string name;
  int64_t cpu_ns = 0;
  int64_t voluntary = 0;
  int64_t forced = 0;
};

inline std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One entry per live thread of `pid`, in the order /proc lists them.
inline std::vector<ThreadCost> ThreadCosts(pid_t pid) {
  std::vector<ThreadCost> costs;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return costs;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = dir + "/" + e->d_name;
    ThreadCost c;
    c.tid = std::atoi(e->d_name);
    c.name = ReadSmallFile(task + "/comm");
    if (!c.name.empty() && c.name.back() == '\n') c.name.pop_back();
    std::istringstream(ReadSmallFile(task + "/schedstat")) >> c.cpu_ns;
    std::istringstream status(ReadSmallFile(task + "/status"));
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) c.voluntary = std::atoll(line.c_str() + 24);
      if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) c.forced = std::atoll(line.c_str() + 27);
    }
    costs.push_back(c);
  }
  closedir(d);
  return costs;
}

// The CPU seconds of every thread of `pid` together.
inline double CpuSeconds(pid_t pid) {
  int64_t ns = 0;
  for (const ThreadCost& c : ThreadCosts(pid)) ns += c.cpu_ns;
  return static_cast<double>(ns) * 1e-9;
}

// The context switches of every thread of `pid` together, voluntary and forced.
inline int64_t ContextSwitches(pid_t pid) {
  int64_t n = 0;
  for (const ThreadCost& c : ThreadCosts(pid)) n += c.voluntary + c.forced;
  return n;
}

class QuolanSession {
 public:
  // Starts `binary` in `dir` with QUOLAN_COM1=`com1`.
  QuolanSession(const std::string& binary, const std::string& dir, const std::string& com1) {
    winsize ws{};
    ws.ws_row = TerminalScreen::kRows;
    ws.ws_col = TerminalScreen::kCols;
    pid_ = forkpty(&term_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("QUOLAN_COM1", com1.c_str(), 1);
      setenv("TERM", "xterm-256color", 1);
      execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (term_ >= 0) fcntl(term_, F_SETFL, fcntl(term_, F_GETFL) | O_NONBLOCK);
  }
  ~QuolanSession() {
    Stop();
    if (term_ >= 0) close(term_);
  }
  QuolanSession(const QuolanSession&) = delete;
  QuolanSession& operator=(const QuolanSession&) = delete;

  pid_t pid() const { return pid_; }
  int fd() const { return term_; }
  bool running() const { return pid_ > 0 && !ended_; }
  const TerminalScreen& screen() const { return screen_; }
  // Bytes the program has written on its terminal so far.
  int64_t written() const { return written_; }

  // Reads what the program wrote (never blocks); false once its terminal
  // has nothing more to give (the program ended).
  bool Drain() {
    char buf[65536];
    for (;;) {
      const ssize_t n = read(term_, buf, sizeof buf);
      if (n > 0) {
        screen_.Feed(buf, static_cast<std::size_t>(n));
        written_ += n;
        continue;
      }
      return n < 0 && errno == EAGAIN;
    }
  }

  void Type(const std::string& keys) {
    std::size_t done = 0;
    while (done < keys.size()) {
      const ssize_t n = write(term_, keys.data() + done, keys.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
    }
  }

  // Ends the program now (its exit chain puts the terminal and the line
  // back) and waits for it.
  void Stop() {
    if (pid_ <= 0 || ended_) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 300 && !ended_; ++i) {
      Drain();
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) ended_ = true;
      if (!ended_) poll(nullptr, 0, 10);
    }
    if (!ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      ended_ = true;
    }
  }

  // Waits for the program to end by itself; its exit code, or -1.
  int WaitForExit(int timeout_ms);

 private:
  pid_t pid_ = -1;
  int term_ = -1;
  bool ended_ = false;
  int64_t written_ = 0;
  TerminalScreen screen_;
};

// A command (`sh -c`) that the benchmark starts beside the relay, in its own
// process group; Reap gives its exit status and CPU seconds (it and its
// children, from wait4).
class Program {
 public:
  explicit Program(const std::string& command) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);
  }
  ~Program() {
    if (pid_ > 0 && !reaped_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Waits up to `timeout_ms` for the command to end (then ends it); true
  // when it ended by itself with status 0.
  bool Reap(int timeout_ms) {
    const int64_t deadline = NowUs() + int64_t{timeout_ms} * 1000;
    while (!Ended()) {
      if (NowUs() >= deadline) {
        kill(-pid_, SIGKILL);
        rusage ru{};
        int status = 0;
        wait4(pid_, &status, 0, &ru);
        Took(-1, ru);
        break;
      }
      poll(nullptr, 0, 10);
    }
    return status_ == 0;
  }
  // True once the command has ended (never waits); its figures are then set.
  bool Ended() {
    if (reaped_) return true;
    int status = 0;
    rusage ru{};
    const pid_t r = wait4(pid_, &status, WNOHANG, &ru);
    if (r == pid_) Took(status, ru);
    if (r < 0) Took(-1, ru);
    return reaped_;
  }
  int status() const { return status_; }
  double cpu_seconds = 0;
  int64_t context_switches = 0;  // voluntary and forced, it and its children

 private:
  void Took(int status, const rusage& ru) {
    reaped_ = true;
    status_ = status;
    cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                  static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    context_switches = ru.ru_nvcsw + ru.ru_nivcsw;
  }
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

// Notes the moment a file named `name` is closed after writing in `dir`
// (inotify), as a receiver's end: the benchmarks have the shell that runs
// an lrzsz receiver write such a file when the receiver has exited.
class FileMark {
 public:
  FileMark(const std::string& dir, std::string name) : name_(std::move(name)) {
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_WRITE);
  }
  ~FileMark() { close(fd_); }
  FileMark(const FileMark&) = delete;
  FileMark& operator=(const FileMark&) = delete;
  int fd() const { return fd_; }
  // Microseconds (NowUs) when the file was closed, or -1.
  int64_t at() const { return at_; }
  void Read() {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return;
      for (ssize_t i = 0; i < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
        if (e->len > 0 && name_ == e->name && at_ < 0) at_ = NowUs();
        i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

 private:
  std::string name_;
  int fd_ = -1;
  int64_t at_ = -1;
};

// Drains every session (and reads every mark) until `until` gives true or
// `ms` milliseconds passed; `until` is asked after every read. True when
// it gave true.
inline bool Pump(const std::vector<QuolanSession*>& sessions, const std::vector<FileMark*>& marks, double ms,
                 const std::function<bool()>& until) {
  const int64_t deadline = NowUs() + static_cast<int64_t>(ms * 1000);
  std::vector<pollfd> fds;
  for (;;) {
    if (until()) return true;
    const int64_t left = deadline - NowUs();
    if (left <= 0) return false;
    fds.clear();
    for (QuolanSession* s : sessions) {
      if (s->running()) fds.push_back({s->fd(), POLLIN, 0});
    }
    for (FileMark* m : marks) fds.push_back({m->fd(), POLLIN, 0});
    const int timeout = static_cast<int>((left + 999) / 1000);
    if (poll(fds.data(), fds.size(), timeout) <= 0) continue;
    for (QuolanSession* s : sessions) {
      if (s->running()) s->Drain();
    }
    for (FileMark* m : marks) m->Read();
  }
}

inline bool Pump(QuolanSession& s, double ms, const std::function<bool()>& until) {
  return Pump({&s}, {}, ms, until);
}

inline int QuolanSession::WaitForExit(int timeout_ms) {
  const int64_t deadline = NowUs() + int64_t{timeout_ms} * 1000;
  while (!ended_ && NowUs() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Pump(*this, 20, [] { return false; });
  }
  return -1;
}

// Waits for the first screen, leaves the About screen (and a window of
// device reports, if one follows) and waits until the status line shows the
// settings; false when that did not happen within 20 s.
inline bool UpAndRunning(QuolanSession& s) {
  if (!Pump(s, 20000, [&s] { return s.screen().Shows("Press any key"); })) return false;
  for (int i = 0; i < 4 && s.screen().Shows("Press any key"); ++i) {
    s.Type(" ");
    Pump(s, 2000, [&s] { return !s.screen().Shows("Press any key"); });
  }
  return Pump(s, 5000, [&s] { return s.screen().Row(25).find("ESC for menu") != std::string::npos; });
}

}  // namespace bench
