// The DOS file services on POSIX: the errno table, open files, erase, rename,
// attributes, packed time stamps, the current directory, free space and the
// environment.
//
// Choices made here:
// - errno to DOS: ENOENT is "file not found" (2); the operations that take a
//   path give "path not found" (3) instead when the directory part does not
//   exist. EEXIST is "access denied" (5), as DOS 3 reports an existing name;
//   EIO is "hardware failure" (162); ENXIO, ENODEV and ENOMEDIUM are "drive
//   not ready" (152); an errno without a DOS counterpart is 162 too.
// - Read-only (the owner lacks write permission) is checked on the mode bits
//   before any open for writing, so that it holds for root as well. Erase and
//   Rename refuse a read-only file, and Erase a directory, with 5, as DOS does.
// - Rename does not replace an existing name (5), as on DOS; a name that
//   differs from an existing one only in case counts as existing unless it
//   is the file being renamed.
// - Create with no_follow refuses a link planted under the name with 5.
// - PackDosTime keeps month, day and time of a year before 1980 and shows
//   the year as 1980; years after 2107 show as 2107.
// - Open does not wait for the other end of a named pipe: reading one that
//   has no writer gives an empty file, writing one without a reader fails
//   with 152.
// - GetCurrentDir gives "." when the current directory cannot be read (it
//   was removed).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/dos/dir_entries.h"
#include "platform/dos/files.h"

namespace platform::dos {

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
    case EXDEV: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kOutOfMemory;
    case EINVAL: return kInvalidAccessCode;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EROFS: return kWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return kDriveNotReady;
    case EIO:
    default: return kGeneralFailure;
  }
}

