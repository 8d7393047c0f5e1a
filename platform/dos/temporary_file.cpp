// Received files under a temporary name, put in place when complete; the
// reasons a write failure is reported with; the file services' start-up.
#include "platform/dos/temporary_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/dir_entries.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"

namespace platform::dos {

namespace {

constexpr int kNameTries = 64;
constexpr mode_t kPermissionBits = 0777;  // never set-id or sticky from the replaced file

// The temporary that the exit hook removes: its absolute path, readable from
// the exit chain whatever it interrupted (the flag is cleared while the path
// changes).
char g_pending[4096];
volatile sig_atomic_t g_pending_set = 0;
ExitProc g_previous_exit = nullptr;

void Remember(const std::string& path) {
  g_pending_set = 0;
  if (path.size() >= sizeof g_pending) return;
  std::memcpy(g_pending, path.c_str(), path.size() + 1);
  g_pending_set = 1;
}

void Forget(const std::string& path) {
  if (g_pending_set && path == g_pending) g_pending_set = 0;
}

// Only async-signal-safe calls: the chain may run from a signal handler.
void FileServicesExit() {
  if (g_pending_set) {
    g_pending_set = 0;
    unlink(g_pending);
  }
  if (g_previous_exit != nullptr) g_previous_exit();
}

// Six hexadecimal digits that differ from call to call and run to run.
std::string Suffix() {
  static uint32_t x = 0;
  if (x == 0) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    x = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(ts.tv_nsec) ^
        static_cast<uint32_t>(ts.tv_sec);
    if (x == 0) x = 1;
  }
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06x", x & 0xFFFFFFu);
  return digits;
}

}  // namespace

TemporaryFile::~TemporaryFile() { Discard(); }

int TemporaryFile::Create(const std::string& target) {
  Discard();
  replaces_ = false;
  errno_ = 0;
  modified_ = -1;
  std::string path = target;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::string dir, last;
  SplitPath(path, dir, last);
  if (last.empty() || last == "." || last == "..") return kPathNotFound;
  // The directory is looked up as any path is; the name is taken as it is.
  dir = dir.empty() ? GetCurrentDir() : ResolvePath(dir);
  if (!dir.empty() && dir[0] != '/') dir = JoinPath(GetCurrentDir(), dir);
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  const std::string final_path = JoinPath(dir, last);
  mode_t mode = 0666;
  if (lstat(final_path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)) return kAccessDenied;
    replaces_ = true;
    mode = st.st_mode & kPermissionBits;
  } else if (errno != ENOENT) {
    errno_ = errno;
    return PathError(final_path, errno);
  }
  for (int i = 0; i < kNameTries; ++i) {
    const std::string temp = JoinPath(dir, ".QLN" + Suffix() + ".$$$");
    int fd;
    do {
      fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      errno_ = errno;
      return PathError(temp, errno);
    }
    if (replaces_) fchmod(fd, mode);
    fd_ = fd;
    temp_ = temp;
    target_ = final_path;
    Remember(temp_);
    return kOk;
  }
  errno_ = EEXIST;
  return kAccessDenied;
}

int TemporaryFile::Write(const void* buf, std::size_t n) {
  if (fd_ < 0) return kFileNotOpen;
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    const ssize_t w = write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      errno_ = w < 0 ? errno : ENOSPC;
      return DosErrorFromErrno(errno_);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return kOk;
}

int TemporaryFile::Commit() {
  if (fd_ < 0) return kFileNotOpen;
  int rc = kOk;
  if (modified_ >= 0) {
    // A time the system cannot set leaves the time of the last write.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modified_), 0}};
    futimens(fd_, times);
  }
  if (fsync(fd_) != 0 && errno != EINVAL) {
    errno_ = errno;
    rc = DosErrorFromErrno(errno_);
  }
  const int closed = close(fd_);
  fd_ = -1;
  if (rc == kOk && closed != 0 && errno != EINTR) {
    errno_ = errno;
    rc = DosErrorFromErrno(errno_);
  }
  struct stat st {};
  if (rc == kOk && lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) rc = kAccessDenied;
  if (rc == kOk && rename(temp_.c_str(), target_.c_str()) != 0) {
    errno_ = errno;
    rc = DosErrorFromErrno(errno_);
  }
  if (rc != kOk) {
    Discard();
    return rc;
  }
  Forget(temp_);
  temp_.clear();
  return kOk;
}

void TemporaryFile::Discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    Forget(temp_);
    temp_.clear();
  }
}

std::string WriteFailureReason(int err) {
  switch (err) {
    case ENOSPC: return "Disk full";
    case EDQUOT: return "Disk quota exceeded";
    case EFBIG: return "File too large";
    case EIO: return "Disk write error";
    default: return "";
  }
}

void StartFileServices() {
  signal(SIGXFSZ, SIG_IGN);
  if (GetExitProc() != FileServicesExit) {
    g_previous_exit = GetExitProc();
    SetExitProc(FileServicesExit);
  }
}

}  // namespace platform::dos
