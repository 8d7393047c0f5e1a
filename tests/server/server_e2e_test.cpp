// The real quolan program in server mode, over a socat pty pair, with lrzsz
// as the peer: every protocol code in both directions, the listings and the
// free-space report, CD, DELETE, HANDSHAKE with its EOT, T ending the
// program, and bad input after which the server still answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

TEST_F(ServerEndToEnd, TransmitInEveryProtocol) {
  const std::string data = RandomData(3000, 1);
  Place("SEND.BIN", data);
  struct Case {
    const char* code;
    std::vector<std::string> receiver;
  } xmodem[] = {
      {"X", {"rx", "-q", "SEND.BIN"}},
      {"XC", {"rx", "-q", "-c", "SEND.BIN"}},
      {"X1", {"rx", "-q", "SEND.BIN"}},
      {"X1C", {"rx", "-q", "-c", "SEND.BIN"}},
  };
  for (const Case& c : xmodem) {
    SCOPED_TRACE(c.code);
    fs::remove(peer_dir_ + "/SEND.BIN");
    ASSERT_EQ(Exchange(std::string(c.code) + " T SEND.BIN", c.receiver), 0);
    EXPECT_EQ(WithoutPadding(Received("SEND.BIN")), data);
  }
  Place("TWO.BIN", RandomData(1500, 2));
  for (const char* code : {"Y", "Y1"}) {
    SCOPED_TRACE(code);
    fs::remove(peer_dir_ + "/SEND.BIN");
    fs::remove(peer_dir_ + "/TWO.BIN");
    ASSERT_EQ(Exchange(std::string(code) + " T *.BIN", {"rb", "-q", "-u"}), 0);
    EXPECT_EQ(Received("SEND.BIN"), data) << "a batch carries the size: no padding";
    EXPECT_EQ(Received("TWO.BIN"), RandomData(1500, 2));
  }
}

TEST_F(ServerEndToEnd, ReceiveInEveryProtocol) {
  struct Case {
    const char* code;
    std::vector<std::string> sender;
  } xmodem[] = {
      {"X", {"sx", "-q", "UP.BIN"}},
      {"XC", {"sx", "-q", "UP.BIN"}},
      {"X1", {"sx", "-q", "-k", "UP.BIN"}},
      {"X1C", {"sx", "-q", "-k", "UP.BIN"}},
  };
  unsigned seed = 10;
  for (const Case& c : xmodem) {
    SCOPED_TRACE(c.code);
    const std::string data = RandomData(2500, ++seed);
    std::ofstream(peer_dir_ + "/UP.BIN", std::ios::binary) << data;
    fs::remove(work_ + "/UP.BIN");
    ASSERT_EQ(Exchange(std::string(c.code) + " R UP.BIN", c.sender), 0);
    EXPECT_EQ(WithoutPadding(Arrived("UP.BIN", data.size())), data);
  }
  struct Batch {
    const char* code;
    std::vector<std::string> sender;
  } ymodem[] = {
      {"Y", {"sb", "-q", "B1.BIN", "B2.BIN"}},
      {"Y1", {"sb", "-q", "-k", "B1.BIN", "B2.BIN"}},
  };
  for (const Batch& c : ymodem) {
    SCOPED_TRACE(c.code);
    const std::string one = RandomData(700, ++seed);
    const std::string two = RandomData(4000, ++seed);
    std::ofstream(peer_dir_ + "/B1.BIN", std::ios::binary) << one;
    std::ofstream(peer_dir_ + "/B2.BIN", std::ios::binary) << two;
    fs::remove(work_ + "/B1.BIN");
    fs::remove(work_ + "/B2.BIN");
    ASSERT_EQ(Exchange(std::string(c.code) + " R", c.sender), 0);
    EXPECT_EQ(Arrived("B1.BIN", one.size()), one);
    EXPECT_EQ(Arrived("B2.BIN", two.size()), two);
  }
}

