// The device and the disk under a session, case by case: a given quolan
// program (this tree's, or an older build, to compare) run as a user runs
// it, full screen on a terminal of its own, in server mode on one end of a
// socat pty link; the peer (lrzsz, or this program playing a sender) on the
// other end. For each case the table says what Quolan showed (its message
// windows and last status line), what the peer reported (lrzsz's exit status
// and last line), what was on disk afterwards and how long it took.
//
//   bench_device_cases QUOLAN [CASE...]
//
// Cases: second-root, second-user (a second instance on the same device,
// as root and as the user nobody), hard-link (DIR.LST a hard link to a
// file outside), empty-put (sx -k of an empty file onto an existing one),
// control-name ("X R q<BS>w"), leftover (a receive killed by SIGKILL, then
// a restart, a listing and "Y1 T *"), tail (block 0 says 100 bytes, 3000
// blocks follow), dir-error, space-error (their file names taken by a
// symbolic link), signal (SIGTERM part-way through a send to rx). Needs
// socat, lrzsz, setpriv; run as root for second-user.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/quolan_session.h"
#include "xymodem/packet.h"
#include "xymodem/wire.h"

namespace {

namespace fs = std::filesystem;
using bench::QuolanSession;
using peer::NowUs;

std::string quolan;  // the program under test

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void Put(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }
std::string Random(std::size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g());
  return s;
}
double Seconds(int64_t since_us) { return static_cast<double>(NowUs() - since_us) * 1e-6; }

