// A real terminal for tests: a tmux server on a socket of its own, with one
// session whose pane runs the program under test at a given size. The test
// reads the pane (capture-pane), types into it (send-keys), asks tmux about
// it (display-message) and waits, up to a deadline, for the pane to show a
// text. The server is killed when the holder goes, so nothing is left
// behind.
//
// Also here: running a program without a shell for its output, and polling
// a condition with a deadline, which every test on real processes needs.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Runs `argv` (no shell, found on PATH) with its standard input and error on
// /dev/null; gives its standard output once it has ended. Its wait status
// goes to *status when asked (127 as exit code when it could not be run).
std::string RunProgram(const std::vector<std::string>& argv, int* status = nullptr);

// True when `tmux -V` runs and succeeds.
bool HaveTmux();

// Calls `done` until it gives true or `limit` has passed, sleeping `every`
// between calls; gives the last answer (it is called once more at the
// deadline, so a condition met just then still counts).
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds every = std::chrono::milliseconds(20));

class TmuxSession {
 public:
  // A server addressed by `socket`: a path when it holds a '/' (tmux -S),
  // else a name under tmux's own directory (tmux -L). `config` is the file
  // the server reads as it starts ("/dev/null": none). `target` is the pane
  // the pane operations address ("": the current one). Starts nothing yet.
  explicit TmuxSession(std::string socket, std::string config = "/dev/null", std::string target = "");
  // Kills the server (if it was ever started).
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // `new-session -d -x columns -y rows` followed by `rest` (options such as
  // -s name or -e VAR=value, then the command). True when tmux accepted it.
  bool NewSession(int columns, int rows, const std::vector<std::string>& rest);

  // Any tmux command on this server; gives its standard output, and its
  // wait status in *status when asked.
  std::string Tmux(const std::vector<std::string>& args, int* status = nullptr) const;

  // The pane's text, rows ending in '\n'; with `escapes`, with its colours
  // and attributes as escape sequences.
  std::string Capture(bool escapes = false) const;
  // send-keys of `keys` (key names, or flags such as -l or -H first).
  void SendKeys(const std::vector<std::string>& keys) const;
  // send-keys -l: `text` typed as it stands.
  void SendLiteral(const std::string& text) const;
  // display-message -p of `format`, without its trailing newlines.
  std::string Display(const std::string& format) const;

  // Captures the pane until `ready` holds for its text or `limit` passed;
  // the last capture goes to *last when asked.
  bool WaitForPane(const std::function<bool(const std::string&)>& ready, std::chrono::milliseconds limit,
                   std::string* last = nullptr) const;
  // WaitForPane for a pane that contains `text`.
  bool WaitForText(const std::string& text, std::chrono::milliseconds limit, std::string* last = nullptr) const;

  // kill-server now; the destructor then does nothing.
  void KillServer();

  const std::string& socket() const { return socket_; }

 private:
  std::vector<std::string> Targeted(std::vector<std::string> args) const;

  std::string socket_;
  std::string config_;
  std::string target_;
  bool started_ = false;
};

}  // namespace testsupport
