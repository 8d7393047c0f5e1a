// Running an XMODEM/YMODEM peer (lrzsz) behind the project's line relay, for
// the transfer benchmark and the interop tests: the relay makes the pty that
// the program opens as its COM port, starts the peer on "go", and reports
// the peer's exit status and CPU time. Every wait is bounded and blocks on a
// descriptor; the relay and its peer are ended by their process group.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace peer {

inline int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}
inline int64_t NowMs() { return NowUs() / 1000; }

// Quotes `s` for sh.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

class Relay {
 public:
  // Starts `binary` with `args`; returns once it has printed "ready".
  Relay(const std::string& binary, const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      setpgid(0, 0);
      dup2(in[0], 0);
      dup2(out[1], 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(binary.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    setpgid(pid_, pid_);
    close(in[0]);
    close(out[1]);
    control_ = in[1];
    report_ = out[0];
    if (ReadLine(5000) != "ready") {
      Kill();
      throw std::runtime_error("the relay did not start: " + binary);
    }
  }
  ~Relay() {
    Kill();
    if (control_ >= 0) close(control_);
    if (report_ >= 0) close(report_);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Starts the exec ends (with --wait-go).
  void Go() {
    [[maybe_unused]] ssize_t n = write(control_, "go\n", 3);
  }

  // Waits at most timeout_ms for the relay to end; true when it ended, with
  // the exec ends' statuses and CPU seconds read from its report.
  bool Wait(int timeout_ms) {
    if (ended_) return true;
    const int64_t deadline = NowMs() + timeout_ms;
    for (;;) {
      const int left = static_cast<int>(deadline - NowMs());
      if (left <= 0) return false;
      const std::string line = ReadLine(left);
      if (line.empty()) {
        if (NowMs() >= deadline) return false;
        if (eof_) break;
        continue;
      }
      int status = 0, end = 0;
      double cpu = 0, at = 0;
      if (std::sscanf(line.c_str(), "exit %d cpu %lf", &status, &cpu) == 2) {
        statuses.push_back(status);
        cpu_seconds.push_back(cpu);
      } else if (std::sscanf(line.c_str(), "last %d %lf", &end, &at) == 2 && end >= 1 && end <= 2) {
        last_delivery_ms[end - 1] = static_cast<int64_t>(at * 1000.0);
      } else if (long f = 0, d = 0; std::sscanf(line.c_str(), "noise %d %ld %ld", &end, &f, &d) == 3) {
        flipped += f;
        dropped += d;
      } else if (line == "fault") {
        faulted = true;
      }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return true;
  }

  // Waits at most timeout_ms for the report line `line` (such as "fault");
  // true when it came. Lines before it are passed over.
  bool WaitForLine(const std::string& line, int timeout_ms) {
    const int64_t deadline = NowMs() + timeout_ms;
    for (;;) {
      const int left = static_cast<int>(deadline - NowMs());
      if (left <= 0 || eof_) return false;
      if (ReadLine(left) == line) return true;
    }
  }

  // Ends the relay and its peer now.
  void Kill() {
    if (ended_ || pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        break;
      }
      poll(nullptr, 0, 10);
    }
    if (!ended_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      ended_ = true;
    }
  }

  // The relay's process, which leads the process group of its peers.
  pid_t pid() const { return pid_; }

  std::vector<int> statuses;        // of the exec ends, in the order given
  std::vector<double> cpu_seconds;  // likewise
  // When the last byte from end 1 and end 2 was delivered (NowMs's clock),
  // 0 when none was.
  int64_t last_delivery_ms[2] = {0, 0};
  // What the noise did to both directions, and whether a fault struck (as
  // far as Wait has read the report).
  long flipped = 0, dropped = 0;
  bool faulted = false;

 private:
  // One line of the relay's report without its newline; "" at a time-out or
  // at the end of the report.
  std::string ReadLine(int timeout_ms) {
    const int64_t deadline = NowMs() + timeout_ms;
    for (;;) {
      const std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      if (eof_) return "";
      const int left = static_cast<int>(deadline - NowMs());
      if (left <= 0) return "";
      pollfd p{report_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return "";
      char chunk[512];
      const ssize_t n = read(report_, chunk, sizeof chunk);
      if (n <= 0) {
        eof_ = true;
      } else {
        buffer_.append(chunk, static_cast<std::size_t>(n));
      }
    }
  }

  pid_t pid_ = -1;
  int control_ = -1;
  int report_ = -1;
  bool ended_ = false;
  bool eof_ = false;
  std::string buffer_;
};

}  // namespace peer