// What Quolan showed: every new text of a message window's row (17) and of
// the status line's message half, in order.
class Seen {
 public:
  void Look(const bench::TerminalScreen& s) {
    Note(Trim(s.Row(17).substr(1, 78)));
    Note(s.Status());
  }
  std::string Text() const {
    std::string all;
    for (const std::string& t : texts_) all += (all.empty() ? "" : " | ") + t;
    return all;
  }
  bool Has(const std::string& text) const {
    for (const std::string& t : texts_) {
      if (t.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static std::string Trim(std::string s) {
    for (char& c : s) {
      if (c == '?') c = ' ';  // frame characters read back as '?'
    }
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
  }
  void Note(const std::string& t) {
    if (t.empty() || t.rfind("Packet ", 0) == 0 || t.find("ESC for menu") != std::string::npos) return;
    for (const std::string& old : texts_) {
      if (old == t) return;
    }
    texts_.push_back(t);
  }
  std::vector<std::string> texts_;
};

// A socat pty link in `dir`: Quolan's end `com1`, the peer's end held here.
class Link {
 public:
  explicit Link(const fs::path& dir) : com1((dir / "com1").string()), far((dir / "far").string()) {
    socat_ = std::make_unique<bench::Program>("exec socat pty,raw,echo=0,link=" + peer::Quote(com1) +
                                              " pty,raw,echo=0,link=" + peer::Quote(far));
    for (int i = 0; i < 500 && !(fs::exists(com1) && fs::exists(far)); ++i) poll(nullptr, 0, 10);
    fd = open(far.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  ~Link() {
    if (fd >= 0) close(fd);
  }
  void Write(const std::string& bytes) const {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
      }
    }
  }
  std::string com1, far;
  int fd = -1;

 private:
  std::unique_ptr<bench::Program> socat_;
};

// Pumps the sessions (and `seen`) for `ms`, or until `until` holds.
bool Pump(const std::vector<QuolanSession*>& sessions, Seen* seen, double ms, const std::function<bool()>& until) {
  return bench::Pump(sessions, {}, ms, [&] {
    if (seen != nullptr && !sessions.empty()) seen->Look(sessions.front()->screen());
    return until();
  });
}

// The bytes the peer's end gets within `ms` (or until `until` holds of
// them), the sessions drained meanwhile.
std::string ReadLine(const Link& link, const std::vector<QuolanSession*>& sessions, Seen* seen, double ms,
                     const std::function<bool(const std::string&)>& until = nullptr) {
  std::string got;
  const int64_t deadline = NowUs() + static_cast<int64_t>(ms * 1000);
  std::vector<pollfd> fds;
  for (;;) {
    char buf[4096];
    for (ssize_t n; (n = read(link.fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    for (QuolanSession* s : sessions) {
      if (s->running()) s->Drain();
    }
    if (seen != nullptr && !sessions.empty()) seen->Look(sessions.front()->screen());
    if (until && until(got)) return got;
    const int64_t left = deadline - NowUs();
    if (left <= 0) return got;
    fds.assign(1, pollfd{link.fd, POLLIN, 0});
    for (QuolanSession* s : sessions) {
      if (s->running()) fds.push_back({s->fd(), POLLIN, 0});
    }
    poll(fds.data(), fds.size(), static_cast<int>((left + 999) / 1000));
  }
}

// True when the server answers "H E" with EOT (then "H O").
bool Answers(const Link& link, const std::vector<QuolanSession*>& sessions) {
  ReadLine(link, sessions, nullptr, 100);
  link.Write("H E\r");
  const bool eot = ReadLine(link, sessions, nullptr, 3000, [](const std::string& g) {
    return g.find('\x04') != std::string::npos;
  }).find('\x04') != std::string::npos;
  link.Write("H O\r");
  ReadLine(link, sessions, nullptr, 300);
  return eot;
}

// Starts quolan in `dir` on `link` and waits until it serves.
std::unique_ptr<QuolanSession> StartQuolan(const fs::path& dir, const Link& link, const std::string& binary = quolan) {
  auto s = std::make_unique<QuolanSession>(binary, dir.string(), link.com1);
  if (!bench::UpAndRunning(*s)) throw std::runtime_error("quolan did not come up");
  for (int i = 0; i < 3 && !Answers(link, {s.get()}); ++i) {
  }
  return s;
}

struct PeerRun {
  int status = -1;  // exit status; 128 + signal; -1 when it had to be killed
  double seconds = 0;
  int64_t ended_us = 0;  // NowUs when it ended
  std::string last;  // its last line on standard error
};

// Writes `command_line`, then runs `peer` (sh -c, in `dir`) with its
// standard input and output relayed to the line; `during` is called as it
// runs (it may signal Quolan) and ends the peer when it gives true.
PeerRun RunPeer(const Link& link, QuolanSession& q, Seen& seen, const std::string& command_line,
                const std::string& peer, const fs::path& dir, double limit_s,
                const std::function<bool()>& during = nullptr) {
  PeerRun r;
  const int64_t start = NowUs();
  if (!command_line.empty()) {
    link.Write(command_line + "\r");
    ReadLine(link, {&q}, &seen, 200);
  }
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return r;
  const std::string log = (dir / "peer.log").string();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl("/bin/sh", "sh", "-c", peer.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  signal(SIGPIPE, SIG_IGN);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  int status = 0;
  bool ended = false;
  while (!ended) {
    if (Seconds(start) > limit_s || (during && during())) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    pollfd p[3] = {{out[0], POLLIN, 0}, {link.fd, POLLIN, 0}, {q.running() ? q.fd() : -1, POLLIN, 0}};
    poll(p, 3, 20);
    char buf[4096];
    if (p[0].revents != 0) {
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n > 0) link.Write(std::string(buf, static_cast<std::size_t>(n)));
    }
    for (ssize_t n; (n = read(link.fd, buf, sizeof buf)) > 0;) {
      [[maybe_unused]] ssize_t w = write(in[1], buf, static_cast<std::size_t>(n));
    }
    if (q.running()) q.Drain();
    seen.Look(q.screen());
    if (waitpid(pid, &status, WNOHANG) == pid) ended = true;
  }
  close(in[1]);
  close(out[0]);
  r.ended_us = NowUs();
  r.seconds = Seconds(start);
  r.status = status < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::string text = Slurp(log);
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  std::size_t end = text.find_last_not_of("\n ");
  if (end != std::string::npos) {
    const std::size_t begin = text.rfind('\n', end);
    r.last = text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1) + 1);
  }
  // What Quolan still shows once the peer has gone.
  Pump({&q}, &seen, 2500, [] { return false; });
  return r;
}

std::string PeerText(const PeerRun& r) {
  return "exit " + std::to_string(r.status) + (r.last.empty() ? "" : ", \"" + r.last + "\"");
}

struct Row {
  std::string name, quolan, peer, disk;
  double seconds = 0;
};

struct Case {
  const char* name;
  std::function<Row(const fs::path& root)> run;
};

fs::path Dir(const fs::path& root, const char* name) {
  fs::create_directories(root / name);
  return root / name;
}

Row SecondInstance(const fs::path& root, bool as_user) {
  const fs::path work = Dir(root, "work"), second = Dir(root, "second");
  fs::permissions(root, fs::perms::all);
  fs::permissions(second, fs::perms::all);
  Link link(root);
  chmod(fs::canonical(link.com1).c_str(), 0666);
  auto first = StartQuolan(work, link);
  std::string binary = quolan;
  if (as_user) {
    binary = (root / "as-nobody").string();
    Put(binary, "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups " + peer::Quote(quolan) + "\n");
    chmod(binary.c_str(), 0755);
  }
  const int64_t start = NowUs();
  QuolanSession other(binary, second.string(), link.com1);
  Seen seen;
  double shown = -1;
  Pump({&other, first.get()}, nullptr, 20000, [&] { return other.screen().Shows("Press any key"); });
  other.Type(" ");
  Pump({&other, first.get()}, nullptr, 4000, [&] {
    if (shown < 0 && other.screen().Shows("cannot open")) shown = Seconds(start);
    return false;
  });
  // The report window's lines, from the device's line to the blank one.
  std::string report;
  bool in_report = false;
  for (int r = 1; r <= 24; ++r) {
    std::string row = other.screen().Row(r);
    for (char& c : row) {
      if (c == '?') c = ' ';
    }
    const std::size_t a = row.find_first_not_of(' ');
    if (row.find("cannot open") != std::string::npos) in_report = true;
    if (!in_report) continue;
    if (a == std::string::npos) break;
    report += (report.empty() ? "" : " ") + row.substr(a, row.find_last_not_of(' ') - a + 1);
  }
  other.Type(" ");
  Pump({&other, first.get()}, nullptr, 1000, [] { return false; });
  const std::string status = other.screen().Status();
  // Bytes meant for the first: a listing asked for three times, and the
  // directory it lists says who answered.
  const fs::path peer = Dir(root, "peer");
  int by_first = 0, by_second = 0, none = 0;
  Seen ignored;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "L" + std::to_string(i);
    RunPeer(link, *first, ignored, "X D L", "exec rx -c " + name, peer, 40);
    other.Drain();
    const std::string listing = Slurp(peer / name);
    by_first += listing.find(" Directory of  " + fs::canonical(work).string() + "\n") != std::string::npos;
    by_second += listing.find(" Directory of  " + fs::canonical(second).string() + "\n") != std::string::npos;
    none += listing.empty();
  }
  std::string echoed;  // what the second shows in its work area
  for (int r = 1; r <= 24; ++r) {
    const std::string row = other.screen().Row(r);
    if (row.find_first_not_of(' ') != std::string::npos && row.find("COM1") == std::string::npos) {
      echoed = row.substr(0, row.find_last_not_of(' ') + 1);
      break;
    }
  }
  other.Stop();
  Row row;
  row.quolan = "second: " + (report.empty() ? "(no report)" : report) + " | status: " + status +
               (report.empty() && !echoed.empty() ? " | its screen: " + echoed : "");
  row.peer = "3 listings asked for: " + std::to_string(by_first) + " from the first, " + std::to_string(by_second) +
             " from the second, " + std::to_string(none) + " none";
  row.disk = "-";
  row.seconds = shown;
  return row;
}

// One command line and one peer run against a fresh server in root/work
// (what it needs is put there, and in root/peer, first); `disk` says what
// was left.
Row OneExchange(const fs::path& root, const std::string& command, const std::string& peer_command,
                const std::function<std::string(const fs::path& work, const fs::path& peer)>& disk) {
  const fs::path work = Dir(root, "work"), peer = Dir(root, "peer");
  Link link(root);
  auto q = StartQuolan(work, link);
  Seen seen;
  const PeerRun r = RunPeer(link, *q, seen, command, peer_command, peer, 150);
  Row row;
  row.quolan = seen.Text();
  row.peer = PeerText(r);
  row.disk = disk(work, peer);
  row.seconds = r.seconds;
  return row;
}

Row HardLink(const fs::path& root) {
  Put(root / "victim", "outside data\n");
  fs::create_hard_link(root / "victim", Dir(root, "work") / "DIR.LST");
  return OneExchange(root, "X D L", "exec rx -c LISTING", [&](const fs::path&, const fs::path&) {
    const std::string victim = Slurp(root / "victim");
    return std::string("victim outside ") +
           (victim == "outside data\n" ? "unchanged" : "OVERWRITTEN (" + std::to_string(victim.size()) +
                                                          " bytes, the listing)");
  });
}

Row EmptyPut(const fs::path& root) {
  const std::string old = "the copy that was here first\n";
  Put(Dir(root, "work") / "e.dat", old);
  Put(Dir(root, "peer") / "e.dat", "");
  return OneExchange(root, "X1C R e.dat", "exec sx -k e.dat", [&](const fs::path& work, const fs::path&) {
    return "e.dat " + std::string(Slurp(work / "e.dat") == old ? "kept" : "CHANGED");
  });
}

Row ControlName(const fs::path& root) {
  Put(Dir(root, "peer") / "data", "payload\n");
  return OneExchange(root, "XC R q\bw", "exec sx data", [](const fs::path& work, const fs::path&) {
    std::string names;
    for (const auto& e : fs::directory_iterator(work)) {
      std::string n = e.path().filename().string();
      for (char& c : n) {
        if (c == '\b') c = '~';
      }
      names += (names.empty() ? "" : ", ") + n;
    }
    return "in work: " + (names.empty() ? std::string("nothing") : names + " (~ a backspace)");
  });
}

Row Leftover(const fs::path& root) {
  const fs::path work = Dir(root, "work"), peer = Dir(root, "peer"), back = Dir(root, "back");
  Put(peer / "big.bin", Random(4 << 20, 6));
  Put(work / "a.txt", "a file of the user's\n");
  Link link(root);
  auto q = StartQuolan(work, link);
  Seen seen;
  RunPeer(link, *q, seen, "Y1 R", "exec sb -k big.bin", peer, 60, [&] {
    for (const auto& e : fs::directory_iterator(work)) {
      std::error_code ec;
      if (e.path().filename().string().rfind(".QLN", 0) == 0 && fs::file_size(e.path(), ec) > 200000 && !ec) {
        kill(q->pid(), SIGKILL);
        return true;  // the peer goes too
      }
    }
    return false;
  });
  q->Stop();
  std::string temps;
  for (const auto& e : fs::directory_iterator(work)) {
    if (e.path().filename().string().rfind(".QLN", 0) == 0) temps += e.path().filename().string() + " ";
  }
  // A restart in the same directory, then a listing and "Y1 T *".
  const int64_t start = NowUs();
  auto again = StartQuolan(work, link);
  std::string left;
  for (const auto& e : fs::directory_iterator(work)) {
    if (e.path().filename().string().rfind(".QLN", 0) == 0) left += e.path().filename().string() + " ";
  }
  Seen seen2;
  RunPeer(link, *again, seen2, "X D L", "exec rx -c LISTING", back, 60);
  const bool listed = Slurp(back / "LISTING").find("QLN") != std::string::npos;
  const PeerRun sent = RunPeer(link, *again, seen2, "Y1 T *", "exec rb", back, 60);
  std::string got;
  for (const auto& e : fs::directory_iterator(back)) {
    const std::string n = e.path().filename().string();
    if (n != "LISTING" && n != "peer.log") got += n + " ";
  }
  Row row;
  row.quolan = "after SIGKILL: " + (temps.empty() ? std::string("no temporary ") : temps) +
               "| after restart: " + (left.empty() ? "no temporary" : left);
  row.peer = std::string("listing ") + (listed ? "SHOWS the temporary" : "without it") + "; Y1 T * sent: " +
             (got.empty() ? "nothing " : got) + "(" + PeerText(sent) + ")";
  row.disk = left.empty() ? "temporary removed at start" : "temporary still there";
  row.seconds = Seconds(start);
  return row;
}

// This program plays the YMODEM sender: block 0 says 100 bytes, and up to
// 3000 blocks of 1 kB follow, each sent once it is acknowledged.
Row Tail(const fs::path& root) {
  const fs::path work = Dir(root, "work");
  Link link(root);
  auto q = StartQuolan(work, link);
  Seen seen;
  link.Write("Y1 R\r");
  auto request = [&](double ms) {
    return ReadLine(link, {q.get()}, &seen, ms, [](const std::string& g) {
      return g.find('C') != std::string::npos || g.find('\x18') != std::string::npos;
    });
  };
  request(10000);
  uint8_t data[xymodem::kLongBlock] = {};
  uint8_t frame[xymodem::kMaxBlockBytes];
  std::memcpy(data, "tail.bin\0" "100", 13);
  int n = xymodem::FrameBlock(0, xymodem::kShortBlock, data, true, frame);
  link.Write(std::string(reinterpret_cast<char*>(frame), static_cast<std::size_t>(n)));
  request(5000);
  const int64_t start = NowUs();  // from the first data block
  int acked = 0;
  std::string answers;  // every answer so far
  for (uint32_t b = 1; b <= 3000 && answers.find("\x18\x18") == std::string::npos; ++b) {
    std::memset(data, static_cast<int>('a' + b % 26), sizeof data);
    n = xymodem::FrameBlock(b, xymodem::kLongBlock, data, true, frame);
    link.Write(std::string(reinterpret_cast<char*>(frame), static_cast<std::size_t>(n)));
    const std::string answer = ReadLine(link, {q.get()}, &seen, 5000, [](const std::string& g) { return !g.empty(); });
    answers += answer;
    if (answer.empty() || answer[0] != xymodem::kAck) break;
    ++acked;
  }
  if (answers.find("\x18\x18") == std::string::npos) {
    answers += ReadLine(link, {q.get()}, &seen, 3000, [](const std::string& g) {
      return g.find("\x18\x18") != std::string::npos;
    });
  }
  const double seconds = Seconds(start);
  const bool cancelled = answers.find("\x18\x18") != std::string::npos;
  link.Write("\x04");
  Pump({q.get()}, &seen, 3000, [] { return false; });
  Row row;
  row.quolan = seen.Text();
  row.peer = std::to_string(acked) + " blocks past the size acknowledged" + (cancelled ? ", then CAN CAN" : "");
  std::error_code ec;
  row.disk = "tail.bin: " + (fs::exists(work / "tail.bin") ? std::to_string(fs::file_size(work / "tail.bin", ec)) +
                                                               " bytes" : std::string("none"));
  row.seconds = seconds;
  return row;
}

Row ReplyError(const fs::path& root, bool listing) {
  fs::create_symlink(root / "elsewhere", Dir(root, "work") / (listing ? "DIR.LST" : "FREE.SPC"));
  return OneExchange(root, listing ? "X D L" : "X S", "exec rx -c REPLY", [&](const fs::path&, const fs::path&) {
    return std::string(fs::exists(root / "elsewhere") ? "written through the link" : "nothing written");
  });
}

Row SignalMidTransfer(const fs::path& root) {
  const fs::path work = Dir(root, "work"), peer = Dir(root, "peer");
  Put(work / "big.bin", Random(8 << 20, 7));
  Link link(root);
  auto q = StartQuolan(work, link);
  Seen seen;
  int64_t signalled = 0;
  const PeerRun r = RunPeer(link, *q, seen, "X1C T big.bin", "exec rx -c big.bin", peer, 150, [&] {
    std::error_code ec;
    if (signalled == 0 && fs::file_size(peer / "big.bin", ec) > 300000 && !ec) {
      kill(q->pid(), SIGTERM);
      signalled = NowUs();
    }
    return false;
  });
  Row row;
  row.quolan = "ended by SIGTERM";
  row.peer = PeerText(r);
  row.disk = fs::exists(peer / "big.bin") ? "rx left big.bin" : "rx removed its part";
  row.seconds = signalled == 0 ? -1 : static_cast<double>(r.ended_us - signalled) * 1e-6;  // from the signal
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s QUOLAN [CASE...]\n", argv[0]);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  quolan = fs::absolute(argv[1]).string();
  const std::vector<Case> cases = {
      {"second-root", [](const fs::path& r) { return SecondInstance(r, false); }},
      {"second-user", [](const fs::path& r) { return SecondInstance(r, true); }},
      {"hard-link", HardLink},
      {"empty-put", EmptyPut},
      {"control-name", ControlName},
      {"leftover", Leftover},
      {"tail", Tail},
      {"dir-error", [](const fs::path& r) { return ReplyError(r, true); }},
      {"space-error", [](const fs::path& r) { return ReplyError(r, false); }},
      {"signal", SignalMidTransfer},
  };
  std::vector<std::string> wanted(argv + 2, argv + argc);
  std::printf("%s\n", quolan.c_str());
  for (const Case& c : cases) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), c.name) == wanted.end()) continue;
    char tmpl[] = "/tmp/quolan-cases-XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    Row row;
    try {
      row = c.run(root);
    } catch (const std::exception& e) {
      row.quolan = std::string("not run: ") + e.what();
    }
    std::printf("\n[%s] %.3f s\n  Quolan: %s\n  peer:   %s\n  disk:   %s\n", c.name, row.seconds, row.quolan.c_str(),
                row.peer.c_str(), row.disk.c_str());
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  return 0;
}
