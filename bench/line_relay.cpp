// A relay between two ends of a serial line, for the transfer benchmark and
// the interop tests: it can deliver each direction at a real line's rate
// (10 bits a byte at a given baud) and inject the faults that a real line
// shows (a lost ACK, a damaged block).
//
//   bench_line_relay [options] END END
//
// An END is one of
//   pty:PATH   a new pseudo-terminal in raw mode, its device linked at PATH
//              (the relay keeps the device open itself, so that the line
//              stays up while nobody else has it open)
//   tty:PATH   an existing tty, opened in raw mode
//   exec:CMD   `sh -c CMD`, in its own process group, its standard input and
//              output on pipes (lrzsz flushes a tty before it exits, which
//              drops its last bytes; on pipes nothing is dropped)
//
// Options:
//   --baud N          deliver each direction at most N/10 bytes a second
//   --wait-go         start the exec ends only after a line on standard input
//   --drop-ack=S:N    drop the N-th ACK (6) travelling from end S (1 or 2)
//   --damage-block=S  flip a bit in the first block travelling from end S
//                     (byte 20 after its first SOH or STX)
//   --cut-after=S:N   after N bytes from end S, the peer goes away: the exec
//                     ends are killed and nothing more is delivered
//
// Line faults (see the functions under "Line faults" below):
//   --flip-block=S:K:I:MASK   XOR byte I (0 is the header) of the K-th block
//                     from end S (1 is the first) with MASK (0x.. or decimal);
//                     a block is a run of bytes from S that begins with SOH
//                     or STX after the other end has sent something
//   --noise=SEED:FLIP:DROP    in both directions, each byte is dropped with
//                     probability DROP, or else has one of its bits (chosen
//                     at random) inverted with probability FLIP; seeded, so
//                     the same SEED damages the same bytes of the same talk
//   --signal-after=S:N:SIG    after N bytes from end S, its command gets
//                     signal SIG (9: a sender killed; 2: lrzsz cancels);
//                     the line stays up until the relay is ended (SIGTERM)
//   --hangup-after=S:N        after N bytes from end S, the pty ends close
//                     (the device hangs up) and the exec ends are killed
// A fault of --signal-after or --hangup-after prints "fault" when it happens.
//
// It prints "ready" on standard output once every pty link exists, and when
// the exec ends have ended (and what they sent has been delivered) it prints
// "exit STATUS cpu SECONDS" for each (the CPU time of the command and its
// children), then "last S SECONDS" for each end S: the CLOCK_MONOTONIC time
// at which the last byte from that end was delivered (for a sender, its
// EOT: the moment the receiver has the whole file and its end), then
// "noise S FLIPPED DROPPED" for the bytes from each end S, and ends.
// SIGTERM ends it at once, killing the exec ends.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>

namespace {

constexpr std::size_t kQueueLimit = 4096;  // a direction reads no more while this much waits
constexpr uint8_t kAck = 6, kSoh = 1, kStx = 2;

double NowSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void MakeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  tcsetattr(fd, TCSANOW, &t);
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "bench_line_relay: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

struct End {
  std::string address;
  int in = -1;    // the relay reads what this end sends
  int out = -1;   // the relay writes what this end receives
  int keep = -1;  // pty: the device side, held open
  pid_t pid = -1; // exec: the command
  bool exited = false;
  bool eof = false;
  int status = 0;
  double cpu = 0;
  std::string link;
  std::string command;
};

// One direction of the line: bytes read from `from`, waiting for delivery
// to `to`.
struct Direction {
  End* from = nullptr;
  End* to = nullptr;
  std::deque<uint8_t> queue;
  double line_free = 0;  // when the line finished (will finish) its last byte
  int acks_seen = 0;
  int drop_ack = 0;      // drop this ACK (1-based); 0 none
  bool damage = false;
  int damage_at = -1;    // bytes until the one to damage; -1 before the first header
  bool blocked = false;  // the last write found no room
  long cut_after = -1;   // bytes to pass before the line goes dead; -1 never
  long passed = 0;
  double last_delivery = 0;
};

bool line_cut = false;

void OpenEnd(End& e) {
  if (e.address.rfind("pty:", 0) == 0) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) Die("openpty");
    MakeRaw(slave);
    MakeRaw(master);
    e.link = e.address.substr(4);
    unlink(e.link.c_str());
    if (symlink(ttyname(slave), e.link.c_str()) != 0) Die("symlink " + e.link);
    e.in = e.out = master;
    e.keep = slave;
    SetNonBlocking(master);
  } else if (e.address.rfind("tty:", 0) == 0) {
    const int fd = open(e.address.c_str() + 4, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) Die("open " + e.address.substr(4));
    MakeRaw(fd);
    e.in = e.out = fd;
  } else if (e.address.rfind("exec:", 0) == 0) {
    e.command = e.address.substr(5);
  } else {
    errno = EINVAL;
    Die("unknown end " + e.address);
  }
}

