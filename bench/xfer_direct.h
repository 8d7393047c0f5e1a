// The transfer benchmark's runs on a plain link: one socat pty pair per run
// (`socat pty,raw,echo=0,link=A pty,raw,echo=0,link=B`), every program
// directly on its end, no relay: Quolan's COM1 is one end, an lrzsz program
// has the other as its standard input and output. lrzsz -> lrzsz runs on
// the same kind of pair, the sender on A and the receiver on B.
//
// A run starts when the receiving side is started (an lrzsz receiver) or
// given its last key (Quolan), with the sender already started and waiting,
// and ends when the receiving side has the whole file and has exited (the
// shell that ran an lrzsz receiver writes a mark file) or reported (Quolan's
// status line). lrzsz flushes its tty as it exits, which may drop its last
// ACK; so once the receiver is done this benchmark opens its end of the
// pair itself and acknowledges whatever the sender sends again (a re-sent
// EOT or end-of-batch block), and that wait counts against neither side.
// CPU and context switches: every thread of quolan (/proc), an lrzsz
// program and its shell (wait4), each over the whole run.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "bench/xfer_runs.h"

namespace xfer {

// One socat pty pair, its two ends as links in the scratch directory.
class SocatPair {
 public:
  explicit SocatPair(const Scratch& s) : a_(s.tty("ttyA")), b_(s.tty("ttyB")) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string x = "pty,raw,echo=0,link=" + a_, y = "pty,raw,echo=0,link=" + b_;
      execlp("socat", "socat", x.c_str(), y.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500 && !(Exists(a_) && Exists(b_)); ++i) poll(nullptr, 0, 5);
    ok_ = Exists(a_) && Exists(b_);
  }
  ~SocatPair() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  SocatPair(const SocatPair&) = delete;
  SocatPair& operator=(const SocatPair&) = delete;

  bool ok() const { return ok_; }
  const std::string& a() const { return a_; }
  const std::string& b() const { return b_; }

 private:
  static bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  }
  std::string a_, b_;
  pid_t pid_ = -1;
  bool ok_ = false;
};

// The receiving end, taken over once the receiver is done: every burst the
// sender sends (a re-sent EOT, the end-of-batch block) is answered by ACK
// once the line has been quiet for a moment; and a sender that still waits
// a while after the receiver left, having heard nothing, gets the ACK that
// was lost (sb waits a minute for it before it sends again).
class LateAnswer {
 public:
  explicit LateAnswer(const std::string& device) {
    fd_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~LateAnswer() {
    if (fd_ >= 0) close(fd_);
  }
  LateAnswer(const LateAnswer&) = delete;
  LateAnswer& operator=(const LateAnswer&) = delete;

  // Looks at the line for at most `ms`, answering what came.
  void Ack() { [[maybe_unused]] ssize_t n = write(fd_, "\x06", 1); }

  void Serve(int ms) {
    if (fd_ < 0) return poll(nullptr, 0, ms), void();
    pollfd p{fd_, POLLIN, 0};
    const bool came = poll(&p, 1, ms) > 0 && (p.revents & POLLIN) != 0;
    char buf[4096];
    bool got = false;
    while (came && read(fd_, buf, sizeof buf) > 0) got = true;
    if (got) {
      heard_ = true;
    } else if (heard_) {
      heard_ = false;
      Ack();
    }
  }

 private:
  int fd_ = -1;
  bool heard_ = false;
};

// What every thread of a quolan costs from its making to Take.
class Meter {
 public:
  explicit Meter(pid_t pid)
      : pid_(pid), cpu0_(bench::CpuSeconds(pid)), switches0_(bench::ContextSwitches(pid)) {}
  void Take(double& cpu, int64_t& switches) const {
    cpu = bench::CpuSeconds(pid_) - cpu0_;
    switches = bench::ContextSwitches(pid_) - switches0_;
  }

