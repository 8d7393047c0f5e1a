// The real quolan program and the device and disk under it: a second
// instance on the same device is refused with who holds it, as root and as
// an ordinary user, while the first goes on serving; fixed-name files are
// never written through a link planted under their name; a temporary that a
// crash left is removed at start, and one that appears later is never
// listed or sent; a listing that cannot be written and an end by a signal in
// the middle of a transfer are told to the peer, which gives up at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using Clock = std::chrono::steady_clock;

class ServerDeviceEndToEnd : public ServerEndToEnd {
 protected:
  void SetUp() override { Prepare(); }  // each test starts quolan its own way

  static void Age(const std::string& path) {
    const time_t old = time(nullptr) - 3600;
    SetTime(path, old);
  }
  // Runs `peer` (an lrzsz receiver) after `command` and gives its exit code
  // and how long it took.
  int Timed(const std::string& command, const std::vector<std::string>& peer, double& seconds) {
    const auto start = Clock::now();
    line_->Write(command + "\r");
    std::this_thread::sleep_for(Ms(200));
    const int rc = line_->Run(peer, peer_dir_, Ms(60000));
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return rc;
  }
};

TEST_F(ServerDeviceEndToEnd, ASecondInstanceIsRefusedAsRootAndAsAUser) {
  Start();
  const std::string pid = std::to_string(quolan_->Pid());
  // The second one may be an ordinary user: it can reach the device and its
  // directory, and is stopped by the device's lock and exclusive mode alone.
  ASSERT_EQ(chmod(pair_->dir().c_str(), 0755), 0);
  ASSERT_EQ(chmod(fs::canonical(pair_->a()).c_str(), 0666), 0);
  const std::string second = root_ + "/second";
  fs::create_directory(second);
  fs::permissions(second, fs::perms::all);
  struct Case {
    const char* who;
    std::string launcher;
  } cases[] = {
      {"root", ""},
      {"an ordinary user", "setpriv --reuid=65534 --regid=65534 --clear-groups "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    QuolanUnderTmux other(binary_, second, pair_->a(), "", c.launcher);
    ASSERT_TRUE(other.started);
    ASSERT_TRUE(other.ScreenShows("Press any key", Ms(10000))) << other.Screen();
    other.Keys("Space");  // the About screen; the report on the port follows
    EXPECT_TRUE(other.ScreenShows("cannot open " + pair_->a() + ": in use by quolan (process")) << other.Screen();
    EXPECT_TRUE(other.ScreenShows(pid + ")")) << other.Screen();
    EXPECT_TRUE(other.ScreenShows("A serial device serves one program at a time")) << other.Screen();
    // The first one still has every byte of the line.
    EXPECT_TRUE(Answers()) << quolan_->Screen();
    other.Keys("Space");
    EXPECT_TRUE(other.ScreenShows("COM1 could not be opened")) << other.Screen();
  }
}

TEST_F(ServerDeviceEndToEnd, FixedNamesLeftoversAndFailuresThePeerIsToldOf) {
  // A leftover of a crash, from before the start; it goes at start.
  Place(".QLN0badbe.$$$", "left by a crash");
  Age(work_ + "/.QLN0badbe.$$$");
  Start();
  EXPECT_FALSE(fs::exists(work_ + "/.QLN0badbe.$$$"));
  // One that appears later (another instance's, say): never listed or sent.
  Place(".QLN0ca11e.$$$", "not for the peer");
  Place("a.txt", "a");

  // A hard link planted under DIR.LST: the listing replaces the name, the
  // file outside keeps its data.
  const std::string victim = root_ + "/victim";
  std::ofstream(victim) << "outside data";
  ASSERT_EQ(link(victim.c_str(), (work_ + "/DIR.LST").c_str()), 0);
  EXPECT_EQ(Exchange("X D L", {"rx", "-q", "-c", "LISTING"}), 0);
  EXPECT_EQ(Slurp(victim), "outside data");
  const std::string listing = Received("LISTING");
  EXPECT_NE(listing.find("\nA        TXT"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("QLN"), std::string::npos) << listing;
  EXPECT_EQ(Exchange("Y1 T *", {"rb", "-q"}), 0);
  EXPECT_EQ(Names(peer_dir_), (std::vector<std::string>{"LISTING", "a.txt", "peer.log"}));

  // A listing that cannot be written (a symbolic link under its name): the
  // waiting receiver is told, and gives up at once.
  fs::remove(work_ + "/DIR.LST");
  fs::create_symlink(victim, work_ + "/DIR.LST");
  double seconds = 0;
  EXPECT_NE(Timed("X D L", {"rx", "-q", "-c", "LISTING2"}, seconds), 0);
  EXPECT_LT(seconds, 6.0) << "the message, then CAN twice";
  EXPECT_EQ(Slurp(victim), "outside data");
  // The next command, written as soon as rx gave up, is served: what rx
  // still sent for the transfer goes, the command stays whole.
  EXPECT_TRUE(Answers()) << quolan_->Screen();
}

TEST_F(ServerDeviceEndToEnd, AnEndBySignalMidTransferTellsThePeer) {
  Start();
  Place("BIG.BIN", RandomData(4 << 20, 43));
  line_->Write("X1C T BIG.BIN\r");
  std::this_thread::sleep_for(Ms(200));
  const pid_t quolan = quolan_->Pid();
  Clock::time_point signalled{};
  std::thread watch([&] {
    WaitUntil([&] {
      std::error_code ec;
      return fs::file_size(peer_dir_ + "/BIG.BIN", ec) >= 200000 && !ec;
    }, Ms(30000));
    signalled = Clock::now();
    kill(quolan, SIGTERM);
  });
  const int rc = line_->Run({"rx", "-c", "BIG.BIN"}, peer_dir_, Ms(60000));
  const Clock::time_point ended = Clock::now();
  watch.join();
  EXPECT_NE(rc, 0);
  EXPECT_LT(std::chrono::duration<double>(ended - signalled).count(), 3.0)
      << "rx learnt of the end from its CANs, not from its time-outs";
  EXPECT_NE(Slurp(peer_dir_ + "/peer.log").find("ancel"), std::string::npos) << Slurp(peer_dir_ + "/peer.log") << quolan_->Screen();
}

}  // namespace
}  // namespace server_test