void StartExec(End& e) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) Die("pipe");
  const pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    setpgid(0, 0);
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[0]);
    close(to_child[1]);
    close(from_child[0]);
    close(from_child[1]);
    signal(SIGPIPE, SIG_DFL);
    execl("/bin/sh", "sh", "-c", e.command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  close(to_child[0]);
  close(from_child[1]);
  e.pid = pid;
  e.out = to_child[1];
  e.in = from_child[0];
  SetNonBlocking(e.in);
  SetNonBlocking(e.out);
}

volatile sig_atomic_t stop_requested = 0;
void OnTerm(int) { stop_requested = 1; }

End ends[2];

void KillExecs() {
  for (End& e : ends) {
    if (e.pid > 0 && !e.exited) kill(-e.pid, SIGKILL);
  }
}

// ---- Line faults ------------------------------------------------------------

// What the line does to the bytes of one direction (index 0: from end 1).
struct LineFaults {
  // --flip-block
  int flip_block = 0;      // the block to damage, from 1; 0 none
  int flip_at = 0;         // its byte
  uint8_t flip_mask = 0;
  int blocks = 0;          // blocks seen from this end
  int block_pos = -1;      // the position of the last byte in its block; -1 outside one
  bool other_spoke = true; // the other end sent something since this end's last byte
  // --noise
  double flip = 0;
  double drop = 0;
  std::mt19937_64 random;
  long flipped = 0, dropped = 0;  // what the noise did
  // --signal-after and --hangup-after
  long fault_after = -1;   // bytes from this end before the fault; -1 none
  int fault_signal = 0;    // 0: hang up
  long seen = 0;
};

LineFaults faults[2];
bool linger = false;  // the line stays up after the exec ends ended

void Report(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// --flip-block=S:K:I:MASK
bool ParseFlipBlock(const std::string& a) {
  unsigned end = 0, block = 0, at = 0;
  int mask = 0;
  if (std::sscanf(a.c_str(), "--flip-block=%u:%u:%u:%i", &end, &block, &at, &mask) != 4 ||
      end < 1 || end > 2) {
    return false;
  }
  LineFaults& f = faults[end - 1];
  f.flip_block = static_cast<int>(block);
  f.flip_at = static_cast<int>(at);
  f.flip_mask = static_cast<uint8_t>(mask);
  return true;
}

// --noise=SEED:FLIP:DROP
bool ParseNoise(const std::string& a) {
  unsigned long long seed = 0;
  double flip = 0, drop = 0;
  if (std::sscanf(a.c_str(), "--noise=%llu:%lf:%lf", &seed, &flip, &drop) != 3) return false;
  for (int i = 0; i < 2; ++i) {
    faults[i].flip = flip;
    faults[i].drop = drop;
    faults[i].random.seed(seed * 2 + static_cast<unsigned long long>(i));
  }
  return true;
}

// --signal-after=S:N:SIG and --hangup-after=S:N
bool ParseFaultAfter(const std::string& a) {
  unsigned end = 0;
  long after = 0;
  int sig = 0;
  if (std::sscanf(a.c_str(), "--signal-after=%u:%ld:%d", &end, &after, &sig) == 3 && end >= 1 && end <= 2 &&
      sig > 0) {
    faults[end - 1].fault_after = after;
    faults[end - 1].fault_signal = sig;
    linger = true;
    return true;
  }
  if (std::sscanf(a.c_str(), "--hangup-after=%u:%ld", &end, &after) == 2 && end >= 1 && end <= 2) {
    faults[end - 1].fault_after = after;
    faults[end - 1].fault_signal = 0;
    return true;
  }
  return false;
}

// The pty ends close, as a device that goes away; the exec ends are ended.
void HangUp() {
  for (End& e : ends) {
    if (e.keep < 0) continue;
    close(e.in);
    close(e.keep);
    e.in = e.out = e.keep = -1;
  }
  KillExecs();
}

// Applies the line's faults to byte `b` from end `from` (0 or 1); false
// when the byte is lost.
bool LineFault(int from, uint8_t& b) {
  LineFaults& f = faults[from];
  faults[1 - from].other_spoke = true;
  if (f.fault_after >= 0 && f.seen++ == f.fault_after) {
    if (f.fault_signal > 0) {
      if (ends[from].pid > 0) kill(-ends[from].pid, f.fault_signal);
    } else {
      HangUp();
    }
    Report("fault");
  }
  if (f.other_spoke) {
    f.other_spoke = false;
    f.block_pos = b == kSoh || b == kStx ? 0 : -1;
    if (f.block_pos == 0) ++f.blocks;
  } else if (f.block_pos >= 0) {
    ++f.block_pos;
  }
  if (f.block_pos == f.flip_at && f.blocks == f.flip_block) b ^= f.flip_mask;
  if (f.flip > 0 || f.drop > 0) {
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(f.random);
    if (u < f.drop) {
      ++f.dropped;
      return false;
    }
    if (u < f.drop + f.flip) {
      b ^= static_cast<uint8_t>(1u << (f.random() % 8));
      ++f.flipped;
    }
  }
  return true;
}

// Takes in what `d.from` sent, applying the faults.
void Take(Direction& d, const uint8_t* bytes, ssize_t n) {
  // A byte that finds the line idle starts now: an idle line saves nothing up.
  if (d.queue.empty()) {
    const double now = NowSeconds();
    if (d.line_free < now) d.line_free = now;
  }
  for (ssize_t i = 0; i < n; ++i) {
    if (line_cut) return;
    if (d.cut_after >= 0 && d.passed++ >= d.cut_after) {
      line_cut = true;
      KillExecs();
      return;
    }
    uint8_t b = bytes[i];
    if (!LineFault(d.from == &ends[0] ? 0 : 1, b)) continue;
    if (d.to->out < 0) continue;  // hung up
    if (d.drop_ack > 0 && b == kAck && ++d.acks_seen == d.drop_ack) continue;
    if (d.damage) {
      if (d.damage_at < 0 && (b == kSoh || b == kStx)) {
        d.damage_at = 20;
      } else if (d.damage_at > 0 && --d.damage_at == 0) {
        b ^= 0x08;
        d.damage = false;
      }
    }
    d.queue.push_back(b);
  }
}

}  // namespace

