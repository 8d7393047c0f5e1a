// A serial device serves one program at a time: a device another open of
// it has locked is refused at opening and at Claim, naming the holder, for
// root and for an ordinary user alike; the lock is given up at Release. And
// who holds a lock, as /proc/locks tells it.
#include "platform/pc/device_lock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pc/tty_line.h"

namespace platform::pc {
namespace {

std::string OwnName() {
  std::ifstream in("/proc/self/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

std::string InUseByUs() { return "in use by " + OwnName() + " (process " + std::to_string(getpid()) + ")"; }

class DeviceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
  }
  void TearDown() override {
    close(slave_);
    close(master_);
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
};

// Another program's lock refuses the device, and names it; once it lets
// go, the device opens and its lock is taken at Claim (and refuses others
// in turn), given up at Release.
TEST_F(DeviceLockTest, ADeviceAnotherProgramHoldsIsRefusedNamingTheHolder) {
  const int other = open(path_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  TtyLine line;
  std::string reason;
  EXPECT_FALSE(line.OpenDevice(path_, reason));
  EXPECT_EQ(reason, InUseByUs());
  EXPECT_FALSE(line.IsOpen());

  flock(other, LOCK_UN);
  ASSERT_TRUE(line.OpenDevice(path_, reason)) << reason;
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "opening alone takes no lock";
  flock(other, LOCK_UN);
  ASSERT_TRUE(line.Claim(reason)) << reason;
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "claimed, the device is locked";

  TtyLine second;  // a second instance; as root the exclusive mode lets it in
  EXPECT_FALSE(second.OpenDevice(path_, reason));
  EXPECT_EQ(reason, InUseByUs());

  line.Release();
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "released, the lock is given up";
  close(other);
}

// The device was free when it was opened and another program took it
// before the driver programmed the port.
TEST_F(DeviceLockTest, AClaimAfterAnotherProgramTookTheDeviceIsRefused) {
  TtyLine line;
  std::string reason;
  ASSERT_TRUE(line.OpenDevice(path_, reason)) << reason;
  const int other = open(path_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(line.Claim(reason));
  EXPECT_EQ(reason, InUseByUs());
  EXPECT_FALSE(line.Claimed());
  close(other);
}

// An ordinary user meets the tty's exclusive mode first (the open fails
// busy) and is told who holds the device all the same.
TEST_F(DeviceLockTest, AnOrdinaryUserIsRefusedNamingTheHolderToo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
  TtyLine holder;
  std::string reason;
  ASSERT_TRUE(holder.OpenDevice(path_, reason)) << reason;
  ASSERT_TRUE(holder.Claim(reason)) << reason;

  int result[2];
  ASSERT_EQ(pipe(result), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(result[0]);
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    TtyLine line;
    std::string why;
    const bool opened = line.OpenDevice(path_, why);
    const std::string text = (opened ? "opened" : why) + "\n";
    [[maybe_unused]] ssize_t n = write(result[1], text.data(), text.size());
    _exit(0);
  }
  close(result[1]);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = read(result[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(result[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not become nobody";
  EXPECT_EQ(got, InUseByUs() + "\n");
  holder.Release();
}

// /proc/locks as a test writes it: the first lock on the device's inode
// counts, a waiter ("->") or a lock on another inode does not; a process
// whose name cannot be read is named by its number.
TEST(DeviceHolderTest, TheFirstLockOnTheDevicesInodeNamesItsProcess) {
  char dir_template[] = "/tmp/quolan_locks_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::filesystem::path dir = dir_template;
  const std::string device = (dir / "tty").string();
  std::ofstream(device) << "";
  std::filesystem::create_directories(dir / "proc" / "4242");
  std::ofstream(dir / "proc" / "4242" / "comm") << "picocom\n";
  struct stat st {};
  ASSERT_EQ(stat(device.c_str(), &st), 0);
  char where[64];
  std::snprintf(where, sizeof where, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  char elsewhere[64];
  std::snprintf(elsewhere, sizeof elsewhere, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino + 1));
  const std::string proc = (dir / "proc").string();
  struct Case {
    std::string locks;
    std::string holder;
  } cases[] = {
      {"1: FLOCK  ADVISORY  WRITE 4242 " + std::string(where) + " 0 EOF\n", "picocom (process 4242)"},
      {"1: POSIX  ADVISORY  WRITE 4243 " + std::string(where) + " 0 EOF\n", "process 4243"},
      {"1: FLOCK  ADVISORY  WRITE 7 " + std::string(elsewhere) + " 0 EOF\n"
       "2: FLOCK  ADVISORY  WRITE 4242 " + std::string(where) + " 0 EOF\n"
       "2: -> FLOCK  ADVISORY  WRITE 9 " + std::string(where) + " 0 EOF\n",
       "picocom (process 4242)"},
      {"1: -> FLOCK  ADVISORY  WRITE 9 " + std::string(where) + " 0 EOF\n", ""},
      {"1: FLOCK  ADVISORY  WRITE 7 " + std::string(elsewhere) + " 0 EOF\n", ""},
      {"garbage\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locks);
    EXPECT_EQ(DeviceHolder(-1, device, c.locks, proc), c.holder);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform::pc
