// Real pseudo-terminals for tests: a socat pty pair whose two ends are
// linked under a temporary directory, and commands run with their standard
// input and output on a tty, so that a test can meet the program where users
// do (a serial device with a peer on the other end).
//
// Every wait here is bounded and blocks on a descriptor (socat's report, a
// process descriptor, a tty); nothing sleeps.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// `socat -d -d pty,raw,echo=0,link=DIR/a pty,raw,echo=0,link=DIR/b`,
// started by the constructor (which returns once socat's transfer loop
// runs and both links exist) and ended by the destructor. Throws
// std::runtime_error when socat cannot be started.
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& a() const { return a_; }
  const std::string& b() const { return b_; }
  const std::string& dir() const { return dir_; }
  pid_t pid() const { return pid_; }

  // Ends socat now: both ends hang up, as when a peer or a cable goes away.
  void Kill();
  // Starts a new socat on the same two link names (new devices).
  void Restart();

 private:
  void Start();

  std::string dir_, a_, b_;
  pid_t pid_ = -1;
  int log_fd_ = -1;  // socat's standard error
};

// A descriptor closed on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept;
  int get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Opens a tty in raw mode (no echo, 8 bits, no flow control), not as the
// controlling terminal. Throws std::runtime_error on failure.
Fd OpenRawTty(const std::string& path);
// Writes all of `bytes` (waiting for room at most timeout_ms in all).
bool WriteAll(int fd, const std::string& bytes, int timeout_ms = 5000);
// Reads until `count` bytes came or timeout_ms passed without a byte.
std::string ReadFor(int fd, std::size_t count, int timeout_ms = 5000);

// A command run with its standard input and output on the tty at `tty`
// (its controlling terminal, in a session of its own), its standard error
// into `stderr_path` (or /dev/null), in directory `dir` (or the current
// one). Killed (SIGKILL) by the destructor if it still runs.
class TtyCommand {
 public:
  TtyCommand(const std::string& tty, const std::vector<std::string>& argv, const std::string& dir = "",
             const std::string& stderr_path = "");
  ~TtyCommand();
  TtyCommand(const TtyCommand&) = delete;
  TtyCommand& operator=(const TtyCommand&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the command to end; its exit status (128 + signal when a
  // signal ended it), or -1 when it still runs after timeout_ms.
  int Wait(int timeout_ms);
  void Kill();

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int status_ = -1;
};

}  // namespace testsupport
