// A tmux server of a test's own, and the small process helpers it runs on.
#include "tests/support/tmux_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <utility>

namespace testsupport {

// Forks with standard output on a pipe, reads that to its end, then reaps the child.
std::string RunProgram(const std::vector<std::string>& argv, int* status) {
  if (argv.empty()) return "";
  int out[2];
  if (pipe(out) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent must drop its write end, or the read loop would never see end of file.
  close(out[1]);
  std::string text;
  if (pid < 0) {
    close(out[0]);
    return text;
  }
  // Output is drained before waitpid: a child that writes more than the pipe holds would otherwise
  // block while the parent waited for it.
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  // This is the raw wait status, so callers need WIFEXITED and WEXITSTATUS to get the exit code.
  if (status != nullptr) *status = st;
  return text;
}

// When tmux is not installed the child exits with 127, so this gives false.
bool HaveTmux() {
  int st = 0;
  RunProgram({"tmux", "-V"}, &st);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit, std::chrono::milliseconds every) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The condition is tested before the clock, so even a zero limit gets one call. With a limit
    // of 50 ms, steps of 20 ms and a quick condition, the calls fall at about 0, 20, 40 and 60 ms.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(every);
  }
}

TmuxSession::TmuxSession(std::string socket, std::string config, std::string target)
    : socket_(std::move(socket)), config_(std::move(config)), target_(std::move(target)) {}

TmuxSession::~TmuxSession() { KillServer(); }

void TmuxSession::KillServer() {
  if (!started_) return;
  started_ = false;
  Tmux({"kill-server"});
}

bool TmuxSession::NewSession(int columns, int rows, const std::vector<std::string>& rest) {
  // Set before the command runs and kept if it fails, so the destructor still kills a server that
  // came up without accepting the session.
  started_ = true;
  std::vector<std::string> args{"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows)};
  args.insert(args.end(), rest.begin(), rest.end());
  int st = 0;
  Tmux(args, &st);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

std::string TmuxSession::Tmux(const std::vector<std::string>& args, int* status) const {
  // Socket and config go with every command, so that each reaches this test's server and not the
  // user's own; with /dev/null the user's settings stay out.
  std::vector<std::string> argv{"tmux", socket_.find('/') != std::string::npos ? "-S" : "-L", socket_, "-f",
                                config_};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, status);
}

std::vector<std::string> TmuxSession::Targeted(std::vector<std::string> args) const {
  // The target goes right after the command name, before its flags and operands: capture-pane -p
  // with target %1 becomes capture-pane -t %1 -p. `args` must therefore hold at least the command
  // name.
  if (!target_.empty()) args.insert(args.begin() + 1, {"-t", target_});
  return args;
}

std::string TmuxSession::Capture(bool escapes) const {
  if (escapes) return Tmux(Targeted({"capture-pane", "-p", "-e"}));
  return Tmux(Targeted({"capture-pane", "-p"}));
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) const {
  std::vector<std::string> args{"send-keys"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(Targeted(args));
}

void TmuxSession::SendLiteral(const std::string& text) const { Tmux(Targeted({"send-keys", "-l", text})); }

std::string TmuxSession::Display(const std::string& format) const {
  std::string out = Tmux(Targeted({"display-message", "-p", format}));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool TmuxSession::WaitForPane(const std::function<bool(const std::string&)>& ready, std::chrono::milliseconds limit,
                              std::string* last) const {
  // Kept outside the lambda so that the very text `ready` last judged is handed to *last, also
  // after a timeout, when it shows what the pane held instead.
  std::string text;
  const bool ok = PollUntil([&] {
    text = Capture();
    return ready(text);
  }, limit);
  if (last != nullptr) *last = text;
  return ok;
}

bool TmuxSession::WaitForText(const std::string& text, std::chrono::milliseconds limit, std::string* last) const {
  return WaitForPane([&](const std::string& pane) { return pane.find(text) != std::string::npos; }, limit, last);
}

}  // namespace testsupport
