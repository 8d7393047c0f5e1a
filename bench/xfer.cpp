// The transfer benchmark: Quolan's engine against lrzsz, and lrzsz against
// itself, on the same payload over the same kind of line, in one run.
//
// Unpaced (the default): a pty made by the line relay, lrzsz on pipes
// behind it (and, for lrzsz against itself, the sender on the pty through a
// second relay). XMODEM-1k CRC (sx -k / rx -c) and YMODEM-1k (sb -k / rb),
// 1 MiB and 16 MiB of random bytes. For each: the time from the start of the
// receiver until it has the whole file, bytes per second, and the CPU
// seconds of each side; then the ratios
//   send    = time(sx -k or sb -k -> receiver) / time(Quolan -> receiver)
//   receive = time(sx -k or sb -k -> receiver) / time(sender -> Quolan)
// (1.0 or more: Quolan is at least as fast) and CPU per byte.
//
// Paced (--paced): the relay behind the pty delivers each direction at 10
// bits a byte at 9600 and 115200 baud; XMODEM-1k CRC and 128-byte CRC; prints efficiency =
// payload bytes per second / (baud / 10). The ceilings are 1024/1029 and
// 128/133 of the line.
//
// Usage: bench_xfer [--paced [--rate 9600|115200]] [--quick] [--only send|receive|lrzsz]
//   --quick: smaller payloads; --only: one kind of run (for profiling)
//
// Two times are taken: until the receiver's file is whole on disk, and (in
// the paced runs) until the sender's last byte, its EOT, was delivered: rx
// waits a second after EOT before it writes its last bytes, which the first
// time counts against whichever program sends to it.
// Needs lrzsz; bench_line_relay is looked for next to this program.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "bench/peer_process.h"
#include "bench/recording_clock.h"
#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/pc/pc.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "server/batch_transfer.h"
#include "ui/toolkit/keys.h"

namespace {

namespace fs = std::filesystem;

std::string relay_binary;
std::string only;  // "send", "receive" or "lrzsz": run that one case alone
double rate = 0;   // --rate: one line rate of the paced runs

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Notes the moment a file in `dir` first reaches `size` bytes: inotify
// reports its close, and its size is looked at every 5 ms meanwhile. (A
// watch on every write would wake this thread once a block, and the kernel
// charges those wake-ups to the program that writes: the receiver measured.)
class Arrival {
 public:
  Arrival(const fs::path& dir, const std::string& name, uintmax_t size) : path_(dir / name), size_(size) {
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    thread_ = std::thread([this] { Run(); });
  }
  ~Arrival() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  // Milliseconds (peer::NowMs) when the file was whole, or -1.
  int64_t At() const { return at_.load(); }
  // The CPU seconds this watch has taken so far: it runs in the benchmark's
  // process, so it is taken off what is counted as Quolan's.
  double Cpu() const { return static_cast<double>(cpu_ns_.load()) * 1e-9; }