TEST_F(ServerEndToEnd, ListingsAndFreeSpace) {
  TempDir::File(work_ + "/AUTOEXEC.BAT", 1234, UtcTime(1995, 3, 7, 14, 5));
  TempDir::File(work_ + "/README", 98765, UtcTime(2001, 11, 30, 12, 0));
  TempDir::File(work_ + "/IO.SYS", 40566, UtcTime(1993, 5, 31, 6, 0), 0444);
  TempDir::Dir(work_ + "/DOS", UtcTime(1994, 12, 1, 9, 30));
  SetTime(root_, UtcTime(2003, 3, 3, 0, 15));

  ASSERT_EQ(Exchange("X D L", {"rx", "-q", "-c", "DIR.LST"}), 0);
  std::vector<std::string> lines = Lines(WithoutPadding(Received("DIR.LST")));
  ASSERT_EQ(lines.size(), 14u) << Received("DIR.LST");
  EXPECT_EQ(lines[0], "$QUOLAN$.DIR");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], " Volume in drive  has no label");
  EXPECT_EQ(lines[3], " Directory of  " + fs::canonical(work_).string());
  EXPECT_EQ(lines[4], "");
  std::vector<std::string> entries(lines.begin() + 5, lines.begin() + 12);
  std::sort(entries.begin(), entries.end());
  // "." and DIR.LST were touched by the listing itself: their times are now.
  EXPECT_EQ(entries[0].substr(0, 21), ".                   0");
  EXPECT_EQ(entries[0].substr(38), "-----D");
  EXPECT_EQ(entries[1], "..                  0 03-03-03  0:15a -----D");
  EXPECT_EQ(entries[2], "AUTOEXEC BAT     1234 03-07-95  2:05p N-----");
  EXPECT_EQ(entries[3].substr(0, 21), "DIR      LST        0");
  EXPECT_EQ(entries[3].substr(38), "N-----");
  EXPECT_EQ(entries[4], "DOS                 0 12-01-94  9:30a -----D");
  EXPECT_EQ(entries[5], "IO       SYS    40566 05-31-93  6:00a --R---");
  EXPECT_EQ(entries[6], "README          98765 11-30-01 12:00p N-----");
  EXPECT_EQ(lines[12], "");
  EXPECT_EQ(lines[13].substr(0, 20), "        7 File(s)   ");
  EXPECT_EQ(lines[13].substr(lines[13].size() - 11), " bytes free");
  EXPECT_TRUE(Gone(work_ + "/DIR.LST")) << "the listing is deleted once sent";

  fs::remove(peer_dir_ + "/DIR.LST");
  ASSERT_EQ(Exchange("X D S", {"rx", "-q", "DIR.LST"}), 0);
  lines = Lines(WithoutPadding(Received("DIR.LST")));
  ASSERT_EQ(lines.size(), 14u);
  std::vector<std::string> names(lines.begin() + 5, lines.begin() + 12);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".           ", "..          ", "AUTOEXEC BAT",
                                             "DIR      LST", "DOS         ", "IO       SYS",
                                             "README      "}));

  ASSERT_EQ(Exchange("X S", {"rx", "-q", "FREE.SPC"}), 0);
  lines = Lines(WithoutPadding(Received("FREE.SPC")));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "$QUOLAN$.SPC");
  EXPECT_EQ(lines[2].substr(0, 26), "Free Space on drive @: is ");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 6), " bytes");
  EXPECT_TRUE(Gone(work_ + "/FREE.SPC"));

  // In YMODEM the reply is a batch of one that is closed: rb ends at once
  // and cleanly, and none of its bytes are left for the next command.
  // (rb is given no file of the same name: lrzsz's rb can fail on one.)
  fs::remove(peer_dir_ + "/DIR.LST");
  fs::remove(peer_dir_ + "/FREE.SPC");
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Exchange("Y D L", {"rb", "-q", "-u"}), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, Ms(8000));
  EXPECT_EQ(FirstLine(Received("DIR.LST")), "$QUOLAN$.DIR");
  ASSERT_EQ(Exchange("Y1 S", {"rb", "-q", "-u"}), 0);
  EXPECT_EQ(FirstLine(Received("FREE.SPC")), "$QUOLAN$.SPC");
  EXPECT_TRUE(Answers());
}

TEST_F(ServerEndToEnd, ChangeDirectoryAndDelete) {
  fs::create_directory(work_ + "/sub");
  Place("sub/INSUB.TXT", "in the subdirectory\n");
  Place("TOP.TXT", "at the top\n");
  line_->Write("C sub\r");
  ASSERT_EQ(Exchange("X T INSUB.TXT", {"rx", "-q", "INSUB.TXT"}), 0);
  EXPECT_EQ(WithoutPadding(Received("INSUB.TXT")), "in the subdirectory\n");
  line_->Write("CD ..\r");
  ASSERT_EQ(Exchange("X T TOP.TXT", {"rx", "-q", "TOP.TXT"}), 0);
  EXPECT_EQ(WithoutPadding(Received("TOP.TXT")), "at the top\n");

  Place("GONE.TXT", "x");
  line_->Write("D GONE.TXT\r");
  EXPECT_TRUE(Gone(work_ + "/GONE.TXT"));

  line_->Write("D MISSING.TXT\r");
  EXPECT_TRUE(quolan_->ScreenShows("DELETE Error: Unable to find file!")) << quolan_->Screen();

  Place("RO.TXT", "kept");
  chmod((work_ + "/RO.TXT").c_str(), 0444);
  quolan_->ScreenLoses("DELETE Error");
  line_->Write("DELETE RO.TXT\r");
  EXPECT_TRUE(quolan_->ScreenShows("DELETE Error: File access denied!")) << quolan_->Screen();
  EXPECT_TRUE(fs::exists(work_ + "/RO.TXT"));
  EXPECT_TRUE(Answers());
}

