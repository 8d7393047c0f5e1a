// One transfer between Quolan's engine and lrzsz, or lrzsz and itself,
// through the line relay, each in a child process of its own (so that many
// run at once, and each can have its own file-size limit, signals and file
// system), and a pool that runs a list of them some at a time: for the
// noise and fault benchmarks.
//
// A run has a directory with send/ (the payload big.bin), recv/ (where it
// goes, with a file of that name there first when asked) and the pty. What
// the receiving side reported is its own word: Quolan's TransferOk, lrzsz's
// exit status 0. The time of a run is from the start of the peers until
// both ends are done: the engine has returned, and the last byte of the
// transfer (the final ACK) was delivered.
//
// Every wait is bounded; a child that overstays is killed with its relay.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "bench/peer_process.h"
#include "bench/recording_clock.h"
#include "bench/steered_clock.h"
#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/dos/signals.h"
#include "platform/dos/temporary_file.h"
#include "platform/pc/pc.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "server/batch_transfer.h"
#include "ui/toolkit/keys.h"

namespace runs {

namespace fs = std::filesystem;

enum class Direction { kQuolanSends, kQuolanReceives, kLrzszAlone };

// One run: who sends, by which protocol, what, and the fault it meets.
struct Plan {
  Direction direction = Direction::kQuolanReceives;
  std::string code;            // Quolan's protocol code: "X1C", "Y1", ...
  std::string lrzsz_sender;    // "sx -k": the file name is added
  std::string lrzsz_receiver;  // "rx -c" (the name is added unless batch) or "rb"
  bool batch = false;          // YMODEM: the name travels in block 0
  std::vector<std::string> relay;  // relay options: pacing, faults, noise
  std::size_t size = 1 << 20;
  std::string existing;        // a file of that name in recv/ first; "" none
  bool dead_line_fault = false;  // the relay's "fault" leaves a dead line: waits pass at once
  // Faults that only the receiving program meets (Quolan receiving):
  long esc_after = -1;         // Esc once the temporary holds more bytes than this
  long sigterm_after = -1;     // SIGTERM to the child likewise
  long fsize_limit = -1;       // RLIMIT_FSIZE in bytes
  long small_fs_kb = -1;       // recv/ is a tmpfs of this size (user and mount namespace)
};

struct Result {
  bool ran = false;                // the run could be made (namespaces, ...)
  bool reported_complete = false;  // the receiving side said it was complete
  bool identical = false;          // the file is the one sent (XMODEM padding aside)
  bool existing_changed = false;   // after a failure: the file that stood there differs
  bool partial_left = false;       // anything but that file left in recv/
  double seconds = 0;
  std::string messages;            // Quolan's message windows and last status line
};

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WritePayload(const fs::path& p, std::size_t size) {
  std::mt19937_64 gen(size);
  std::vector<uint64_t> words(size / 8 + 1);
  for (auto& w : words) w = gen();
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
}

// `got` is `want`, or `want` followed by XMODEM padding within its last block.
inline bool SameUpToPadding(const std::string& got, const std::string& want) {
  if (got.size() < want.size() || got.compare(0, want.size(), want) != 0) return false;
  const std::size_t pad = got.size() - want.size();
  if (pad > 1024 || (pad == 1024 && !want.empty())) return false;
  return got.find_first_not_of('\x1A', want.size()) == std::string::npos;
}

// What recv/ holds after a run, judged against what was sent and what stood there.
inline void Judge(const fs::path& root, const Plan& s, Result& r) {
  const std::string sent = Slurp(root / "send" / "big.bin");
  const fs::path got = root / "recv" / "big.bin";
  r.identical = fs::exists(got) && SameUpToPadding(Slurp(got), sent);
  if (!r.reported_complete && !s.existing.empty()) r.existing_changed = Slurp(got) != s.existing;
  for (const auto& e : fs::directory_iterator(root / "recv")) {
    if (e.path().filename() != "big.bin") r.partial_left = true;
  }
}

// recv/ becomes a small tmpfs that only this process (and its children)
// sees: a user namespace in which we are root, and a mount namespace.
inline bool EnterSmallFileSystem(const fs::path& dir, long kb) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  std::ofstream("/proc/self/setgroups") << "deny";
  std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
  std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  const std::string options = "size=" + std::to_string(kb) + "k";
  return mount("quolan-full", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

inline void NoReport(const std::string&) {}

// The run itself, in the child; writes "relay PID" as soon as the relay
// runs, then the result, to `out`.
inline void RunInChild(const Plan& s, const fs::path& root, const std::string& relay_binary, int out) {
  auto say = [&](const std::string& line) {
    const std::string l = line + "\n";
    [[maybe_unused]] ssize_t n = write(out, l.data(), l.size());
  };
  Result r;
  const fs::path send = root / "send", recv = root / "recv";
  if (s.small_fs_kb > 0 && !EnterSmallFileSystem(recv, s.small_fs_kb)) {
    say("result 0 0 0 0 0 0");
    say("messages (no user and mount namespace here)");
    return;
  }
  if (!s.existing.empty()) std::ofstream(recv / "big.bin", std::ios::binary) << s.existing;
  if (s.fsize_limit > 0) {
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = static_cast<rlim_t>(s.fsize_limit);
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  platform::dos::SetExitProc(nullptr);
  platform::dos::InstallFatalSignalHandlers();
  platform::dos::StartFileServices();
  peer::RecordingClock recorder(platform::dos::TheClock());
  peer::SteeredClock clock(recorder);
  platform::dos::SetClock(&clock);
  platform::screen::StartHeadless();
  app::ResetSharedState();
  ui::toolkit::MouseInUse = false;

  const std::string tty = (root / "tty").string();
  auto exec = [](const fs::path& dir, const std::string& command) {
    return "exec:cd " + peer::Quote(dir.string()) + " && exec " + command + " 2>/dev/null";
  };
  const std::string receiver = s.lrzsz_receiver + (s.batch ? "" : " big.bin");
  const std::string sender = s.lrzsz_sender + " big.bin";
  std::vector<std::string> options = s.relay;
  options.push_back("--wait-go");
  switch (s.direction) {
    case Direction::kQuolanSends: options.insert(options.end(), {"pty:" + tty, exec(recv, receiver)}); break;
    case Direction::kQuolanReceives: options.insert(options.end(), {"pty:" + tty, exec(send, sender)}); break;
    case Direction::kLrzszAlone: options.insert(options.end(), {exec(send, sender), exec(recv, receiver)}); break;
  }
  peer::Relay relay(relay_binary, options);
  say("relay " + std::to_string(relay.pid()));

  std::unique_ptr<platform::pc::Machine> machine;
  if (s.direction != Direction::kLrzszAlone) {
    setenv("QUOLAN_COM1", tty.c_str(), 1);
    machine = platform::pc::MakeVirtualPc(false, NoReport);
    platform::pc::SetMachine(machine.get());
    serial::InitVectorTable();
    serial::InitSerial();
    app::settings.PortIndex = 0;
    serial::OpenPort(0, 11, app::kParityNone, 3, 0);
    app::SelectProtocol(s.code);
    fs::current_path(s.direction == Direction::kQuolanSends ? send : recv);
    app::FileSpec = s.direction == Direction::kQuolanReceives && s.batch ? "" : "big.bin";
  }
  bool pressed = false;
  clock.on_wait = [&] {
    if (s.esc_after < 0 || pressed) return;
    for (const auto& e : fs::directory_iterator(recv)) {
      std::error_code ec;
      const auto size = fs::file_size(e.path(), ec);
      if (!ec && e.path().filename().string().rfind(".QLN", 0) == 0 && size > static_cast<uintmax_t>(s.esc_after)) {
        platform::screen::FeedText("\x1b");
        pressed = true;
      }
    }
  };
  std::thread watch([&] {
    if (s.dead_line_fault && relay.WaitForLine("fault", 120000)) clock.StopWaiting();
  });

  const int64_t t0 = peer::NowMs();
  relay.Go();
  int64_t engine_done = t0;
  if (s.direction == Direction::kQuolanSends) server::SendMatching();
  if (s.direction == Direction::kQuolanReceives) server::ReceiveBatch();
  engine_done = peer::NowMs();
  watch.join();
  if (machine) {
    serial::ClosePort(app::settings.PortIndex);
    platform::pc::SetMachine(nullptr);
  }
  // A relay whose peer was signalled keeps the line up until it is ended.
  const bool lingers = std::any_of(s.relay.begin(), s.relay.end(),
                                   [](const std::string& o) { return o.rfind("--signal-after", 0) == 0; });
  if (!relay.Wait(lingers || s.dead_line_fault ? 1000 : 600000)) relay.Kill();
  const int64_t last = std::max({engine_done, relay.last_delivery_ms[0], relay.last_delivery_ms[1]});
  r.seconds = static_cast<double>(last - t0) / 1000.0;
  if (s.direction == Direction::kQuolanReceives) {
    r.reported_complete = app::TransferOk;
  } else {
    const std::size_t i = s.direction == Direction::kLrzszAlone ? 1 : 0;
    r.reported_complete = relay.statuses.size() > i && relay.statuses[i] == 0;
  }
  for (const std::string& m : recorder.messages) r.messages += "\"" + m + "\" ";
  std::string status = platform::screen::RowText(25).substr(0, 39);
  status.erase(status.find_last_not_of(' ') + 1);
  status.erase(0, status.find_first_not_of(' '));
  if (!status.empty()) r.messages += "status \"" + status + "\"";
  fs::current_path(root);
  Judge(root, s, r);
  char line[128];
  std::snprintf(line, sizeof line, "result 1 %d %d %d %d %.3f", r.reported_complete, r.identical, r.existing_changed,
                r.partial_left, r.seconds);
  say(line);
  say("messages " + r.messages);
}

// The runs of `plans`, `jobs` at a time, in their order. With `progress`,
// a line on standard error after every tenth run.
inline std::vector<Result> RunAll(const std::vector<Plan>& plans, int jobs, const std::string& relay_binary,
                                  bool progress = false) {
  std::size_t done = 0;
  struct Child {
    std::size_t index;
    pid_t pid = -1;
    int from = -1;
    pid_t relay = -1;
    fs::path root;
    std::string text;
    bool signalled = false;
    int64_t started = 0;
  };
  std::vector<Result> results(plans.size());
  std::vector<Child> running;
  std::size_t next = 0;
  constexpr int64_t kRunLimitMs = 20 * 60 * 1000;
  while (next < plans.size() || !running.empty()) {
    while (next < plans.size() && static_cast<int>(running.size()) < jobs) {
      Child c;
      c.index = next++;
      char tmpl[] = "/tmp/quolan-runs-XXXXXX";
      c.root = mkdtemp(tmpl);
      fs::create_directory(c.root / "send");
      fs::create_directory(c.root / "recv");
      WritePayload(c.root / "send" / "big.bin", plans[c.index].size);
      int p[2];
      if (pipe2(p, O_CLOEXEC) != 0) return results;
      std::fflush(stdout);
      c.pid = fork();
      if (c.pid == 0) {
        close(p[0]);
        RunInChild(plans[c.index], c.root, relay_binary, p[1]);
        _exit(0);
      }
      close(p[1]);
      c.from = p[0];
      c.started = peer::NowMs();
      running.push_back(c);
    }
    std::vector<pollfd> fds;
    for (const Child& c : running) fds.push_back({c.from, POLLIN, 0});
    poll(fds.data(), fds.size(), 20);
    for (std::size_t i = 0; i < running.size();) {
      Child& c = running[i];
      const Plan& s = plans[c.index];
      bool eof = false;
      if (fds[i].revents & (POLLIN | POLLHUP)) {
        char buf[4096];
        const ssize_t n = read(c.from, buf, sizeof buf);
        if (n > 0) c.text.append(buf, static_cast<std::size_t>(n));
        eof = n <= 0;
      }
      if (c.relay < 0) std::sscanf(c.text.c_str(), "relay %d", &c.relay);
      if (s.sigterm_after >= 0 && !c.signalled) {
        for (const auto& e : fs::directory_iterator(c.root / "recv")) {
          std::error_code ec;
          const auto size = fs::file_size(e.path(), ec);
          if (!ec && e.path().filename().string().rfind(".QLN", 0) == 0 &&
              size > static_cast<uintmax_t>(s.sigterm_after)) {
            kill(c.pid, SIGTERM);
            c.signalled = true;
          }
        }
      }
      if (!eof && peer::NowMs() - c.started > kRunLimitMs) {
        kill(c.pid, SIGKILL);
        eof = true;
      }
      if (!eof) {
        ++i;
        continue;
      }
      int status = 0;
      waitpid(c.pid, &status, 0);
      if (c.relay > 0) kill(-c.relay, SIGKILL);
      close(c.from);
      Result& r = results[c.index];
      int ran = 0, complete = 0, identical = 0, changed = 0, partial = 0;
      const std::size_t at = c.text.find("result ");
      if (at != std::string::npos &&
          std::sscanf(c.text.c_str() + at, "result %d %d %d %d %d %lf", &ran, &complete, &identical, &changed,
                      &partial, &r.seconds) == 6) {
        r.ran = ran != 0;
        r.reported_complete = complete != 0;
        r.identical = identical != 0;
        r.existing_changed = changed != 0;
        r.partial_left = partial != 0;
        const std::size_t m = c.text.find("messages ");
        if (m != std::string::npos) r.messages = c.text.substr(m + 9, c.text.find('\n', m) - m - 9);
      } else {
        // The child ended before it could report (SIGTERM): judge its files here.
        r.ran = true;
        r.messages = WIFSIGNALED(status) ? "(ended by signal " + std::to_string(WTERMSIG(status)) + ")"
                                         : "(ended without a report)";
        Judge(c.root, s, r);
      }
      std::error_code ec;
      fs::remove_all(c.root, ec);
      if (progress && ++done % 10 == 0) std::fprintf(stderr, "  %zu of %zu runs done\n", done, plans.size());
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return results;
}

}  // namespace runs
