// One run of each kind of pair for the transfer benchmark (bench/xfer.cpp,
// whose header says what it measures and how): the payload and the files
// of a run, lrzsz -> lrzsz, Quolan -> lrzsz, lrzsz -> Quolan, lrzsz's sender
// where Quolan sits, Quolan -> Quolan, and the line's own round trip. Each
// run gives the time until the receiving side was done, when the sender's
// last byte was delivered, and the CPU seconds of each side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/peer_process.h"
#include "bench/quolan_session.h"

namespace xfer {

namespace fs = std::filesystem;
using bench::FileMark;
using bench::NowUs;
using bench::Pump;
using bench::QuolanSession;

// The programs a run starts: the line relay, quolan, and this benchmark
// itself (for the ends of the line's round trip).
inline std::string relay_binary;
inline std::string quolan_binary;
inline std::string self_binary;

// The round trips of the line alone, measured once, and kept to show the
// least time a stop-and-wait transfer of so many blocks can take on it.
inline double rtt_pipes_us = 0;
inline double rtt_pty_us = 0;

// One file of a payload.
struct File {
  std::string name;
  std::size_t size;
};

// What one case moves, and how each program is told to.
struct Job {
  std::string title;
  std::vector<File> files;
  std::string method;         // QUOLAN.CFG's METHOD
  bool ymodem = false;
  std::string sx, rx;         // the lrzsz sender and receiver, names included
  std::string pattern;        // what is typed into Quolan's file name screen
  double baud = 0;            // 0: unpaced
  double limit_s = 120;       // a run that takes longer failed
  std::size_t bytes() const {
    std::size_t n = 0;
    for (const File& f : files) n += f.size;
    return n;
  }
};

struct Figures {
  bool ok = false;
  std::string why;          // when not ok
  double seconds = 0;       // until the receiving side was done
  double eot_seconds = 0;   // until the sender's last byte was delivered
  double first_seconds = 0; // Quolan -> Quolan: until the receiver took its first block
  double sender_cpu = 0;
  double receiver_cpu = 0;
  int64_t sender_switches = -1;    // context switches over the run, -1: not counted
  int64_t receiver_switches = -1;
};

// The files of one benchmark: src/ holds the payload, dst/ what a run
// received (emptied before each run).
struct Scratch {
  fs::path root;
  Scratch() {
    char tmpl[] = "/tmp/quolan-bench-XXXXXX";
    root = mkdtemp(tmpl);
    fs::create_directory(root / "src");
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path src() const { return root / "src"; }
  fs::path dst() const { return root / "dst"; }
  std::string tty(const char* name = "tty") const { return (root / name).string(); }
  void FreshDestination() const {
    std::error_code ec;
    fs::remove_all(dst(), ec);
    fs::remove(root / "done", ec);
    fs::create_directory(dst());
  }
};

inline void WritePayload(const fs::path& p, std::size_t size, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::vector<uint64_t> words(size / 8 + 1);
  for (auto& w : words) w = gen();
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
}

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "" when dst/ holds every file of the job as sent (an XMODEM copy may be
// longer by its padding of 0x1A), else what is wrong.
inline std::string Compare(const Scratch& s, const Job& j) {
  for (const File& f : j.files) {
    const std::string a = Slurp(s.src() / f.name);
    const std::string b = Slurp(s.dst() / f.name);
    if (b.size() < a.size() || b.compare(0, a.size(), a) != 0 ||
        b.find_first_not_of('\x1a', a.size()) != std::string::npos) {
      return f.name + " arrived damaged or incomplete (" + std::to_string(b.size()) + " bytes)";
    }
  }
  return "";
}

inline void WriteConfig(const fs::path& dir, const Job& j, const std::string& more) {
  std::ofstream(dir / "QUOLAN.CFG") << "METHOD " << j.method << "\n" << more << (more.empty() ? "" : "\n");
}

inline std::vector<std::string> RelayArgs(const Job& j, std::vector<std::string> ends, bool wait_go = true) {
  if (wait_go) ends.insert(ends.begin(), "--wait-go");
  if (j.baud > 0) {
    ends.insert(ends.begin(), std::to_string(static_cast<int>(j.baud)));
    ends.insert(ends.begin(), "--baud");
  }
  return ends;
}

inline std::string Names(const Job& j) {
  std::string names;
  for (const File& f : j.files) names += " " + f.name;
  return names;
}

// An lrzsz sender in src/.
inline std::string SenderEnd(const Scratch& s, const Job& j) {
  return "exec:cd " + peer::Quote(s.src().string()) + " && exec " + j.sx + Names(j) + " 2>/dev/null";
}

// An lrzsz receiver in dst/; its shell writes the mark file "done" once it
// has exited.
inline std::string ReceiverEnd(const Scratch& s, const Job& j) {
  const std::string name = j.ymodem ? "" : " " + j.files[0].name;
  return "exec:cd " + peer::Quote(s.dst().string()) + " && " + j.rx + name + " 2>/dev/null; : > ../done";
}

inline double Seconds(int64_t from_us, int64_t to_us) { return static_cast<double>(to_us - from_us) * 1e-6; }

// Quolan's own end of a transfer on its status line.
inline bool ReportedDone(const QuolanSession& q, bool receiving, bool ymodem) {
  const std::string status = q.screen().Status();
  if (receiving) return status == (ymodem ? "Batch transfer complete" : "Transfer completed");
  return status == (ymodem ? "Batch transfer completed" : "Transfer completed");
}

// Starts quolan in `dir` on `tty` (`more`: a further line of its settings
// file) and brings it to its main loop.
inline std::unique_ptr<QuolanSession> StartQuolan(const fs::path& dir, const Job& j, const std::string& tty,
                                                  std::string& why, const std::string& more = "") {
  WriteConfig(dir, j, more);
  auto q = std::make_unique<QuolanSession>(quolan_binary, dir.string(), tty);
  if (!bench::UpAndRunning(*q)) why = "quolan did not come up";
  return q;
}

// Types `key` (Alt-T, Alt-R, ...) and waits for the file name screen.
inline bool OpenNameScreen(QuolanSession& q, const std::string& key) {
  q.Type(key);
  return Pump(q, 5000, [&q] { return q.screen().Shows("Filename :"); });
}

// The end of a run whose relay has one lrzsz end (end 2), the receiver or
// the sender: that program's CPU from the relay's report, and when the
// sender's last byte was delivered.
inline void TakeRelayReport(peer::Relay& relay, int64_t t0, bool lrzsz_receives, Figures& f) {
  relay.Wait(30000);
  if (!relay.cpu_seconds.empty()) (lrzsz_receives ? f.receiver_cpu : f.sender_cpu) = relay.cpu_seconds[0];
  const int64_t last_ms = relay.last_delivery_ms[lrzsz_receives ? 0 : 1];
  f.eot_seconds = static_cast<double>(last_ms * 1000 - t0) * 1e-6;
  f.ok = f.why.empty();
}

inline Figures LrzszPair(const Scratch& s, const Job& j) {
  Figures f;
  FileMark done(s.root.string(), "done");
  peer::Relay relay(relay_binary, RelayArgs(j, {SenderEnd(s, j), ReceiverEnd(s, j)}));
  const int64_t t0 = NowUs();
  relay.Go();
  if (!Pump({}, {&done}, j.limit_s * 1000, [&done] { return done.at() >= 0; })) f.why = "no end in time";
  f.seconds = Seconds(t0, done.at());
  relay.Wait(30000);
  if (relay.cpu_seconds.size() == 2) {
    f.sender_cpu = relay.cpu_seconds[0];
    f.receiver_cpu = relay.cpu_seconds[1];
  }
  f.eot_seconds = static_cast<double>(relay.last_delivery_ms[0] * 1000 - t0) * 1e-6;
  f.ok = f.why.empty();
  return f;
}

// Starts quolan in src/ on `tty` and brings it to send the job's files,
// waiting for its receiver; nullptr with the reason when it did not get so far.
inline std::unique_ptr<QuolanSession> QuolanWaitingToSend(const Scratch& s, const Job& j, const std::string& tty,
                                                          std::string& why) {
  auto q = StartQuolan(s.src(), j, tty, why);
  if (!why.empty()) return nullptr;
  if (!OpenNameScreen(*q, "\x1bt")) {
    why = "no file name screen";
    return nullptr;
  }
  q->Type(j.pattern + "\r");
  // The count of packets replaces "waiting for receiver" at once.
  if (!Pump(*q, 5000, [&q] { return q->screen().Status().find("packets") != std::string::npos; })) {
    why = "quolan did not start sending";
    return nullptr;
  }
  return q;
}

// Starts quolan in dst/ on `tty` and brings it to one key short of
// receiving the job's files: that key in `last_key`.
inline std::unique_ptr<QuolanSession> QuolanAboutToReceive(const Scratch& s, const Job& j, const std::string& tty,
                                                           std::string& why, std::string& last_key) {
  auto q = StartQuolan(s.dst(), j, tty, why);
  if (!why.empty()) return nullptr;
  last_key = "\x1br";  // YMODEM: Alt-R receives at once
  if (!j.ymodem) {
    if (!OpenNameScreen(*q, "\x1br")) {
      why = "no file name screen";
      return nullptr;
    }
    q->Type(j.files[0].name);
    last_key = "\r";
  }
  return q;
}

// Waits until quolan has reported the end of its receive; the time then.
inline int64_t QuolanReceiveEnd(QuolanSession& q, const Job& j, Figures& f) {
  if (!Pump(q, j.limit_s * 1000, [&] { return ReportedDone(q, true, j.ymodem); })) {
    f.why = "no end in time; Quolan's status \"" + q.screen().Status() + "\"";
  }
  return NowUs();
}

inline Figures QuolanSends(const Scratch& s, const Job& j) {
  Figures f;
  FileMark done(s.root.string(), "done");
  peer::Relay relay(relay_binary, RelayArgs(j, {"pty:" + s.tty(), ReceiverEnd(s, j)}));
  auto q = QuolanWaitingToSend(s, j, s.tty(), f.why);
  if (q == nullptr) return f;
  const double cpu0 = bench::CpuSeconds(q->pid());
  const int64_t t0 = NowUs();
  relay.Go();
  if (!Pump({q.get()}, {&done}, j.limit_s * 1000, [&done] { return done.at() >= 0; })) {
    f.why = "no end in time; Quolan's status \"" + q->screen().Status() + "\"";
  }
  f.seconds = Seconds(t0, done.at());
  Pump(*q, 15000, [&] { return ReportedDone(*q, false, j.ymodem); });
  f.sender_cpu = bench::CpuSeconds(q->pid()) - cpu0;
  q->Stop();
  TakeRelayReport(relay, t0, true, f);
  return f;
}

inline Figures QuolanReceives(const Scratch& s, const Job& j) {
  Figures f;
  peer::Relay relay(relay_binary, RelayArgs(j, {"pty:" + s.tty(), SenderEnd(s, j)}));
  std::string last_key;
  auto q = QuolanAboutToReceive(s, j, s.tty(), f.why, last_key);
  if (q == nullptr) return f;
  const double cpu0 = bench::CpuSeconds(q->pid());
  relay.Go();
  const int64_t t0 = NowUs();
  q->Type(last_key);
  f.seconds = Seconds(t0, QuolanReceiveEnd(*q, j, f));
  f.receiver_cpu = bench::CpuSeconds(q->pid()) - cpu0;
  q->Stop();
  TakeRelayReport(relay, t0, false, f);
  return f;
}

// lrzsz where Quolan sits: the lrzsz sender on the relay's pseudo-terminal
// end (its standard input and output on the device), the receiver on pipes
// as in every pair. (An lrzsz receiver on a pseudo-terminal is not run: rx
// reads a tty so slowly, 16 MiB in about 50 s, that it says nothing.)
inline Figures LrzszSenderOnPty(const Scratch& s, const Job& j) {
  Figures f;
  FileMark done(s.root.string(), "done");
  peer::Relay relay(relay_binary, RelayArgs(j, {"pty:" + s.tty(), ReceiverEnd(s, j)}));
  const std::string tty = peer::Quote(s.tty());
  bench::Program sender("cd " + peer::Quote(s.src().string()) + " && exec " + j.sx + Names(j) + " <" + tty +
                        " >" + tty + " 2>/dev/null");
  poll(nullptr, 0, 200);  // it opens the line and waits for the receiver, as Quolan does
  const int64_t t0 = NowUs();
  relay.Go();
  if (!Pump({}, {&done}, j.limit_s * 1000, [&done] { return done.at() >= 0; })) f.why = "no end in time";
  f.seconds = Seconds(t0, done.at());
  if (!sender.Reap(30000) && f.why.empty()) f.why = "the sender failed";
  f.sender_cpu = sender.cpu_seconds;
  TakeRelayReport(relay, t0, true, f);
  return f;
}

// ---- the line itself -----------------------------------------------------

inline constexpr std::size_t kBlockOnLine = 1029;  // a 1k block with its header and CRC

// The two ends of a round trip without a protocol: the asker sends a block
// and waits for one byte back, `rounds` times, and prints the microseconds
// a round trip took; the answerer answers each block with one byte.
inline int LineAsk(const std::string& device, int rounds) {
  int in = 0, out = 1;
  if (device != "-") {
    in = out = open(device.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(in, &t);
    cfmakeraw(&t);
    tcsetattr(in, TCSANOW, &t);
  }
  std::vector<char> block(kBlockOnLine, 'x');
  const int64_t t0 = NowUs();
  for (int i = 0; i < rounds; ++i) {
    if (write(out, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 1;
    char answer = 0;
    if (read(in, &answer, 1) != 1) return 1;
  }
  std::fprintf(stderr, "%.1f\n", static_cast<double>(NowUs() - t0) / rounds);
  return 0;
}

inline int LineAnswer(int rounds) {
  std::vector<char> buf(4096);
  std::size_t got = 0;
  while (rounds > 0) {
    const ssize_t n = read(0, buf.data(), buf.size());
    if (n <= 0) return 1;
    for (got += static_cast<std::size_t>(n); got >= kBlockOnLine && rounds > 0; got -= kBlockOnLine, --rounds) {
      if (write(1, "\x06", 1) != 1) return 1;
    }
  }
  return 0;
}

// Microseconds a round trip of a block and a byte takes over the relay,
// with pipes at both ends or with a pseudo-terminal at the asking end.
inline double LineRoundTrip(bool pty, int rounds) {
  Scratch s;
  const std::string answerer = "exec:exec " + peer::Quote(self_binary) + " --line-answer " + std::to_string(rounds);
  const std::string result = (s.root / "result").string();
  const std::string asker = "exec:exec " + peer::Quote(self_binary) + " --line-ask - " + std::to_string(rounds) +
                            " 2>" + peer::Quote(result);
  if (pty) {
    peer::Relay relay(relay_binary, {"pty:" + s.tty(), answerer});
    const std::string command = peer::Quote(self_binary) + " --line-ask " + peer::Quote(s.tty()) + " " +
                                std::to_string(rounds) + " 2>" + peer::Quote(result);
    bench::Program ask(command);
    ask.Reap(60000);
    relay.Wait(10000);
  } else {
    peer::Relay relay(relay_binary, {asker, answerer});
    relay.Wait(60000);
  }
  return std::atof(Slurp(result).c_str());
}

// Quolan -> Quolan: one quolan in server mode, the other driving it.
enum class Drive {
  kGet,    // Alt-G: the driver gets the files from the server
  kPut,    // Alt-P: the driver puts them on the server (after its command
           // line it waits half a second, as designed, then sends)
  kTyped,  // the driver, in terminal mode, types the server's command line
           // "Y1 T *.bin" and takes the files with Alt-R as soon as the
           // server waits for its receiver (the benchmark's reaction, about
           // a millisecond, is counted)
};

inline Figures QuolanPair(const Scratch& s, const Job& j, Drive drive) {
  Figures f;
  const bool driver_receives = drive != Drive::kPut;
  peer::Relay relay(relay_binary, RelayArgs(j, {"pty:" + s.tty("ttyA"), "pty:" + s.tty("ttyB")}, false));
  auto server = StartQuolan(driver_receives ? s.src() : s.dst(), j, s.tty("ttyA"), f.why);
  if (!f.why.empty()) return f;
  auto driver = StartQuolan(driver_receives ? s.dst() : s.src(), j, s.tty("ttyB"), f.why,
                            drive == Drive::kTyped ? "EMULATE TERMINAL" : "");
  if (!f.why.empty()) return f;
  QuolanSession& receiver = driver_receives ? *driver : *server;
  if (drive == Drive::kTyped) {
    driver->Type(j.method + " T " + j.pattern);
  } else {
    if (!OpenNameScreen(*driver, drive == Drive::kGet ? "\x1bg" : "\x1bp")) {
      f.why = "no file name screen";
      return f;
    }
    driver->Type(j.pattern);
  }
  const double server0 = bench::CpuSeconds(server->pid());
  const double driver0 = bench::CpuSeconds(driver->pid());
  const int64_t t0 = NowUs();
  driver->Type("\r");
  if (drive == Drive::kTyped) {
    if (!Pump({server.get(), driver.get()}, {}, 5000,
              [&] { return server->screen().Status().find("packets") != std::string::npos; })) {
      f.why = "the server did not start sending";
      return f;
    }
    driver->Type("\x1br");
  }
  // The receiver's first progress text shows once the sender has answered
  // its request (it is drawn at once: none was for a long time).
  int64_t first = -1;
  if (!Pump({server.get(), driver.get()}, {}, j.limit_s * 1000, [&] {
        if (first < 0 && receiver.screen().Status().rfind("Packet ", 0) == 0) first = NowUs();
        return ReportedDone(receiver, true, true);
      })) {
    f.why = "no end in time; status \"" + receiver.screen().Status() + "\"";
  }
  f.seconds = Seconds(t0, NowUs());
  if (first >= 0) f.first_seconds = Seconds(t0, first);
  QuolanSession& sender = driver_receives ? *server : *driver;
  Pump({server.get(), driver.get()}, {}, 5000, [&] { return ReportedDone(sender, false, true); });
  const double server_cpu = bench::CpuSeconds(server->pid()) - server0;
  const double driver_cpu = bench::CpuSeconds(driver->pid()) - driver0;
  f.sender_cpu = driver_receives ? server_cpu : driver_cpu;
  f.receiver_cpu = driver_receives ? driver_cpu : server_cpu;
  f.ok = f.why.empty();
  return f;
}

}  // namespace xfer
