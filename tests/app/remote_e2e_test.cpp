// Get Remote and Put Remote in the real program on a real terminal (tmux),
// with the peer another real quolan in server mode on the far end of a
// socat pty pair: a file got and a file put by typed names, the peer's
// listing browsed, a directory of the peer entered with Alt-C and a file of
// it picked, a long-named file put under its real name, and a peer that
// sends no listing; and the calculator's text form both ways with lrzsz as
// the peer. The screens are read with capture-pane.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/app/e2e_support.h"
#include "tests/support/pty_pair.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using e2e::Data;
using e2e::QuolanInTmux;
using e2e::ReadFile;
using e2e::WaitFor;
using e2e::WithoutPadding;

bool HaveTools() { return e2e::HaveCommands({"tmux", "socat"}); }

class RemoteEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "tmux and socat are needed";
    char tmpl[] = "/tmp/quolan_remote_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char* d : {"user", "user/work", "server", "server/work"}) fs::create_directory(dir_ / d);
    user_work_ = dir_ / "user" / "work";
    server_work_ = dir_ / "server" / "work";
    line_ = std::make_unique<testsupport::PtyPair>();
  }
  void TearDown() override {
    user_.reset();
    server_.reset();
    line_.reset();
    if (!dir_.empty()) {
      std::error_code ec;
      fs::remove_all(dir_, ec);
    }
  }

  // Both programs up and past their About screens: the server (default
  // settings: server mode) on one end of the line, the user's on the other.
  void Start() {
    server_ = Launch(dir_ / "server", server_work_, line_->b());
    user_ = Launch(dir_ / "user", user_work_, line_->a());
  }
  static std::unique_ptr<QuolanInTmux> Launch(const fs::path& dir, const fs::path& work, const std::string& com) {
    auto q = std::make_unique<QuolanInTmux>(dir, work, "QUOLAN_COM1='" + com + "' PATH=/usr/bin:/bin");
    // The About screen always comes (the summary may show before it).
    EXPECT_TRUE(WaitFor([&] { return q->ScreenHas("Press any key or wait for timeout"); })) << q->Stderr();
    EXPECT_TRUE(q->PassWaitingWindows());
    EXPECT_TRUE(WaitFor([&] { return q->Row(25).find("ESC for menu") != std::string::npos; }))
        << ScreenOf(*q) << q->Stderr() << (q->Exited() ? "exit code " + q->ExitCode() : "");
    return q;
  }

  static std::string ScreenOf(const QuolanInTmux& q) {
    std::string text;
    for (const std::string& row : q.Screen()) text += row + "\n";
    return text;
  }
  std::string Screen() const { return ScreenOf(*user_); }
  bool Shows(const std::string& text, double seconds = 10.0) const {
    return WaitFor([&] { return user_->ScreenHas(text); }, seconds);
  }
  bool Loses(const std::string& text, double seconds = 10.0) const {
    return WaitFor([&] { return !user_->ScreenHas(text); }, seconds);
  }
  void Keys(const std::string& key) const { user_->Keys({key}); }
  // The row of the user's screen that shows `text` (0 when none).
  int RowOf(const std::string& text) const {
    const std::vector<std::string> rows = user_->Screen();
    for (std::size_t r = 1; r < rows.size(); ++r) {
      if (rows[r].find(text) != std::string::npos) return static_cast<int>(r);
    }
    return 0;
  }
  // Moves the browser's highlight (the arrow in column 2) to the row that
  // shows `text`.
  void HighlightRowOf(const std::string& text) {
    const int row = RowOf(text);
    ASSERT_GT(row, 0) << Screen();
    Keys("Home");
    for (int r = 8; r < row; ++r) Keys("Down");
    ASSERT_TRUE(WaitFor([&] { return user_->Row(row).find("\u2192") != std::string::npos; }, 5.0)) << Screen();
  }
  // Put Remote's file-name screen left blank, then the highlight on the
  // local listing's entry that shows `entry`.
  void BrowseLocalTo(const std::string& entry) {
    Keys("M-p");
    ASSERT_TRUE(Shows(" File Pathname Input Screen ")) << Screen();
    Keys("Enter");
    ASSERT_TRUE(Shows("AltP  = Put File(s)")) << Screen();
    HighlightRowOf(entry);
  }
  static void Place(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }
  // The next command line on the peer's end `fd` (blank lines skipped); ""
  // when none comes within 10 seconds.
  static std::string CommandLine(int fd) {
    std::string line;
    for (;;) {
      const std::string b = testsupport::ReadFor(fd, 1, 10000);
      if (b.empty()) return line;
      if (b != "\r" && b != "\n") {
        line += b;
      } else if (!line.empty()) {
        return line;
      }
    }
  }
  bool Arrived(const fs::path& p, const std::string& data) const {
    return WaitFor([&] { return WithoutPadding(ReadFile(p)) == WithoutPadding(data); }, 15.0);
  }

  fs::path dir_, user_work_, server_work_;
  std::unique_ptr<testsupport::PtyPair> line_;
  std::unique_ptr<QuolanInTmux> server_, user_;
};