int main(int argc, char** argv) {
  double baud = 0;
  bool wait_go = false;
  Direction dirs[2];
  int n_ends = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--baud" && i + 1 < argc) {
      baud = std::atof(argv[++i]);
    } else if (a == "--wait-go") {
      wait_go = true;
    } else if (a.rfind("--drop-ack=", 0) == 0 && a.size() > 13) {
      dirs[a[11] == '2' ? 1 : 0].drop_ack = std::atoi(a.c_str() + 13);
    } else if (a.rfind("--cut-after=", 0) == 0 && a.size() > 14) {
      dirs[a[12] == '2' ? 1 : 0].cut_after = std::atol(a.c_str() + 14);
    } else if (a.rfind("--damage-block=", 0) == 0 && a.size() > 15) {
      dirs[a[15] == '2' ? 1 : 0].damage = true;
    } else if (a.rfind("--flip-block=", 0) == 0 ? ParseFlipBlock(a)
               : a.rfind("--noise=", 0) == 0  ? ParseNoise(a)
               : a.rfind("--signal-after=", 0) == 0 || a.rfind("--hangup-after=", 0) == 0 ? ParseFaultAfter(a)
                                                                                          : false) {
      // a line fault, taken
    } else if (n_ends < 2) {
      ends[n_ends++].address = a;
    } else {
      std::fprintf(stderr, "usage: %s [--baud N] [--wait-go] [--drop-ack=S:N] [--damage-block=S] END END\n", argv[0]);
      return 2;
    }
  }
  if (n_ends != 2) {
    std::fprintf(stderr, "usage: %s [options] END END\n", argv[0]);
    return 2;
  }
  // A line delivers each byte on time: no timer slack on the waits.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTERM, OnTerm);
  signal(SIGINT, OnTerm);
  for (End& e : ends) OpenEnd(e);
  std::printf("ready\n");
  std::fflush(stdout);
  if (wait_go) {
    char line[64];
    if (std::fgets(line, sizeof line, stdin) == nullptr) return 0;
  }
  for (End& e : ends) {
    if (!e.command.empty()) StartExec(e);
  }
  dirs[0].from = &ends[0];
  dirs[0].to = &ends[1];
  dirs[1].from = &ends[1];
  dirs[1].to = &ends[0];
  const double byte_time = baud > 0 ? 10.0 / baud : 0;

  for (;;) {
    if (stop_requested) {
      KillExecs();
      return 1;
    }
    // Exec ends that ended.
    bool all_exec_done = true, any_exec = false;
    for (End& e : ends) {
      if (e.pid <= 0) continue;
      any_exec = true;
      if (!e.exited) {
        int status = 0;
        rusage ru{};
        if (wait4(e.pid, &status, WNOHANG, &ru) == e.pid) {
          e.exited = true;
          e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          e.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                  static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
        }
      }
      if (!e.exited || !e.eof) all_exec_done = false;
    }
    const bool queues_empty = dirs[0].queue.empty() && dirs[1].queue.empty();
    if (any_exec && all_exec_done && queues_empty && !linger) break;

    // Deliver what is due.
    const double now = NowSeconds();
    double wake = -1;  // seconds until the next byte is due; -1 when none waits
    for (Direction& d : dirs) {
      if (d.to->out < 0) d.queue.clear();  // that end hung up: nothing more reaches it
      if (d.queue.empty()) continue;
      std::size_t due = d.queue.size();
      if (byte_time > 0) {
        // The bytes whose last bit has gone by now.
        const double whole = (now - d.line_free) / byte_time + 1e-6;
        due = whole < 1 ? 0 : static_cast<std::size_t>(whole);
        if (due > d.queue.size()) due = d.queue.size();
      }
      if (due > 0) {
        uint8_t chunk[4096];
        std::size_t k = 0;
        for (; k < due && k < sizeof chunk; ++k) chunk[k] = d.queue[k];
        const ssize_t w = write(d.to->out, chunk, k);
        d.blocked = w < 0 && errno == EAGAIN;
        if (w > 0) {
          d.last_delivery = NowSeconds();
          d.queue.erase(d.queue.begin(), d.queue.begin() + w);
          if (byte_time > 0) d.line_free += static_cast<double>(w) * byte_time;
        } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
          d.queue.clear();  // the receiving end went away
        }
      }
      if (!d.queue.empty() && byte_time > 0 && !d.blocked) {
        const double t = d.line_free + byte_time - NowSeconds();
        const double due_in = t > 0 ? t : 0;  // overdue: at once
        if (wake < 0 || due_in < wake) wake = due_in;
      }
    }

    // Wait for input, room, or the next byte's time.
    pollfd fds[4];
    int nfds = 0;
    Direction* readers[2] = {nullptr, nullptr};
    for (Direction& d : dirs) {
      if (d.from->in >= 0 && !d.from->eof && d.queue.size() < kQueueLimit) {
        fds[nfds] = {d.from->in, POLLIN, 0};
        readers[nfds++] = &d;
      }
    }
    const int n_readers = nfds;
    for (Direction& d : dirs) {
      if (!d.queue.empty() && d.to->out >= 0 && (byte_time == 0 || d.blocked)) {
        fds[nfds++] = {d.to->out, POLLOUT, 0};
      }
    }
    int timeout_ms = 50;  // also the look at exec ends that ended
    if (wake >= 0) timeout_ms = wake < 0.001 ? 1 : static_cast<int>(wake * 1000);
    if (timeout_ms > 50) timeout_ms = 50;
    timespec ts{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    if (wake >= 0 && wake < 0.001) ts = {0, static_cast<long>((wake > 0 ? wake : 0) * 1e9)};
    const int r = ppoll(fds, static_cast<nfds_t>(nfds), &ts, nullptr);
    if (r < 0 && errno != EINTR) Die("poll");
    for (int i = 0; i < n_readers && r > 0; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      uint8_t buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        Take(*readers[i], buf, n);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        readers[i]->from->eof = true;  // an exec end closed its output
      }
    }
  }
  // What was delivered to a pty may still wait unread in its device: stay
  // until it has been read (at most 2 s), so that closing loses nothing.
  // The kernel hands what was written to the master on to the device's
  // input a moment later, from a work queue; until then FIONREAD counts 0
  // for it, and closing the master then throws it away. So the count is
  // first looked at after a pause far longer than that hand-over.
  poll(nullptr, 0, 50);
  for (End& e : ends) {
    if (e.keep < 0) continue;
    for (int i = 0; i < 200; ++i) {
      int waiting = 0;
      if (ioctl(e.keep, FIONREAD, &waiting) != 0 || waiting == 0) break;
      poll(nullptr, 0, 10);
    }
  }
  for (End& e : ends) {
    if (e.pid > 0) std::printf("exit %d cpu %.3f\n", e.status, e.cpu);
    if (!e.link.empty()) unlink(e.link.c_str());
  }
  for (int i = 0; i < 2; ++i) std::printf("last %d %.6f\n", i + 1, dirs[i].last_delivery);
  for (int i = 0; i < 2; ++i) std::printf("noise %d %ld %ld\n", i + 1, faults[i].flipped, faults[i].dropped);
  std::fflush(stdout);
  return 0;
}
