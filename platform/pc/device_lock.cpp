// The device lock, and who holds it.
//
// Choices made here:
//  - Any lock that /proc/locks shows on the device counts as a holder
//    (flock, POSIX and open-file-description locks alike); a process waiting
//    for a lock ("->") is no holder. A holder's process number is as this
//    process sees it; 0 or below (another pid namespace) names none.
#include "platform/pc/device_lock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform::pc {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process number of the first lock in `locks` on the inode `ino` of
// the file system `dev`, or 0.
long HolderPid(const std::string& locks, dev_t dev, ino_t ino) {
  std::istringstream lines(locks);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string id, kind;
    words >> id >> kind;
    if (kind == "->") continue;
    std::string mode, access;
    long pid = 0;
    std::string where;
    if (!(words >> mode >> access >> pid >> where)) continue;
    unsigned major_no = 0, minor_no = 0;
    unsigned long long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major_no, &minor_no, &inode) != 3) continue;
    if (makedev(major_no, minor_no) == dev && inode == ino && pid > 0) return pid;
  }
  return 0;
}

}  // namespace

bool LockDevice(int fd) {
  if (fd < 0) return false;
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

void UnlockDevice(int fd) {
  if (fd >= 0) flock(fd, LOCK_UN);
}

std::string DeviceHolder(int fd, const std::string& path, const std::string& locks, const std::string& comm_root) {
  struct stat st {};
  if ((fd >= 0 ? fstat(fd, &st) : stat(path.c_str(), &st)) != 0) return "";
  const long pid = HolderPid(locks.empty() ? ReadText("/proc/locks") : locks, st.st_dev, st.st_ino);
  if (pid <= 0) return "";
  std::string name = ReadText(comm_root + "/" + std::to_string(pid) + "/comm");
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  const std::string process = "process " + std::to_string(pid);
  return name.empty() ? process : name + " (" + process + ")";
}

std::string InUseReason(int fd, const std::string& path) {
  const std::string holder = DeviceHolder(fd, path);
  return "in use by " + (holder.empty() ? std::string("another program") : holder);
}

}  // namespace platform::pc