// Each transfer here takes about three seconds: the sending side drops what
// came before it starts, so it waits for the receiver's second prompt.

TEST_F(RemoteEndToEnd, GetRemoteOfAFileByName) {
  const std::string data = Data(3000, 5);
  Place(server_work_ / "GAME.LIB", data);
  Start();
  Keys("M-g");
  ASSERT_TRUE(Shows(" File Pathname Input Screen ")) << Screen();
  user_->Literal("GAME.LIB");
  Keys("Enter");
  ASSERT_TRUE(Arrived(user_work_ / "GAME.LIB", data)) << Screen();
  EXPECT_EQ(ReadFile(user_work_ / "GAME.LIB").substr(0, data.size()), data);
}

TEST_F(RemoteEndToEnd, PutRemoteOfAFileByName) {
  const std::string data = Data(1500, 9);
  Place(user_work_ / "UP.BIN", data);
  Start();
  Keys("M-p");
  ASSERT_TRUE(Shows(" File Pathname Input Screen ")) << Screen();
  user_->Literal("UP.BIN");
  Keys("Enter");
  ASSERT_TRUE(Arrived(server_work_ / "UP.BIN", data)) << Screen();
}

TEST_F(RemoteEndToEnd, ThePeersListingIsBrowsedADirectoryEnteredAndAFileInItPicked) {
  fs::create_directory(server_work_ / "SUB");
  Place(server_work_ / "GAME.LIB", "game");
  Place(server_work_ / "SUB" / "INSUB.TXT", "inside");
  Start();

  Keys("M-g");
  ASSERT_TRUE(Shows(" File Pathname Input Screen ")) << Screen();
  Keys("Enter");  // a blank name: the peer's listing
  ASSERT_TRUE(Shows("AltG  = Get File(s)")) << Screen();
  ASSERT_TRUE(Shows("GAME     LIB")) << Screen();
  EXPECT_NE(RowOf("Directory of  " + server_work_.string()), 0) << Screen();
  EXPECT_NE(RowOf("bytes free"), 0) << Screen();

  HighlightRowOf("SUB          ");
  Keys("M-c");
  ASSERT_TRUE(Shows("INSUB    TXT")) << Screen();
  EXPECT_NE(RowOf("Directory of  " + (server_work_ / "SUB").string()), 0) << Screen();
  EXPECT_EQ(RowOf("GAME     LIB"), 0) << Screen();

  HighlightRowOf("INSUB    TXT");
  Keys("Enter");  // the pick is offered in the file-name screen
  ASSERT_TRUE(Shows("Filename : INSUB.TXT")) << Screen();
  Keys("Escape");
  ASSERT_TRUE(Loses("File Pathname Input Screen")) << Screen();
  EXPECT_FALSE(fs::exists(user_work_ / "INSUB.TXT"));
}

// The calculator's text form on the way, with lrzsz behind a reader of
// command lines as the peer (a calculator's server takes "A T" and "A R";
// quolan's does not): a string object of the peer's, holding 158, 133 and a
// line feed, got with Alt-A in the peer's listing arrives as "\[]", "\GS"
// and CR LF; a text holding "\[]" and the old "\G^" put with Alt-A in the
// local listing reaches the peer as a string object holding 158 twice.
TEST_F(RemoteEndToEnd, TextFormGetAndPutOfTheCalculatorsCodes) {
  if (!e2e::HaveCommands({"sx", "rx"})) GTEST_SKIP() << "lrzsz is needed";
  const std::string end = "\r\n";
  Place(server_work_ / "DIR.LST", "$QUOLAN$.DIR" + end + end + " Volume in drive  is HP48" + end +
                                       " Directory of  { HOME }" + end + end +
                                       "STR      HP        18 03-07-95  2:05p -A----" + end + end +
                                       "        1 File(s)   12345 bytes free" + end);
  // "A", 158, 133, LF, "B": 5 characters, 15 nibbles.
  Place(server_work_ / "STR.HP", std::string("HPHP48-J\x2C\x2A\xF0\x00\x00" "A\x9E\x85\nB", 18));
  Place(user_work_ / "BACK.TXT", "%%HP: T(3)A(R)F(.);\r\n\\[]\\G^");
  user_ = Launch(dir_ / "user", user_work_, line_->a());
  testsupport::Fd peer = testsupport::OpenRawTty(line_->b());
  // Takes the next command line from the user's program, then answers with
  // `argv` run on the line in the peer's directory.
  auto serve = [&](const std::string& expected, const std::vector<std::string>& argv) {
    EXPECT_EQ(CommandLine(peer.get()), expected) << Screen();
    testsupport::TtyCommand answer(line_->b(), argv, server_work_.string(), (dir_ / "peer.log").string());
    EXPECT_EQ(answer.Wait(30000), 0) << argv[0] << ": " << ReadFile(dir_ / "peer.log") << Screen();
  };

  Keys("M-g");
  ASSERT_TRUE(Shows(" File Pathname Input Screen ")) << Screen();
  Keys("Enter");
  serve("X D L", {"sx", "-q", "DIR.LST"});
  ASSERT_TRUE(Shows("STR      HP")) << Screen();
  HighlightRowOf("STR      HP");
  Keys("M-a");
  ASSERT_TRUE(Shows(" Are you sure you want to GET this? ")) << Screen();
  Keys("Enter");
  serve("A T STR.HP", {"sx", "-q", "STR.HP"});
  ASSERT_TRUE(WaitFor([&] { return ReadFile(user_work_ / "STR.HP").rfind("%%HP", 0) == 0; }, 10.0)) << Screen();
  EXPECT_EQ(ReadFile(user_work_ / "STR.HP"), "%%HP: T(3)A(R)F(.);\r\nA\\[]\\GS\r\nB");
  ASSERT_TRUE(Loses("Converting")) << Screen();
  Keys("Escape");
  ASSERT_TRUE(Shows(" File Pathname Input Screen ")) << Screen();
  Keys("Escape");
  ASSERT_TRUE(Loses("File Pathname Input Screen")) << Screen();

  BrowseLocalTo("BACK     TXT");
  Keys("M-a");
  ASSERT_TRUE(Shows(" Are you sure you want to PUT this? ")) << Screen();
  Keys("Enter");
  serve("A R BACK.TXT", {"rx", "-q", "BACK.TXT"});
  // 2 characters, 9 nibbles; XMODEM pads the block.
  EXPECT_EQ(WithoutPadding(ReadFile(server_work_ / "BACK.TXT")),
            std::string("HPHP48-R\x2C\x2A\x90\x00\x00\x9E\x9E", 15));
  ASSERT_TRUE(Loses("Putting")) << Screen();
  EXPECT_FALSE(fs::exists(user_work_ / "QLN.$$$"));
}