 private:
  void Run() {
    while (!stop_ && at_ < 0) {
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 5);
      char buf[4096];
      while (read(fd_, buf, sizeof buf) > 0) {
      }
      std::error_code ec;
      if (fs::file_size(path_, ec) >= size_ && !ec) at_ = peer::NowMs();
      timespec ts{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
      cpu_ns_ = int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
    }
  }
  fs::path path_;
  uintmax_t size_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> at_{-1};
  std::atomic<int64_t> cpu_ns_{0};
  std::thread thread_;
};

struct Result {
  double seconds = 0;
  double end_seconds = 0;  // until the sender's last byte (EOT) was delivered
  double sender_cpu = 0;
  double receiver_cpu = 0;
  bool ok = false;
};

// One place for the files of a run: ours/ for Quolan, a/ and b/ for lrzsz.
struct Scratch {
  fs::path root;
  fs::path start = fs::current_path();
  Scratch() {
    char tmpl[] = "/tmp/quolan-bench-XXXXXX";
    root = mkdtemp(tmpl);
    for (const char* d : {"ours", "a", "b"}) fs::create_directory(root / d);
  }
  ~Scratch() {
    fs::current_path(start);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void WritePayload(const fs::path& p, std::size_t size) {
  std::mt19937_64 gen(size);
  std::vector<uint64_t> words(size / 8 + 1);
  for (auto& w : words) w = gen();
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::istreambuf_iterator<char> ex, ey;
  return std::equal(std::istreambuf_iterator<char>(x), ex, std::istreambuf_iterator<char>(y), ey);
}

std::string Exec(const fs::path& dir, const std::string& command) {
  return "exec:cd " + peer::Quote(dir.string()) + " && exec " + command + " 2>/dev/null";
}

void NoReport(const std::string&) {}

peer::RecordingClock* recorder = nullptr;

// Quolan's engine on COM1 = `tty`, for the duration of one transfer.
class Engine {
 public:
  explicit Engine(const std::string& tty) {
    setenv("QUOLAN_COM1", tty.c_str(), 1);
    machine_ = platform::pc::MakeVirtualPc(false, NoReport);
    platform::pc::SetMachine(machine_.get());
    serial::InitVectorTable();
    serial::InitSerial();
    app::settings.PortIndex = 0;
    serial::OpenPort(0, 11, app::kParityNone, 3, 0);
  }
  ~Engine() {
    if (app::settings.PortIndex != app::kNoPort) serial::ClosePort(app::settings.PortIndex);
    platform::pc::SetMachine(nullptr);
  }

 private:
  std::unique_ptr<platform::pc::Machine> machine_;
};

std::vector<std::string> Paced(double baud, std::vector<std::string> args) {
  if (baud > 0) {
    args.insert(args.begin(), std::to_string(static_cast<int>(baud)));
    args.insert(args.begin(), "--baud");
  }
  return args;
}

// Quolan sends `name` from ours/ to the lrzsz `receiver` in b/.
Result QuolanSends(const Scratch& s, const std::string& code, const std::string& name, std::size_t size,
                   const std::string& receiver, double baud) {
  Result r;
  int64_t t0 = 0;
  const std::string tty = (s.root / "tty").string();
  peer::Relay relay(relay_binary, Paced(baud, {"--wait-go", "pty:" + tty, Exec(s.root / "b", receiver)}));
  {
    Engine engine(tty);
    app::SelectProtocol(code);
    fs::current_path(s.root / "ours");
    app::FileSpec = name;
    Arrival arrival(s.root / "b", name, size);
    const double cpu0 = CpuSeconds() - arrival.Cpu();
    t0 = peer::NowMs();
    relay.Go();
    server::SendMatching();
    r.sender_cpu = CpuSeconds() - arrival.Cpu() - cpu0;
    const int64_t deadline = peer::NowMs() + 5000;
    while (arrival.At() < 0 && peer::NowMs() < deadline) poll(nullptr, 0, 5);
    r.seconds = static_cast<double>(arrival.At() - t0) / 1000.0;
    r.ok = app::TransferOk && arrival.At() >= 0;
    if (!r.ok) {
      std::printf("  (Quolan's send failed: %s status \"%s\")\n", recorder->TakeMessages().c_str(),
                  platform::screen::RowText(25).substr(0, 39).c_str());
    }
  }
  relay.Wait(30000);
  if (!relay.cpu_seconds.empty()) r.receiver_cpu = relay.cpu_seconds[0];
  r.end_seconds = static_cast<double>(relay.last_delivery_ms[0] - t0) / 1000.0;
  r.ok = r.ok && SameFile(s.root / "ours" / name, s.root / "b" / name);
  return r;
}

// The lrzsz `sender` in a/ sends `name` to Quolan in ours/.
Result QuolanReceives(const Scratch& s, const std::string& code, const std::string& name, std::size_t size,
                      const std::string& sender, double baud) {
  Result r;
  int64_t t0 = 0;
  const std::string tty = (s.root / "tty").string();
  peer::Relay relay(relay_binary, Paced(baud, {"--wait-go", "pty:" + tty, Exec(s.root / "a", sender)}));
  {
    Engine engine(tty);
    app::SelectProtocol(code);
    fs::current_path(s.root / "ours");
    app::FileSpec = name;  // XMODEM: where it goes
    Arrival arrival(s.root / "ours", name, size);
    const double cpu0 = CpuSeconds() - arrival.Cpu();
    t0 = peer::NowMs();
    relay.Go();
    server::ReceiveBatch();
    r.receiver_cpu = CpuSeconds() - arrival.Cpu() - cpu0;
    const int64_t deadline = peer::NowMs() + 5000;  // the watch may not have looked yet
    while (arrival.At() < 0 && peer::NowMs() < deadline) poll(nullptr, 0, 5);
    r.seconds = static_cast<double>(arrival.At() - t0) / 1000.0;
    r.ok = app::TransferOk && arrival.At() >= 0;
    if (!r.ok) {
      std::printf("  (Quolan's receive failed: %s status \"%s\")\n", recorder->TakeMessages().c_str(),
                  platform::screen::RowText(25).substr(0, 39).c_str());
    }
  }
  relay.Wait(30000);
  if (!relay.cpu_seconds.empty()) r.sender_cpu = relay.cpu_seconds[0];
  r.end_seconds = static_cast<double>(relay.last_delivery_ms[1] - t0) / 1000.0;
  fs::resize_file(s.root / "ours" / name, size);  // XMODEM padding, if any
  r.ok = r.ok && SameFile(s.root / "ours" / name, s.root / "a" / name);
  return r;
}

// lrzsz against itself over the same line: `receiver` in b/ behind the
// relay's pty (the paced relay, when paced), `sender` in a/ on that pty
// through a second, unpaced relay (lrzsz needs pipes, see line_relay.cpp).
Result LrzszAlone(const Scratch& s, const std::string& name, std::size_t size, const std::string& sender,
                  const std::string& receiver, double baud) {
  Result r;
  Arrival arrival(s.root / "b", name, size);
  const std::string tty = (s.root / "tty").string();
  peer::Relay far(relay_binary, Paced(baud, {"--wait-go", "pty:" + tty, Exec(s.root / "b", receiver)}));
  peer::Relay near(relay_binary, {"--wait-go", "tty:" + tty, Exec(s.root / "a", sender)});
  near.Go();
  const int64_t t0 = peer::NowMs();
  far.Go();
  far.Wait(3600 * 1000);
  near.Wait(10000);
  if (!near.cpu_seconds.empty()) r.sender_cpu = near.cpu_seconds[0];
  if (!far.cpu_seconds.empty()) r.receiver_cpu = far.cpu_seconds[0];
  r.end_seconds = static_cast<double>(far.last_delivery_ms[0] - t0) / 1000.0;
  const int64_t at = arrival.At();
  r.seconds = static_cast<double>(at - t0) / 1000.0;
  r.ok = at >= 0 && SameFile(s.root / "a" / name, s.root / "b" / name);
  return r;
}

void Print(const char* what, const Result& r, std::size_t size) {
  if (r.seconds == 0 && !r.ok) return;  // not run (--only)
  std::printf("  %-34s %8.3f s %10.0f B/s  cpu sender %6.3f s  receiver %6.3f s%s\n", what, r.seconds,
              static_cast<double>(size) / r.seconds, r.sender_cpu, r.receiver_cpu, r.ok ? "" : "  FAILED");
}

struct Protocol {
  const char* title;
  const char* code;
  const char* lrzsz_sender;
  const char* lrzsz_receiver;
  bool batch;
};

void Unpaced(bool quick) {
  const Protocol protocols[] = {
      {"XMODEM-1k CRC", "X1C", "sx -k", "rx -c", false},
      {"YMODEM-1k", "Y1", "sb -k", "rb -y", true},
  };
  const std::size_t sizes[] = {quick ? 256u << 10 : 1u << 20, quick ? 1u << 20 : 16u << 20};
  std::printf("Unpaced pty, time until the receiver has the whole file\n");
  for (const Protocol& p : protocols) {
    for (std::size_t size : sizes) {
      Scratch s;
      const std::string name = "payload.bin";
      WritePayload(s.root / "ours" / name, size);
      WritePayload(s.root / "a" / name, size);
      const std::string rx = std::string(p.lrzsz_receiver) + (p.batch ? "" : " " + name);
      const std::string tx = std::string(p.lrzsz_sender) + " " + name;
      std::printf("%s, %zu bytes\n", p.title, size);
      Result alone, send, recv;
      if (only.empty() || only == "lrzsz") alone = LrzszAlone(s, name, size, tx, rx, 0);
      fs::remove(s.root / "b" / name);
      if (only.empty() || only == "send") send = QuolanSends(s, p.code, name, size, rx, 0);
      fs::remove(s.root / "ours" / name);
      if (only.empty() || only == "receive") recv = QuolanReceives(s, p.code, name, size, tx, 0);
      Print((std::string(p.lrzsz_sender) + " -> " + p.lrzsz_receiver).c_str(), alone, size);
      Print((std::string("Quolan -> ") + p.lrzsz_receiver).c_str(), send, size);
      Print((std::string(p.lrzsz_sender) + " -> Quolan").c_str(), recv, size);
      const double mb = static_cast<double>(size) / 1e6;
      if (!only.empty()) continue;
      std::printf("  ratio send %.2f, receive %.2f;  cpu per MB: lrzsz sending %.4f s, Quolan sending %.4f s,"
                  " lrzsz receiving %.4f s, Quolan receiving %.4f s\n",
                  alone.seconds / send.seconds, alone.seconds / recv.seconds, alone.sender_cpu / mb,
                  send.sender_cpu / mb, alone.receiver_cpu / mb, recv.receiver_cpu / mb);
    }
  }
}

void PacedRuns(bool quick) {
  const Protocol protocols[] = {
      {"XMODEM-1k CRC", "X1C", "sx -k", "rx -c", false},
      {"XMODEM CRC (128)", "XC", "sx", "rx -c", false},
  };
  std::printf("Paced line, efficiency = payload bytes per second / (baud / 10)\n");
  for (double baud : {9600.0, 115200.0}) {
    if (rate > 0 && baud != rate) continue;
    // About 30 s of line time at each rate.
    const std::size_t size = static_cast<std::size_t>(baud / 10 * (quick ? 8 : 30)) / 1024 * 1024;
    for (const Protocol& p : protocols) {
      Scratch s;
      const std::string name = "payload.bin";
      WritePayload(s.root / "ours" / name, size);
      WritePayload(s.root / "a" / name, size);
      const std::string rx = std::string(p.lrzsz_receiver) + " " + name;
      const std::string tx = std::string(p.lrzsz_sender) + " " + name;
      std::printf("%s at %.0f baud, %zu bytes\n", p.title, baud, size);
      const double line = baud / 10;
      Result alone, send, recv;
      if (only.empty() || only == "lrzsz") alone = LrzszAlone(s, name, size, tx, rx, baud);
      fs::remove(s.root / "b" / name);
      if (only.empty() || only == "send") send = QuolanSends(s, p.code, name, size, rx, baud);
      fs::remove(s.root / "ours" / name);
      if (only.empty() || only == "receive") recv = QuolanReceives(s, p.code, name, size, tx, baud);
      for (auto [what, r] : {std::pair{"lrzsz -> lrzsz", alone}, std::pair{"Quolan -> lrzsz", send},
                             std::pair{"lrzsz -> Quolan", recv}}) {
        if (r.seconds == 0 && !r.ok) continue;  // not run (--only)
        std::printf("  %-18s file whole %8.3f s, efficiency %.3f;  sender's EOT delivered %8.3f s,"
                    " efficiency %.3f%s\n",
                    what, r.seconds, static_cast<double>(size) / r.seconds / line, r.end_seconds,
                    static_cast<double>(size) / r.end_seconds / line, r.ok ? "" : "  FAILED");
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool paced = false, quick = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--paced") == 0) paced = true;
    if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) rate = std::atof(argv[++i]);
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  relay_binary = (fs::read_symlink("/proc/self/exe").parent_path() / "bench_line_relay").string();
  platform::dos::SetExitProc(nullptr);
  peer::RecordingClock clock(platform::dos::TheClock(), 64);  // cheap while transfers run
  recorder = &clock;
  platform::dos::SetClock(&clock);
  platform::screen::StartHeadless();
  app::ResetSharedState();
  ui::toolkit::MouseInUse = false;
  const fs::path start = fs::current_path();
  if (paced) {
    PacedRuns(quick);
  } else {
    Unpaced(quick);
  }
  fs::current_path(start);
  platform::screen::Stop();
  platform::dos::SetClock(nullptr);
  return 0;
}