 private:
  pid_t pid_;
  double cpu0_;
  int64_t switches0_;
};

inline std::string Direct(const std::string& program, const std::string& dir, const std::string& tty) {
  const std::string t = peer::Quote(tty);
  return "cd " + peer::Quote(dir) + " && " + program + " <" + t + " >" + t + " 2>/dev/null";
}

// An lrzsz sender of the job's files on `tty`.
inline std::string DirectSender(const Scratch& s, const Job& j, const std::string& tty) {
  return Direct("exec " + j.sx + Names(j), s.src().string(), tty);
}

// An lrzsz receiver in dst/ on `tty`; its shell writes the mark "done".
inline std::string DirectReceiver(const Scratch& s, const Job& j, const std::string& tty) {
  const std::string name = j.ymodem ? "" : " " + j.files[0].name;
  return Direct(j.rx + name, s.dst().string(), tty) + "; : > ../done";
}

// Until `sender_done` says so (at most 40 s), answers on `tty` what the
// sender sends after the receiver has gone, draining `q` if there is one.
template <typename Done>
void AnswerLateSender(const std::string& tty, QuolanSession* q, Done sender_done) {
  LateAnswer answer(tty);
  const int64_t start = NowUs();
  bool acked = false;
  while (!sender_done() && NowUs() < start + 40000000) {
    if (!acked && NowUs() > start + 300000) {
      answer.Ack();
      acked = true;
    }
    answer.Serve(10);
    if (q != nullptr) q->Drain();
  }
}

inline Figures DirectLrzszPair(const Scratch& s, const Job& j) {
  Figures f;
  SocatPair pair(s);
  if (!pair.ok()) return f.why = "no socat pair", f;
  FileMark done(s.root.string(), "done");
  bench::Program sender(DirectSender(s, j, pair.a()));
  poll(nullptr, 0, 200);  // it opens the line and waits for the receiver
  const int64_t t0 = NowUs();
  bench::Program receiver(DirectReceiver(s, j, pair.b()));
  if (!Pump({}, {&done}, j.limit_s * 1000, [&done] { return done.at() >= 0; })) f.why = "no end in time";
  f.seconds = Seconds(t0, done.at());
  receiver.Reap(5000);
  AnswerLateSender(pair.b(), nullptr, [&] { return sender.Ended(); });
  if (!sender.Reap(1000) && f.why.empty()) f.why = "the sender failed (" + std::to_string(sender.status()) + ")";
  f.sender_cpu = sender.cpu_seconds;
  f.receiver_cpu = receiver.cpu_seconds;
  f.sender_switches = sender.context_switches;
  f.receiver_switches = receiver.context_switches;
  f.ok = f.why.empty();
  return f;
}

inline Figures DirectQuolanSends(const Scratch& s, const Job& j) {
  Figures f;
  SocatPair pair(s);
  if (!pair.ok()) return f.why = "no socat pair", f;
  FileMark done(s.root.string(), "done");
  auto q = QuolanWaitingToSend(s, j, pair.a(), f.why);
  if (q == nullptr) return f;
  Meter quolan(q->pid());
  const int64_t t0 = NowUs();
  bench::Program receiver(DirectReceiver(s, j, pair.b()));
  if (!Pump({q.get()}, {&done}, j.limit_s * 1000, [&done] { return done.at() >= 0; })) {
    f.why = "no end in time; Quolan's status \"" + q->screen().Status() + "\"";
  }
  f.seconds = Seconds(t0, done.at());
  receiver.Reap(5000);
  AnswerLateSender(pair.b(), q.get(), [&] { return ReportedDone(*q, false, j.ymodem); });
  if (!ReportedDone(*q, false, j.ymodem) && f.why.empty()) f.why = "quolan did not report the end";
  quolan.Take(f.sender_cpu, f.sender_switches);
  f.receiver_cpu = receiver.cpu_seconds;
  f.receiver_switches = receiver.context_switches;
  q->Stop();
  f.ok = f.why.empty();
  return f;
}

inline Figures DirectQuolanReceives(const Scratch& s, const Job& j) {
  Figures f;
  SocatPair pair(s);
  if (!pair.ok()) return f.why = "no socat pair", f;
  std::string last_key;
  auto q = QuolanAboutToReceive(s, j, pair.a(), f.why, last_key);
  if (q == nullptr) return f;
  bench::Program sender(DirectSender(s, j, pair.b()));
  poll(nullptr, 0, 200);  // it opens the line and waits for the receiver
  Meter quolan(q->pid());
  const int64_t t0 = NowUs();
  q->Type(last_key);
  f.seconds = Seconds(t0, QuolanReceiveEnd(*q, j, f));
  quolan.Take(f.receiver_cpu, f.receiver_switches);
  if (!sender.Reap(10000) && f.why.empty()) f.why = "the sender failed";
  f.sender_cpu = sender.cpu_seconds;
  f.sender_switches = sender.context_switches;
  q->Stop();
  f.ok = f.why.empty();
  return f;
}

}  // namespace xfer