TEST_F(ServerEndToEnd, HandshakeEotIsSeenByThePeer) {
  line_->Write("H E\r");
  EXPECT_EQ(line_->Read(Ms(4000), "\x04"), "\x04");
  EXPECT_TRUE(quolan_->ScreenShows("SLH")) << quolan_->Screen();

  // After a transfer the EOT follows once the receiver is done.
  ASSERT_EQ(Exchange("X S", {"rx", "-q", "FREE.SPC"}), 0);
  EXPECT_EQ(line_->Read(Ms(4000), "\x04"), "\x04");

  // A failed command is answered too.
  line_->Write("X t\r");
  EXPECT_EQ(line_->Read(Ms(5000), "\x04"), "\x04");

  line_->Write("H O\r");
  EXPECT_EQ(line_->Read(Ms(1500)), "") << "switching the handshake off is not answered";
  EXPECT_TRUE(quolan_->ScreenShows("SL ")) << quolan_->Screen();
}

TEST_F(ServerEndToEnd, TerminateEndsWithExitCodeZero) {
  line_->Write("T\r");
  EXPECT_TRUE(quolan_->ScreenShows("*** Terminating Quolan Program ***")) << quolan_->Screen();
  EXPECT_TRUE(WaitUntil([&] { return quolan_->ExitStatus() == 0; }, Ms(6000)))
      << "status " << quolan_->ExitStatus() << "\n" << Slurp(root_ + "/quolan.err");
}

// With the handshake on, as a careful peer runs it: after each bad request
// the peer waits for the server's EOT, and the next request is served.
TEST_F(ServerEndToEnd, BadInputIsSurvived) {
  line_->Write("H E\r");
  ASSERT_EQ(line_->Read(Ms(4000), "\x04"), "\x04");
  auto served = [&](const char* what) {
    SCOPED_TRACE(what);
    // (A refused or abandoned send tells the peer with CAN before the EOT,
    // and the rest of a block in flight may come before that.)
    std::string answer = line_->ReadToClosingEot(Ms(15000));
    EXPECT_TRUE(!answer.empty() && answer.back() == '\x04')
        << "no EOT after the bad request\n" << quolan_->Screen() << Slurp(peer_dir_ + "/peer.log");
    fs::remove(peer_dir_ + "/FREE.SPC");
    EXPECT_EQ(Exchange("X S", {"rx", "-q", "FREE.SPC"}), 0);
    EXPECT_EQ(FirstLine(Received("FREE.SPC")), "$QUOLAN$.SPC");
    EXPECT_EQ(line_->Read(Ms(4000), "\x04"), "\x04");
  };

  // A line of 500 random bytes; its first kept character is made one that
  // starts no command.
  std::string junk = RandomData(500, 7);
  std::replace(junk.begin(), junk.end(), '\r', '.');
  std::replace(junk.begin(), junk.end(), '\n', '.');
  for (char& c : junk) {
    if (c == '\b' || (c > ' ' && c <= '~')) {
      c = '#';
      break;
    }
  }
  line_->Write(junk + "\r");
  served("500 random bytes");

  // A file in a directory that does not exist.
  line_->Write("X T nodir/FILE.TXT\r");
  EXPECT_TRUE(quolan_->ScreenShows("No file found to match nodir/FILE.TXT")) << quolan_->Screen();
  served("a file in a directory that does not exist");

  // A transfer that the peer abandons part-way: rx is interrupted and
  // cancels as lrzsz does.
  Place("BIG.BIN", RandomData(4 << 20, 8));
  line_->Write("X T BIG.BIN\r");
  std::this_thread::sleep_for(Ms(200));
  const std::string part = peer_dir_ + "/BIG.BIN";
  line_->Run({"rx", "-q", "BIG.BIN"}, peer_dir_, Ms(30000),
             [&] { return fs::exists(part) && fs::file_size(part) > 4096; });
  EXPECT_LT(fs::file_size(part), std::size_t{4} << 20) << "rx stopped part-way";
  served("an abandoned transfer");
}

}  // namespace
}  // namespace server_test
