// socat pty pairs and commands on a tty, for tests that meet real devices.
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace testsupport {
namespace {

// The monotonic clock keeps deadlines built from this right even when the system time is set
// during a wait.
int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// The descriptor turns readable when the process ends, so poll can wait for that with a limit.
// Gives -1 on failure, and WaitPid then uses waitpid alone.
int PidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Waits for `pid` to end, at most timeout_ms (< 0: without limit); its
// status, or -1 while it still runs.
int WaitPid(pid_t pid, int pidfd, int timeout_ms) {
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    // A timeout returns before waitpid, so the child stays unreaped and a later call can still
    // collect its status.
    if (poll(&p, 1, timeout_ms) <= 0) return -1;
  }
  int status = 0;
  // With a descriptor, poll has already seen the end, so this blocking call returns at once.
  const pid_t r = waitpid(pid, &status, pidfd >= 0 ? 0 : (timeout_ms == 0 ? WNOHANG : 0));
  if (r != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Follows the shells' convention: a command ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// raw and echo=0 pass bytes through unchanged and keep them from coming back to their sender; the
// link gives a fixed name to a pty whose device name varies.
std::string Link(const std::string& path) {
  return "pty,raw,echo=0,link=" + path;
}

}  // namespace

// ---- PtyPair --------------------------------------------------------------

PtyPair::PtyPair() {
  char tmpl[] = "/tmp/quolan-pty-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  a_ = dir_ + "/a";
  b_ = dir_ + "/b";
  Start();
}

PtyPair::~PtyPair() {
  Kill();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void PtyPair::Start() {
  int out[2];
  // O_CLOEXEC keeps both ends out of the programs started later. The copy that dup2 makes as
  // descriptor 2 does not carry the flag, so socat keeps that one.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string la = Link(a_), lb = Link(b_);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out[1], 2);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execlp("socat", "socat", "-d", "-d", la.c_str(), lb.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Once the parent's write end is closed, a socat that dies early gives end of file below, and
  // the loop stops without waiting for the deadline.
  close(out[1]);
  pid_ = pid;
  // socat reports "starting data transfer loop" once both ptys and links
  // are made.
  std::string log;
  // One limit for the whole start: if notices took 3 s to come, the next poll waits at most 7 s.
  const int64_t deadline = NowMs() + 10000;
  bool ready = false;
  while (!ready && NowMs() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(deadline - NowMs())) <= 0) break;
    char buf[512];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    // Text is gathered across reads because the awaited phrase may arrive split; it also serves as
    // the error message.
    log.append(buf, static_cast<std::size_t>(n));
    ready = log.find("starting data transfer loop") != std::string::npos;
  }
  // The pipe stays open (a closed one would end socat by SIGPIPE at its
  // next notice); its few later notices fit in the pipe.
  log_fd_ = out[0];
  struct stat st {};
  if (!ready || stat(a_.c_str(), &st) != 0 || stat(b_.c_str(), &st) != 0) {
    // The destructor does not run when the constructor throws, so socat and the pipe must be
    // released here; log_fd_ is set above for that.
    Kill();
    throw std::runtime_error("socat did not start: " + log);
  }
}

void PtyPair::Kill() {
  // Makes a second call harmless, and keeps -1 from reaching kill(), where it would address every
  // process the user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Reaping comes before the unlinks and before any Restart, so the old socat can no longer touch
  // links that a new one makes.
  waitpid(pid_, &status, 0);
  pid_ = -1;
  if (log_fd_ >= 0) close(log_fd_);
  log_fd_ = -1;
  // socat removes its links on a clean end; make sure of it.
  unlink(a_.c_str());
  unlink(b_.c_str());
}

// Only the link names carry over: a descriptor opened earlier still belongs to the old device, so
// users must open the names again.
void PtyPair::Restart() {
  Kill();
  Start();
}

// ---- descriptors and ttys -------------------------------------------------

Fd::~Fd() {
  if (fd_ >= 0) close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    // Release leaves `other` at -1, so its destructor does not close the descriptor now held here.
    fd_ = other.Release();
  }
  return *this;
}

Fd OpenRawTty(const std::string& path) {
  // O_NONBLOCK makes a full or empty tty answer EAGAIN, so that the time limits of WriteAll and
  // ReadFor rest in poll.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~CRTSCTS;
    tcsetattr(fd, TCSANOW, &t);
  }
  return Fd(fd);
}

bool WriteAll(int fd, const std::string& bytes, int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    // Reached when the tty has no room; the wait gets only what remains of the one deadline,
    // however many partial writes came before.
    const int64_t left = deadline - NowMs();
    pollfd p{fd, POLLOUT, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
  }
  return true;
}

std::string ReadFor(int fd, std::size_t count, int timeout_ms) {
  std::string got;
  while (got.size() < count) {
    pollfd p{fd, POLLIN, 0};
    // The full timeout starts again on each round, so it limits the silence between bytes and not
    // the whole read.
    if (poll(&p, 1, timeout_ms) <= 0 || (p.revents & POLLIN) == 0) break;
    char buf[4096];
    // Never takes more than was asked for, so later bytes stay in the tty for the next reader.
    const ssize_t n = read(fd, buf, std::min(sizeof buf, count - got.size()));
    if (n > 0) {
      got.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EAGAIN) {
      break;
    }
  }
  return got;
}

// ---- TtyCommand -----------------------------------------------------------

TtyCommand::TtyCommand(const std::string& tty, const std::vector<std::string>& argv, const std::string& dir,
                       const std::string& stderr_path) {
  if (argv.empty()) throw std::runtime_error("no command");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string err = stderr_path.empty() ? "/dev/null" : stderr_path;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only a session leader without a terminal gains one by opening a tty, so this must precede
    // the open.
    setsid();
    const int fd = open(tty.c_str(), O_RDWR);  // becomes the controlling terminal
    if (fd < 0) _exit(126);
    // Opened before the chdir, so a relative stderr_path is resolved in the caller's directory,
    // not in `dir`.
    const int efd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 0);
    dup2(fd, 1);
    if (efd >= 0) dup2(efd, 2);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    execvp(args[0], args.data());
    _exit(127);
  }
  pid_ = pid;
  pidfd_ = PidFd(pid);
}

TtyCommand::~TtyCommand() {
  // Kill waits through pidfd_, so the descriptor is closed only afterwards.
  Kill();
  if (pidfd_ >= 0) close(pidfd_);
}

int TtyCommand::Wait(int timeout_ms) {
  if (pid_ <= 0) return status_;
  const int status = WaitPid(pid_, pidfd_, timeout_ms);
  if (status >= 0) {
    status_ = status;
    // Marks the child as reaped: later calls give the stored status, and Kill cannot signal a
    // process that has since got the same number.
    pid_ = -1;
  }
  return status;
}

void TtyCommand::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  Wait(-1);
}

}  // namespace testsupport
