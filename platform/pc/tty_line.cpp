// A COM port's tty device: open or create, line settings, exclusive use,
// bounded writes and drains, and the tty's own settings put back.
#include "platform/pc/tty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/clock.h"
#include "platform/pc/device_lock.h"

namespace platform::pc {
namespace {

struct SpeedRow {
  int rate;
  speed_t speed;
};
constexpr SpeedRow kSpeeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

// Unix98 pseudo-terminal slaves have majors 136..143.
bool IsPtySlaveFd(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return m >= 136 && m <= 143;
}

bool HungUp(int fd) {
  pollfd p{fd, 0, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::string OpenFailure(int err) {
  std::string reason = std::strerror(err);
  if (err == EACCES || err == EPERM) reason += " (add yourself to the dialout group)";
  return reason;
}

}  // namespace

speed_t SpeedForDivisor(uint16_t divisor, int* rate) {
  const int wanted = 115200 / (divisor == 0 ? 1 : divisor);
  const SpeedRow* best = &kSpeeds[0];
  for (const SpeedRow& row : kSpeeds) {
    if (std::abs(row.rate - wanted) < std::abs(best->rate - wanted)) best = &row;
  }
  if (rate != nullptr) *rate = best->rate;
  return best->speed;
}

void LineFlags(uint8_t lcr, termios& t) {
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[lcr & 0x03] | CLOCAL | CREAD;
  if ((lcr & 0x04) != 0) t.c_cflag |= CSTOPB;
  if ((lcr & 0x08) != 0) {
    t.c_cflag |= PARENB;
    const bool even = (lcr & 0x10) != 0;
    const bool stick = (lcr & 0x20) != 0;
    if (!even) t.c_cflag |= PARODD;    // odd, or mark when stuck
    if (stick) t.c_cflag |= CMSPAR;    // mark (odd) or space (even)
  }
}

TtyLine::~TtyLine() { Close(); }

bool TtyLine::OpenDevice(const std::string& path, std::string& reason) {
  Close();
  path_ = path;
  own_pty_ = false;
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // Busy: another program holds the tty's exclusive mode; say who, when
    // it holds the lock too.
    const std::string holder = err == EBUSY ? DeviceHolder(-1, path) : "";
    reason = holder.empty() ? OpenFailure(err) : "in use by " + holder;
    return false;
  }
  if (!isatty(fd)) {
    close(fd);
    reason = "not a terminal device";
    return false;
  }
  // A device that another program holds is refused now, for root too (the
  // exclusive mode lets root in); the lock itself is taken at Claim.
  if (!LockDevice(fd)) {
    reason = InUseReason(fd, path);
    close(fd);
    return false;
  }
  UnlockDevice(fd);
  Adopt(fd);
  pty_device_ = IsPtySlaveFd(fd);
  RememberLink();
  return true;
}

bool TtyLine::CreatePty(std::string& reason) {
  Close();
  const int fd = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  char name[128] = {};
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
    reason = std::strerror(errno);
    close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  // Raw from the start, so that nothing the peer or this side sends is
  // cooked or echoed before the peer sets the line up itself.
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  Adopt(fd);
  path_ = name;
  own_pty_ = true;
  pty_device_ = false;
  return true;
}

bool TtyLine::Reopen() {
  if (own_pty_ || path_.empty()) return false;
  // A pseudo-terminal's number is handed to the next terminal that opens
  // (a user's shell, a tmux pane): the same path, or a stale link left by a
  // peer that was killed, may now name somebody else's terminal. Only a
  // link created again since the device went away is taken as the peer
  // coming back; a device named directly is not opened again.
  struct stat st {};
  if (!gone_link_ || lstat(path_.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  if (st.st_ino == gone_link_ino_ && st.st_ctim.tv_sec == gone_link_ctime_.tv_sec &&
      st.st_ctim.tv_nsec == gone_link_ctime_.tv_nsec) {
    return false;
  }
  const int fd = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (!isatty(fd) || HungUp(fd)) {
    close(fd);
    return false;
  }
  // Back, but another program took it meanwhile: not ours until it lets go.
  if (claimed_ && !LockDevice(fd)) {
    close(fd);
    return false;
  }
  Adopt(fd);
  pty_device_ = IsPtySlaveFd(fd);
  stalled_ = false;
  RememberLink();
  if (claimed_) {
    saved_valid_ = tcgetattr(fd_, &saved_) == 0;
    ioctl(fd_, TIOCEXCL);
    ArmRestore();
    Apply(divisor_, lcr_);
    ModemLines(mcr_);
  }
  return true;
}

bool TtyLine::Claim(std::string& reason) {
  if (fd_ >= 0 && !own_pty_ && !LockDevice(fd_)) {
    reason = InUseReason(fd_, path_);
    return false;
  }
  claimed_ = true;
  stalled_ = false;
  if (fd_ < 0) return true;
  saved_valid_ = tcgetattr(fd_, &saved_) == 0;
  if (!own_pty_) ioctl(fd_, TIOCEXCL);
  ArmRestore();
  return true;
}

void TtyLine::ArmRestore() {
  if (saved_valid_) {
    restore_.Arm(fd_, &saved_, !own_pty_);
  } else {
    restore_.Disarm();
  }
}

void TtyLine::Apply(uint16_t divisor, uint8_t lcr) {
  divisor_ = divisor;
  lcr_ = lcr;
  if (fd_ < 0) return;
  termios t{};
  if (tcgetattr(fd_, &t) != 0) return;
  cfmakeraw(&t);
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  LineFlags(lcr, t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  const speed_t speed = SpeedForDivisor(divisor, &rate_);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  tcsetattr(fd_, TCSANOW, &t);
}

void TtyLine::ModemLines(uint8_t mcr) {
  mcr_ = mcr;
  if (fd_ < 0) return;
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return;  // a pty has no modem lines
  bits &= ~(TIOCM_DTR | TIOCM_RTS);
  if ((mcr & 0x01) != 0) bits |= TIOCM_DTR;
  if ((mcr & 0x02) != 0) bits |= TIOCM_RTS;
  ioctl(fd_, TIOCMSET, &bits);
}

void TtyLine::Drain() {
  // Wait for the queued bytes to leave, as long as they need at the line's
  // speed and two seconds more; then let tcdrain wait for the last
  // character. Output is never flushed.
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) != 0) queued = 0;
  const int64_t now = platform::dos::MonotonicMs();
  int64_t deadline = now + 2000 + int64_t{queued} * 10 * 1000 / (rate_ > 0 ? rate_ : 9600);
  if (platform::dos::EndingBySignal() && deadline > now + kEndingDrainMs) deadline = now + kEndingDrainMs;
  while (queued > 0 && platform::dos::MonotonicMs() < deadline) {
    poll(nullptr, 0, 10);
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0) queued = 0;
  }
  if (queued == 0) tcdrain(fd_);
}

void TtyLine::Release() {
  if (!claimed_) return;
  claimed_ = false;
  if (fd_ < 0) return;
  Drain();
  if (saved_valid_) tcsetattr(fd_, TCSANOW, &saved_);
  if (!own_pty_) {
    ioctl(fd_, TIOCNXCL);
    UnlockDevice(fd_);
  }
  restore_.Disarm();
}

TtyLine::Written TtyLine::Write(const uint8_t* data, std::size_t n) {
  if (fd_ < 0) return Written::kGone;
  const int64_t deadline = platform::dos::MonotonicMs() + kWriteBoundMs;
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = write(fd_, data + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      stalled_ = false;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Written::kGone;
    if (stalled_) return Written::kDropped;
    // The program is ending: what finds no room now is not waited for.
    if (platform::dos::EndingBySignal()) return Written::kDropped;
    const int64_t left = deadline - platform::dos::MonotonicMs();
    pollfd p[2] = {{fd_, POLLOUT, 0}, {platform::dos::SignalWakeFd(), POLLIN, 0}};
    const int ready = left > 0 ? poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;  // a signal is no stall; an ending one is seen above
    if (ready <= 0) {
      stalled_ = true;
      return Written::kDropped;
    }
    if ((p[0].revents & (POLLERR | POLLNVAL)) != 0) return Written::kGone;
  }
  return Written::kOk;
}

void TtyLine::MarkGone() {
  if (own_pty_ || fd_ < 0) return;
  restore_.Disarm();
  Adopt(-1);
}

void TtyLine::Adopt(int fd) {
  if (fd_ == fd) return;
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  platform::dos::WaitDescriptorsChanged();
}

void TtyLine::RememberLink() {
  struct stat st {};
  gone_link_ = lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  gone_link_ino_ = st.st_ino;
  gone_link_ctime_ = st.st_ctim;
}

void TtyLine::Close() {
  Release();
  restore_.Disarm();
  Adopt(-1);
  claimed_ = false;
  saved_valid_ = false;
  stalled_ = false;
}

}  // namespace platform::pc
