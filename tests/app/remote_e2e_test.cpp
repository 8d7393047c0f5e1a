// Get Remote and Put Remote in the real program on a real terminal (tmux),
// with the peer another real quolan in server mode on the far end of a
// socat pty pair: a file got and a file put by typed names, and the peer's
// listing browsed, a directory of the peer entered with Alt-C and a file of
// it picked. The screens are read with capture-pane.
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
  static void Place(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }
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

}  // namespace
}  // namespace app_test