// A peer that sends nothing: the receive of the listing is given up (a key,
// as a user would, rather than a minute of prompts), the user is told that
// no listing came, and the name screen comes back.
TEST_F(RemoteEndToEnd, GetRemoteAgainstASilentPeerSaysNoListingCame) {
  user_ = Launch(dir_ / "user", user_work_, line_->a());
  Keys("M-g");
  ASSERT_TRUE(Shows(" File Pathname Input Screen ")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(Shows("Reading Remote Directory Listing")) << Screen();
  Keys("Space");
  ASSERT_TRUE(Shows("No Remote Directory Listing received", 15.0)) << Screen();
  EXPECT_FALSE(user_->ScreenHas("File Pathname Input Screen")) << Screen();
  ASSERT_TRUE(Loses("No Remote Directory Listing received", 5.0)) << Screen();
  ASSERT_TRUE(Shows(" File Pathname Input Screen ")) << Screen();
  EXPECT_FALSE(user_->ScreenHas("Esc   = Abort")) << "no listing is browsed";
  EXPECT_FALSE(fs::exists(user_work_ / "DIR.LST"));
  Keys("Escape");
  ASSERT_TRUE(Loses("File Pathname Input Screen")) << Screen();
}

// A file whose name does not fit 8.3 shows in the local listing by its
// alias; picked there, it is put under its real name, by XMODEM (the name
// in the command line) and by YMODEM (the name in block 0).
TEST_F(RemoteEndToEnd, PutRemoteOfALongNamedFileSendsItsRealName) {
  const std::string one = Data(700, 3), two = Data(900, 4);
  Place(user_work_ / "upper_long_name.bin", one);
  Start();
  BrowseLocalTo("~1");
  Keys("Enter");
  ASSERT_TRUE(Shows("Filename : UPPER")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(Arrived(server_work_ / "upper_long_name.bin", one)) << Screen();

  Keys("Escape");
  ASSERT_TRUE(Shows("Receive       Alt-R")) << Screen();
  Keys("M");
  ASSERT_TRUE(Shows("Ymodem-128")) << Screen();
  Keys("O");  // ymOdem-1k
  ASSERT_TRUE(Shows("Protocol = YMODEM-1k")) << Screen();
  ASSERT_TRUE(Loses("Protocol = YMODEM-1k")) << Screen();
  Keys("Escape");
  ASSERT_TRUE(Loses("Ymodem-128")) << Screen();
  fs::remove(server_work_ / "upper_long_name.bin");
  Place(user_work_ / "upper_long_name.bin", two);
  // The screen offers the alias picked before.
  Keys("M-p");
  ASSERT_TRUE(Shows("Filename : UPPER")) << Screen();
  Keys("Enter");
  ASSERT_TRUE(WaitFor([&] { return ReadFile(server_work_ / "upper_long_name.bin") == two; }, 15.0))
      << Screen() << ScreenOf(*server_);
  for (const fs::directory_entry& e : fs::directory_iterator(server_work_)) {
    EXPECT_EQ(e.path().filename().string().find('~'), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace app_test