int PathError(const std::string& path, int err) {
  if (err != ENOENT) return DosErrorFromErrno(err);
  std::string dir, last;
  SplitPath(path, dir, last);
  struct stat st {};
  if (!dir.empty() && (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return kPathNotFound;
  return kFileNotFound;
}

bool StatEntry(const std::string& path, struct stat& st) {
  return stat(path.c_str(), &st) == 0 || lstat(path.c_str(), &st) == 0;
}

uint8_t AttributesOf(const std::string& name, const struct stat& st) {
  uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) {
    attr |= kAttrDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    attr |= kAttrSystem;
  }
  if (!(st.st_mode & S_IWUSR) && !S_ISLNK(st.st_mode)) attr |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= kAttrHidden;
  return attr;
}

namespace {

// The real path of `path`, or "" for an empty one.
std::string Resolved(const std::string& path) { return ResolvePath(path); }

// True when `path` is an existing read-only regular file.
bool IsReadOnlyFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

}  // namespace

// ---- File ----

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int File::Open(const std::string& path, OpenMode mode) {
  Close();
  if (path.empty()) return kFileNotFound;
  const std::string real = Resolved(path);
  struct stat st {};
  if (stat(real.c_str(), &st) != 0) return PathError(real, errno);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kWrite: flags |= O_WRONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    default: return kInvalidAccessCode;
  }
  if (mode != OpenMode::kRead && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return kAccessDenied;
  // A named pipe must not hold the program up until a writer or reader comes
  // along: it is opened without waiting, then used as a blocking file.
  int fd;
  do {
    fd = open(real.c_str(), flags | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return PathError(real, errno);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  return kOk;
}

int File::Create(const std::string& path, bool no_follow) {
  Close();
  if (path.empty()) return kPathNotFound;
  const std::string real = Resolved(path);
  struct stat st {};
  if (no_follow && lstat(real.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return kAccessDenied;
  if (stat(real.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return kAccessDenied;
    if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return kAccessDenied;
  }
  int flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0);
  int fd;
  do {
    fd = open(real.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (no_follow && errno == ELOOP) return kAccessDenied;
    return PathError(real, errno);
  }
  fd_ = fd;
  return kOk;
}

int File::Close() {
  if (fd_ < 0) return kOk;
  int rc = close(fd_);
  fd_ = -1;
  if (rc != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return kOk;
}

int File::Read(void* buf, std::size_t n, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return kFileNotOpen;
  ssize_t r;
  do {
    r = read(fd_, buf, n);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return DosErrorFromErrno(errno);
  got = static_cast<std::size_t>(r);
  return kOk;
}

int File::Write(const void* buf, std::size_t n) {
  if (fd_ < 0) return kFileNotOpen;
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t w = write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return DosErrorFromErrno(errno);
    if (w == 0) return kDiskFull;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return kOk;
}

int64_t File::Size() {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool File::Stamp(int64_t& modified, uint32_t& mode) {
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  modified = st.st_mtime;
  mode = static_cast<uint32_t>(st.st_mode);
  return true;
}

int File::Seek(int64_t pos) {
  if (fd_ < 0) return kFileNotOpen;
  if (pos < 0) return kInvalidAccessCode;
  if (lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) return DosErrorFromErrno(errno);
  return kOk;
}

// ---- Directory entries ----

int Erase(const std::string& path) {
  if (path.empty()) return kFileNotFound;
  const std::string real = Resolved(path);
  struct stat st {};
  if (lstat(real.c_str(), &st) != 0) return PathError(real, errno);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  if (IsReadOnlyFile(real) && !S_ISLNK(st.st_mode)) return kAccessDenied;
  if (unlink(real.c_str()) != 0) return PathError(real, errno);
  return kOk;
}

int Rename(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return kFileNotFound;
  const std::string src = Resolved(from);
  struct stat src_st {};
  if (lstat(src.c_str(), &src_st) != 0) return PathError(src, errno);
  if (IsReadOnlyFile(src) && !S_ISLNK(src_st.st_mode)) return kAccessDenied;

  // The target keeps its last component as typed; only its directory part is
  // looked up. Any entry that the target's name reaches already is in the way,
  // unless it is the source itself (a change of case).
  std::string to_path = to;
  for (char& c : to_path) {
    if (c == '\\') c = '/';
  }
  std::string to_dir, to_last;
  SplitPath(to_path, to_dir, to_last);
  if (to_last.empty()) return kPathNotFound;
  const std::string dst = JoinPath(ResolvePath(to_dir), to_last);
  struct stat dst_st {};
  const std::string existing = Resolved(dst);
  if (lstat(existing.c_str(), &dst_st) == 0 &&
      !(dst_st.st_dev == src_st.st_dev && dst_st.st_ino == src_st.st_ino)) {
    return kAccessDenied;
  }
  if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return kOk;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the no-replace form: the check above stands.
    if (rename(src.c_str(), dst.c_str()) == 0) return kOk;
  }
  if (errno == EEXIST) return kAccessDenied;
  return PathError(dst, errno);
}

int GetAttributes(const std::string& path, int* error) {
  const std::string real = Resolved(path);
  struct stat st {};
  if (real.empty() || !StatEntry(real, st)) {
    if (error) *error = real.empty() ? kFileNotFound : PathError(real, errno);
    return -1;
  }
  if (error) *error = kOk;
  std::string dir, last;
  SplitPath(real, dir, last);
  return AttributesOf(last, st);
}

uint32_t PackDosTime(int64_t unix_seconds) {
  time_t t = static_cast<time_t>(unix_seconds);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return (0u << 9 | 1u << 5 | 1u) << 16;
  int year = local.tm_year + 1900;
  if (year < 1980) year = 1980;
  if (year > 2107) year = 2107;
  const uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  const int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
  const uint32_t tod = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | sec / 2);
  return date << 16 | tod;
}

// ---- Current directory, free space, environment ----

std::string GetCurrentDir() {
  std::vector<char> buf(4096);
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) return buf.data();
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
}

int ChangeDir(const std::string& path) {
  if (path.empty()) return kPathNotFound;
  const std::string real = Resolved(path);
  if (chdir(real.c_str()) != 0) return errno == ENOENT ? kPathNotFound : DosErrorFromErrno(errno);
  return kOk;
}

int64_t DiskFree(int /*drive*/) {
  struct statvfs vfs {};
  if (statvfs(".", &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

std::string GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

}  // namespace platform::dos
