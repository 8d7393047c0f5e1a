// What the server's end-to-end tests stand on, besides the socat pair of
// ptys of tests/support (one end is Quolan's COM1, the other the peer's
// line): the real quolan program
// running under tmux (whose screen the test reads and whose exit status it
// takes), and the peer: command lines written to the line, bytes read from
// it, and lrzsz run with the line as its standard input and output.
//
// Every wait here is for a real process and ends at a deadline; nothing
// waits longer than it must.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tmux_session.h"

namespace server_test {

using Ms = std::chrono::milliseconds;

// Polls `done` every 20 ms until it holds or `limit` has passed.
inline bool WaitUntil(const std::function<bool()>& done, Ms limit) { return testsupport::PollUntil(done, limit, Ms(20)); }

// Waits for `pid` up to `limit`; kills it when it overstays. The exit code,
// or -1 when it had to be killed or died by a signal.
inline int Reap(pid_t pid, Ms limit) {
  int status = 0;
  bool done = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
  if (!done) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The quolan program under a tmux server of its own, 80 x 25, in `dir`,
// with its COM1 on `com`. `setup` runs first in the pane's shell (such as
// "ulimit -f 200 && "); `launcher` is a command that the program is started
// through (such as unshare with a shell that mounts a file system first).
class QuolanUnderTmux {
 public:
  QuolanUnderTmux(const std::string& binary, const std::string& dir, const std::string& com,
                  const std::string& setup = "", const std::string& launcher = "")
      : conf_(dir + "/../tmux.conf"),
        tmux_("quolan-server-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++count_), conf_, "q") {
    std::ofstream(conf_) << "set -g remain-on-exit on\nset -g status off\n";
    std::string command = "cd '" + dir + "' && " + setup + "exec " + launcher + "env QUOLAN_COM1='" + com +
                          "' TERM=xterm TZ=UTC PATH=/usr/bin:/bin '" + binary + "' 2>'" + dir +
                          "/../quolan.err'";
    started = tmux_.NewSession(80, 25, {"-s", "q", command});
  }
  QuolanUnderTmux(const QuolanUnderTmux&) = delete;
  QuolanUnderTmux& operator=(const QuolanUnderTmux&) = delete;

  // The screen as text, one line per row.
  std::string Screen() const { return tmux_.Capture(); }
  bool ScreenShows(const std::string& text, Ms limit = Ms(3000)) const { return tmux_.WaitForText(text, limit); }
  bool ScreenLoses(const std::string& text, Ms limit = Ms(3000)) const {
    return tmux_.WaitForPane([&](const std::string& s) { return s.find(text) == std::string::npos; }, limit);
  }
  void Keys(const std::string& keys) const { tmux_.SendKeys({keys}); }

  // The process in the pane: the program, once the shell and any launcher
  // have handed over to it.
  pid_t Pid() const { return static_cast<pid_t>(std::atoi(tmux_.Display("#{pane_pid}").c_str())); }

  // The program's exit status once it has ended; -1 while it runs.
  int ExitStatus() const {
    std::string out = tmux_.Display("#{pane_dead} #{pane_dead_status}");
    if (out.rfind("1 ", 0) != 0) return -1;
    return std::atoi(out.c_str() + 2);
  }

  bool started = false;

 private:
  static inline int count_ = 0;
  std::string conf_;
  testsupport::TmuxSession tmux_;
};

// The peer's end of the line.
class PeerLine {
 public:
  // Non-blocking: a pty may report input that a read then does not find.
  explicit PeerLine(const std::string& path) { fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK); }
  ~PeerLine() {
    if (fd >= 0) close(fd);
  }
  PeerLine(const PeerLine&) = delete;
  PeerLine& operator=(const PeerLine&) = delete;

  void Write(const std::string& bytes) const {
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EAGAIN) {
        struct pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, 5000) <= 0) return;
        continue;
      }
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  // What arrives within `limit`, stopping early once `until` has come.
  std::string Read(Ms limit, const std::string& until = "") const {
    std::string got;
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto left = std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      struct pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
      if (!(p.revents & POLLIN)) break;
      char buf[256];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) break;
      got.append(buf, n);
      if (!until.empty() && got.find(until) != std::string::npos) break;
    }
    return got;
  }
  // What arrives until an EOT is followed by `quiet` of silence (the EOT
  // that closes a command, after whatever else the line still carried), or
  // until `limit`.
  std::string ReadToClosingEot(Ms limit, Ms quiet = Ms(500)) const {
    std::string got;
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      bool closing = !got.empty() && got.back() == '\x04';
      std::string more = Read(closing ? quiet : Ms(100));
      if (more.empty() && closing) break;
      got += more;
    }
    return got;
  }

  // Drops whatever is waiting now.
  void Drain() const {
    struct pollfd p = {fd, POLLIN, 0};
    char buf[256];
    while (poll(&p, 1, 0) > 0 && read(fd, buf, sizeof buf) > 0) {
    }
  }

  // Runs an lrzsz program on this line in `dir`, its standard input and
  // output being pipes that this side relays to and from the line. (On the
  // pty itself, lrzsz puts its tty settings back as it ends, which can
  // discard its last ACK before it has left.) Returns its exit code, or -1
  // when it had to be killed after `limit`.
  // With `interrupt`, the program is sent SIGINT (once) as soon as
  // interrupt() holds, as a user stops it part-way.
  int Run(const std::vector<std::string>& argv, const std::string& dir, Ms limit = Ms(30000),
          const std::function<bool()>& interrupt = nullptr) const {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      close(fd);
      if (chdir(dir.c_str()) != 0) _exit(126);
      int err = open((dir + "/peer.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (err >= 0) dup2(err, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    signal(SIGPIPE, SIG_IGN);
    auto end = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    bool killed = false;
    bool interrupted = false;
    for (;;) {
      if (interrupt && !interrupted && interrupt()) {
        kill(pid, SIGINT);
        interrupted = true;
      }
      auto left = std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        kill(pid, SIGKILL);
        killed = true;
        break;
      }
      struct pollfd p[2] = {{from_child[0], POLLIN, 0}, {fd, POLLIN, 0}};
      int wait = interrupt && !interrupted ? std::min<int>(static_cast<int>(left), 20) : static_cast<int>(left);
      if (poll(p, 2, wait) < 0) break;
      if (p[0].revents & (POLLIN | POLLHUP)) {
        ssize_t n = read(from_child[0], buf, sizeof buf);
        if (n <= 0) break;  // the program has ended
        Write(std::string(buf, n));
      }
      if (p[1].revents & POLLIN) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0 && write(to_child[1], buf, n) < 0) {
        }
      }
    }
    close(to_child[1]);
    close(from_child[0]);
    int rc = Reap(pid, Ms(5000));
    return killed ? -1 : rc;
  }

  int fd = -1;
};

}  // namespace server_test
