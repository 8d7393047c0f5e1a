// Running the real program for end-to-end tests: a socat pty pair whose one
// end is COM1 and whose other end the test holds as the peer, and a tmux
// session (its own server socket, a real terminal of 100 x 30) in which
// quolan runs through a wrapper that records its exit code and the
// terminal's settings before and after. Every wait polls with a deadline.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tmux_session.h"

namespace app_test {

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs a program with arguments; gives its standard output. Its exit status
// goes to *status when asked.
inline std::string Run(const std::vector<std::string>& argv, int* status = nullptr) {
  return testsupport::RunProgram(argv, status);
}

// Polls `done` every 10 ms until it gives true or `seconds` passed.
inline bool WaitFor(const std::function<bool()>& done, double seconds = 10.0) {
  return testsupport::PollUntil(done, std::chrono::milliseconds(static_cast<int>(seconds * 1000)),
                                std::chrono::milliseconds(10));
}

// True when every one of `programs` is found on PATH.
inline bool HaveCommands(const std::vector<std::string>& programs) {
  std::string script;
  for (const std::string& p : programs) script += (script.empty() ? "command -v " : " && command -v ") + p;
  int st = 0;
  Run({"sh", "-c", script}, &st);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// `n` bytes of every value, the same for the same seed.
inline std::string Data(std::size_t n, unsigned seed) {
  std::string data(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    data[i] = static_cast<char>(seed >> 16);
  }
  return data;
}

// `data` without the ^Z padding that XMODEM adds to its last block.
inline std::string WithoutPadding(std::string data) {
  while (!data.empty() && data.back() == 0x1A) data.pop_back();
  return data;
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A socat pty pair: `device` is the end quolan opens, the test holds `peer`.
class PtyPair {
 public:
  explicit PtyPair(const fs::path& dir) : device_(dir / "com1"), peer_path_(dir / "peer") {
    pid_ = fork();
    if (pid_ == 0) {
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, STDIN_FILENO);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      const std::string a = "pty,raw,echo=0,link=" + peer_path_.string();
      const std::string b = "pty,raw,echo=0,link=" + device_.string();
      execlp("socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    WaitFor([this] { return fs::exists(device_) && fs::exists(peer_path_); });
    fd_ = open(peer_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0) {
      termios t{};
      tcgetattr(fd_, &t);
      cfmakeraw(&t);
      tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~PtyPair() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return fd_ >= 0; }
  const fs::path& device() const { return device_; }

  void Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
      else WaitWritable();
    }
  }
  // Everything that arrives until `want` bytes came or `seconds` passed.
  std::string Read(std::size_t want, double seconds) {
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (got.size() < want) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buf[256];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  void WaitWritable() {
    pollfd p{fd_, POLLOUT, 0};
    poll(&p, 1, 100);
  }
  fs::path device_;
  fs::path peer_path_;
  pid_t pid_ = -1;
  int fd_ = -1;
};

// The program under test: QUOLAN_BINARY_DIR/app/quolan when that is set,
// else app/quolan in the build tree this test program belongs to.
inline std::string QuolanProgram() {
  if (const char* bin = std::getenv("QUOLAN_BINARY_DIR")) return std::string(bin) + "/app/quolan";
  return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "quolan").string();
}

// quolan in a tmux session of its own. The wrapper records the terminal's
// settings before and after, and quolan's exit code, in `dir`.
class QuolanInTmux {
 public:
  // With stderr_to_file false, quolan's standard error is the terminal. The
  // terminal is `columns` x `rows`, and `args` follow the program's name.
  QuolanInTmux(const fs::path& dir, const fs::path& workdir, const std::string& env, bool stderr_to_file = true,
               int columns = 100, int rows = 30, const std::string& args = "")
      : dir_(dir), tmux_("quolan_e2e_" + std::to_string(getpid()) + "_" + std::to_string(++counter_), "/dev/null", "0") {
    const std::string quolan = QuolanProgram();
    const std::string redirect = stderr_to_file ? " 2> '" + (dir / "stderr").string() + "'" : "";
    const std::string script = "cd '" + workdir.string() + "' && stty -g > '" + (dir / "stty.before").string() +
                               "'; env " + env + " '" + quolan + "' " + args + redirect + "; echo $? > '" + (dir / "exit.code").string() + "'; stty -g > '" +
                               (dir / "stty.part").string() + "'; mv '" + (dir / "stty.part").string() + "' '" +
                               (dir / "stty.after").string() + "'; exec cat";
    // A UTF-8 locale of its own, so that the glyphs the tests look for (the
    // browser's arrow) are drawn as Unicode whatever the test's locale is.
    tmux_.NewSession(columns, rows,
                     {"env", "TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=", "LC_CTYPE=", "sh", "-c", script});
    // The window keeps the size it is given: there is no client to follow.
    tmux_.Tmux({"set-option", "-g", "window-size", "manual"});
  }
  // resize-window to `columns` x `rows`.
  void Resize(int columns, int rows) const {
    tmux_.Tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }
  QuolanInTmux(const QuolanInTmux&) = delete;
  QuolanInTmux& operator=(const QuolanInTmux&) = delete;

  // The pane's rows, from 1.
  std::vector<std::string> Screen() const {
    std::vector<std::string> rows{""};
    std::stringstream s(tmux_.Capture());
    std::string line;
    while (std::getline(s, line)) rows.push_back(line);
    return rows;
  }
  // Row `row`, padded with blanks to 80 columns.
  std::string Row(int row) const {
    const std::vector<std::string> rows = Screen();
    std::string text = row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)] : "";
    if (text.size() < 80) text.resize(80, ' ');
    return text;
  }
  bool ScreenHas(const std::string& text) const {
    for (const std::string& r : Screen()) {
      if (r.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void Keys(const std::vector<std::string>& keys) const { tmux_.SendKeys(keys); }
  void Literal(const std::string& text) const { tmux_.SendLiteral(text); }
  std::string Format(const std::string& format) const { return tmux_.Display(format); }
  // Leaves the About screen (and any window that waits the same way).
  bool PassWaitingWindows() const {
    for (int i = 0; i < 4 && ScreenHas("Press any key or wait for timeout"); ++i) {
      const std::vector<std::string> before = Screen();
      Keys({"Space"});
      WaitFor([&] { return Screen() != before; }, 5.0);
    }
    return !ScreenHas("Press any key or wait for timeout");
  }
  // The pid of quolan: the child of the pane's shell (0 when none).
  pid_t QuolanPid() const {
    const std::string shell = Format("#{pane_pid}");
    std::string children = ReadFile("/proc/" + shell + "/task/" + shell + "/children");
    return children.empty() ? 0 : static_cast<pid_t>(std::atoi(children.c_str()));
  }
  // The wrapper has recorded everything (stty.after is renamed into place
  // once written, after the exit code).
  bool Exited() const { return fs::exists(dir_ / "stty.after"); }
  std::string ExitCode() const {
    std::string code = ReadFile(dir_ / "exit.code");
    while (!code.empty() && code.back() == '\n') code.pop_back();
    return code;
  }
  std::string Stderr() const { return ReadFile(dir_ / "stderr"); }
  // The terminal's settings as they were before, and the normal screen back;
  // what differs goes to *why.
  bool TerminalPutBack(std::string* why = nullptr) const {
    const std::string before = ReadFile(dir_ / "stty.before");
    const std::string after = ReadFile(dir_ / "stty.after");
    const std::string alternate = Format("#{alternate_on}");
    if (why != nullptr) *why = "stty before " + before + " after " + after + " alternate screen " + alternate;
    return before == after && alternate == "0";
  }

 private:
  fs::path dir_;
  testsupport::TmuxSession tmux_;
  static inline int counter_ = 0;
};

}  // namespace e2e
}  // namespace app_test
