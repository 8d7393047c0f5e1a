// The real quolan program in server mode receiving under faults that only
// the whole program meets: SIGTERM part-way through a file, a file-size
// limit set in the shell that starts it, and a small file system that fills
// up (a tmpfs mounted in a user and mount namespace of its own, which an
// ordinary user may make). Each must leave no partial file and an existing
// file as it was, and the last two must fail the transfer with their reason
// while the server goes on answering.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

class ServerFaultsEndToEnd : public ServerEndToEnd {
 protected:
  void SetUp() override { Prepare(); }  // each test starts quolan its own way

  void PeerFile(const std::string& name, const std::string& data) {
    std::ofstream(peer_dir_ + "/" + name, std::ios::binary) << data;
  }
  // Runs the sender part-way: `peer` after `command`, stopped (SIGINT) once
  // `stop` holds; its exit code.
  int Interrupted(const std::string& command, const std::vector<std::string>& peer, const std::function<bool()>& stop) {
    line_->Write(command + "\r");
    std::this_thread::sleep_for(Ms(200));
    return line_->Run(peer, peer_dir_, Ms(30000), stop);
  }
  // True once the status line (row 25) shows `text`: a failed receive puts
  // its reason there last, after its message window and after it has
  // dropped what the sender still sent.
  bool StatusShows(const std::string& text) {
    return WaitUntil(
        [&] {
          const std::string screen = quolan_->Screen();
          const std::size_t end = screen.find_last_not_of('\n');
          const std::size_t start = screen.rfind('\n', end);
          return screen.find(text, start == std::string::npos ? 0 : start) != std::string::npos;
        },
        Ms(10000));
  }
  // A command whose transfer is to fail; the sender's exit code.
  int Failing(const std::string& command, const std::vector<std::string>& peer) {
    line_->Write(command + "\r");
    std::this_thread::sleep_for(Ms(200));
    return line_->Run(peer, peer_dir_, Ms(30000));
  }
};

TEST_F(ServerFaultsEndToEnd, SigtermPartWayLeavesTheExistingFileAndNoPartialOne) {
  Start();
  const std::string old = "the copy that was here first\n";
  Place("BIG.BIN", old);
  PeerFile("BIG.BIN", RandomData(2 << 20, 41));
  const pid_t quolan = quolan_->Pid();
  bool signalled = false;
  Interrupted("Y1 R", {"sb", "-q", "-k", "BIG.BIN"}, [&] {
    for (const auto& e : fs::directory_iterator(work_)) {
      std::error_code ec;
      if (e.path().filename().string().rfind(".QLN", 0) == 0 && fs::file_size(e.path(), ec) > 100000 && !ec) {
        signalled = kill(quolan, SIGTERM) == 0;
        return true;
      }
    }
    return false;
  });
  ASSERT_TRUE(signalled) << quolan_->Screen();
  EXPECT_TRUE(WaitUntil([&] { return quolan_->ExitStatus() != -1; }, Ms(5000))) << quolan_->Screen();
  EXPECT_EQ(Slurp(work_ + "/BIG.BIN"), old);
  EXPECT_EQ(Names(work_), std::vector<std::string>{"BIG.BIN"});
}

TEST_F(ServerFaultsEndToEnd, AFileSizeLimitFailsTheReceiveAndTheServerGoesOn) {
  Start("ulimit -f 200 && ");  // 100 or 200 kB, as the shell counts blocks
  const std::string old = "kept\n";
  Place("BIG.BIN", old);
  PeerFile("BIG.BIN", RandomData(1 << 20, 42));
  struct Case {
    const char* command;
    std::vector<std::string> sender;
  } cases[] = {
      {"Y1 R", {"sb", "-q", "-k", "BIG.BIN"}},
      {"X1C R BIG.BIN", {"sx", "-q", "-k", "BIG.BIN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_NE(Failing(c.command, c.sender), 0);
    EXPECT_TRUE(StatusShows("File too large: BIG.BIN")) << quolan_->Screen();
    EXPECT_TRUE(Answers()) << quolan_->Screen();
    EXPECT_EQ(Slurp(work_ + "/BIG.BIN"), old);
    EXPECT_EQ(Names(work_), std::vector<std::string>{"BIG.BIN"});
  }
  EXPECT_EQ(quolan_->ExitStatus(), -1);
}

TEST_F(ServerFaultsEndToEnd, AFullFileSystemFailsTheReceiveAndTheServerGoesOn) {
  int status = 0;
  testsupport::RunProgram({"unshare", "-Urm", "true"}, &status);
  if (status != 0) GTEST_SKIP() << "no user and mount namespaces here (unshare -Urm): no small file system to fill";
  // quolan's directory is a tmpfs of 256 kB, seen only by quolan (and here
  // through /proc/PID/root).
  Start("", "unshare -Urm sh -c 'mount -t tmpfs -o size=256k quolan-full \"$0\" && cd \"$0\" && exec \"$@\"' '" +
                work_ + "' ");
  const std::string inside = "/proc/" + std::to_string(quolan_->Pid()) + "/root" + work_;
  const std::string small = RandomData(10000, 43);
  fs::create_directory(peer_dir_ + "/small");
  std::ofstream(peer_dir_ + "/small/BIG.BIN", std::ios::binary) << small;
  line_->Write("Y1 R\r");
  std::this_thread::sleep_for(Ms(200));
  ASSERT_EQ(line_->Run({"sb", "-q", "-k", "BIG.BIN"}, peer_dir_ + "/small"), 0) << quolan_->Screen();
  ASSERT_TRUE(WaitUntil([&] { return Slurp(inside + "/BIG.BIN") == small; }, Ms(3000))) << quolan_->Screen();

  PeerFile("BIG.BIN", RandomData(1 << 20, 44));
  EXPECT_NE(Failing("Y1 R", {"sb", "-q", "-k", "BIG.BIN"}), 0);
  EXPECT_TRUE(StatusShows("Disk full: BIG.BIN")) << quolan_->Screen();
  EXPECT_TRUE(Answers()) << quolan_->Screen();
  EXPECT_EQ(Slurp(inside + "/BIG.BIN"), small);
  EXPECT_EQ(Names(inside), std::vector<std::string>{"BIG.BIN"});
  EXPECT_EQ(quolan_->ExitStatus(), -1);
}

}  // namespace
}  // namespace server_test
