// Received files under a temporary name, put in place when complete; the
// reasons a write failure is reported with; the file services' start-up.
#include "platform/dos/temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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
constexpr char kTempPrefix[] = ".QLN";
constexpr char kTempSuffix[] = ".$$$";
constexpr std::size_t kTempDigits = 6;
constexpr mode_t kPermissionBits = 0777;  // never set-id or sticky from the replaced file

// The temporary that the exit hook removes: its absolute path, readable from
// the exit chain whatever it interrupted (the flag is cleared while the path
// changes).
char g_pending[4096];
volatile sig_atomic_t g_pending_set = 0;
ExitProc g_previous_exit = nullptr;
timespec g_started{};  // when StartFileServices ran: the program's start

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
    const std::string temp = JoinPath(dir, kTempPrefix + Suffix() + kTempSuffix);
    int fd;
    do {
      fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      errno_ = errno;
      return PathError(temp, errno);
    }
    flock(fd, LOCK_EX | LOCK_NB);  // held until it is in place: not a leftover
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
  struct stat st {};
  if (rc == kOk && lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) rc = kAccessDenied;
  // Renamed while still open, and so still locked: a program starting
  // meanwhile never takes it for a leftover. The data are on the disk
  // already, so closing has nothing left to fail on.
  if (rc == kOk && rename(temp_.c_str(), target_.c_str()) != 0) {
    errno_ = errno;
    rc = DosErrorFromErrno(errno_);
  }
  if (rc != kOk) {
    Discard();
    return rc;
  }
  close(fd_);
  fd_ = -1;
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

bool WriteWholeFile(const std::string& target, const std::string& data) {
  TemporaryFile file;
  return file.Create(target) == kOk && file.Write(data.data(), data.size()) == kOk && file.Commit() == kOk;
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

bool IsTemporaryName(const std::string& name) {
  const std::size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
  if (name.size() != prefix + kTempDigits + suffix) return false;
  if (name.compare(0, prefix, kTempPrefix) != 0 || name.compare(prefix + kTempDigits, suffix, kTempSuffix) != 0) {
    return false;
  }
  for (std::size_t i = prefix; i < prefix + kTempDigits; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

int RemoveLeftoverTemporaries(const std::string& dir, const timespec& started) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return 0;
  int removed = 0;
  while (dirent* e = readdir(d)) {
    if (!IsTemporaryName(e->d_name)) continue;
    const std::string path = JoinPath(dir, e->d_name);
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {}, now {};
    const bool old = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                     (st.st_mtim.tv_sec < started.tv_sec ||
                      (st.st_mtim.tv_sec == started.tv_sec && st.st_mtim.tv_nsec < started.tv_nsec));
    // Locked: a running receive (of this program or another instance) has it.
    // The name must still be this file when it goes.
    if (old && flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino &&
        now.st_dev == st.st_dev && unlink(path.c_str()) == 0) {
      ++removed;
    }
    close(fd);
  }
  closedir(d);
  return removed;
}

int RemoveLeftoverTemporaries(const std::string& dir) { return RemoveLeftoverTemporaries(dir, g_started); }

void StartFileServices() {
  if (g_started.tv_sec == 0) clock_gettime(CLOCK_REALTIME, &g_started);
  signal(SIGXFSZ, SIG_IGN);
  if (GetExitProc() != FileServicesExit) {
    g_previous_exit = GetExitProc();
    SetExitProc(FileServicesExit);
  }
}

}  // namespace platform::dos
