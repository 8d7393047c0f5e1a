// The menu and the file commands in the real program on a real terminal
// (tmux), with a socat pty pair as COM1 and lrzsz as the peer: Esc opens
// the menu; a baud change reaches the tty and the summary; Receive takes a
// file from sx and a YMODEM batch from sb without asking for a name;
// Transmit sends to rx; Erase removes a file after its confirmation; the
// About screen leaves at the first key. The screens are read with
// capture-pane and compared with the program's own texts.
#include <gtest/gtest.h>
#include <termios.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/server/e2e_support.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using server_test::Ms;
using server_test::PeerLine;
using server_test::QuolanUnderTmux;
using server_test::Slurp;
using server_test::SocatPair;
using server_test::WaitUntil;

std::string Data(std::size_t n, unsigned seed) {
  std::string data(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    data[i] = static_cast<char>(seed >> 16);
  }
  return data;
}

std::string WithoutPadding(std::string data) {
  while (!data.empty() && data.back() == 0x1A) data.pop_back();
  return data;
}

class MenuEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("QUOLAN_BINARY_DIR");
    if (bin == nullptr) GTEST_SKIP() << "QUOLAN_BINARY_DIR is not set (run through ctest)";
    binary_ = std::string(bin) + "/app/quolan";
    ASSERT_TRUE(fs::exists(binary_)) << binary_;
    for (const char* tool : {"/usr/bin/sx", "/usr/bin/rx", "/usr/bin/sb", "/usr/bin/socat", "/usr/bin/tmux"}) {
      ASSERT_TRUE(fs::exists(tool)) << tool << " is missing";
    }
    std::string pattern = (fs::temp_directory_path() / "quolan-menu-e2e-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    work_ = root_ + "/work";
    peer_dir_ = root_ + "/peer";
    fs::create_directory(work_);
    fs::create_directory(peer_dir_);
    pair_ = std::make_unique<SocatPair>(root_);
    ASSERT_TRUE(pair_->ok) << Slurp(root_ + "/socat.log");
    line_ = std::make_unique<PeerLine>(pair_->peer);
    ASSERT_GE(line_->fd, 0);
    quolan_ = std::make_unique<QuolanUnderTmux>(binary_, work_, pair_->com);
    ASSERT_TRUE(quolan_->started);
    ASSERT_TRUE(quolan_->ScreenShows("Press any key", Ms(10000))) << quolan_->Screen();
    quolan_->Keys("Space");
    ASSERT_TRUE(quolan_->ScreenLoses("Press any key")) << quolan_->Screen();
    ASSERT_TRUE(quolan_->ScreenShows("ESC for menu")) << quolan_->Screen();
  }
  void TearDown() override {
    quolan_.reset();
    line_.reset();
    pair_.reset();
    if (!root_.empty()) {
      std::error_code ec;
      fs::remove_all(root_, ec);
    }
  }

  // The screen's row (1-based) as the terminal shows it.
  std::string Row(int row) const {
    std::string screen = quolan_->Screen();
    std::size_t start = 0;
    for (int r = 1; r < row; ++r) {
      start = screen.find('\n', start);
      if (start == std::string::npos) return "";
      ++start;
    }
    return screen.substr(start, screen.find('\n', start) - start);
  }
  // Waits until `text` is on the screen; then the keys go to what shows it.
  void At(const std::string& text) { ASSERT_TRUE(quolan_->ScreenShows(text, Ms(5000))) << quolan_->Screen(); }
  void Place(const std::string& dir, const std::string& name, const std::string& data) {
    std::ofstream(dir + "/" + name, std::ios::binary) << data;
  }
  int Peer(const std::vector<std::string>& argv) {
    const int rc = line_->Run(argv, peer_dir_, Ms(30000));
    if (rc != 0) ADD_FAILURE() << argv[0] << ": " << Slurp(peer_dir_ + "/peer.log") << quolan_->Screen();
    return rc;
  }
  speed_t DeviceSpeed() const {
    const int fd = open(pair_->com.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    const bool ok = fd >= 0 && tcgetattr(fd, &t) == 0;
    if (fd >= 0) close(fd);
    return ok ? cfgetospeed(&t) : B0;
  }

  std::string binary_, root_, work_, peer_dir_;
  std::unique_ptr<SocatPair> pair_;
  std::unique_ptr<PeerLine> line_;
  std::unique_ptr<QuolanUnderTmux> quolan_;
};

TEST_F(MenuEndToEnd, EscOpensTheMenuAndABaudChangeReachesTheTty) {
  EXPECT_EQ(DeviceSpeed(), B9600);
  quolan_->Keys("Escape");
  At("Receive       Alt-R");
  EXPECT_NE(Row(1).find("File    Com    Method    Emulate    Baud    Length    Parity     Quit"), std::string::npos)
      << Row(1);
  const char* const items[] = {"Receive       Alt-R", "Transmit      Alt-T", "Get Remote    Alt-G",
                               "Put Remote    Alt-P", "Erase         Alt-E", "File Mask     Alt-F",
                               "Directory     Alt-D", "Change dir    Alt-C", "About Quolan  Alt-A"};
  for (int i = 0; i < 9; ++i) EXPECT_NE(Row(3 + i).find(items[i]), std::string::npos) << Row(3 + i);

  quolan_->Keys("B");
  At("G 38400");
  quolan_->Keys("C");
  At("Baud is set to 1200");
  EXPECT_TRUE(WaitUntil([this] { return DeviceSpeed() == B1200; }, Ms(3000)));
  // The menu comes back on the Baud menu once the confirmation is gone.
  ASSERT_TRUE(quolan_->ScreenLoses("Baud is set to 1200")) << quolan_->Screen();
  At("C  1200");
  EXPECT_NE(Row(25).find("COM1 X   SL   1200 8 1 N  \"ESC for menu\""), std::string::npos) << Row(25);
  quolan_->Keys("Escape");
  ASSERT_TRUE(quolan_->ScreenLoses("C  1200")) << quolan_->Screen();
  EXPECT_EQ(Row(1).find("File"), std::string::npos) << Row(1);
}

TEST_F(MenuEndToEnd, ReceiveTakesAFileFromSx) {
  const std::string data = Data(3000, 7);
  Place(peer_dir_, "UP.BIN", data);
  quolan_->Keys("M-r");
  At(" File Pathname Input Screen ");
  EXPECT_NE(Row(19).find("Press <F1> for Help"), std::string::npos) << Row(19);
  EXPECT_NE(Row(21).find("Filename :"), std::string::npos) << Row(21);
  EXPECT_NE(Row(23).find(" Enter a pathname or a blank line for a Directory "), std::string::npos) << Row(23);
  quolan_->Keys("UP.BIN");
  quolan_->Keys("Enter");
  ASSERT_TRUE(quolan_->ScreenLoses("File Pathname Input Screen")) << quolan_->Screen();
  ASSERT_EQ(Peer({"sx", "-q", "UP.BIN"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return WithoutPadding(Slurp(work_ + "/UP.BIN")) == WithoutPadding(data); }, Ms(5000)));
  EXPECT_EQ(Slurp(work_ + "/UP.BIN").substr(0, data.size()), data);
}

TEST_F(MenuEndToEnd, ReceiveInYmodemTakesABatchFromSbWithoutAskingForAName) {
  quolan_->Keys("Escape");
  At("Receive       Alt-R");
  quolan_->Keys("M");
  At("Ymodem-128");
  quolan_->Keys("Y");
  At("Protocol = YMODEM-128");
  ASSERT_TRUE(quolan_->ScreenLoses("Protocol = YMODEM-128")) << quolan_->Screen();
  quolan_->Keys("Escape");
  ASSERT_TRUE(quolan_->ScreenLoses("Ymodem-128")) << quolan_->Screen();
  EXPECT_NE(Row(25).find("COM1 Y C SL"), std::string::npos) << Row(25);

  const std::string b1 = Data(1500, 1), b2 = Data(200, 2);
  Place(peer_dir_, "B1.BIN", b1);
  Place(peer_dir_, "B2.BIN", b2);
  quolan_->Keys("M-r");
  // The batch driver's status, or the receiver's that follows it at once.
  ASSERT_TRUE(WaitUntil(
      [this] {
        const std::string status = Row(25);
        return status.find("Ready for next file") != std::string::npos || status.find("Receive") != std::string::npos;
      },
      Ms(5000)))
      << quolan_->Screen();
  EXPECT_EQ(quolan_->Screen().find("Input Screen"), std::string::npos) << quolan_->Screen();
  ASSERT_EQ(Peer({"sb", "-q", "B1.BIN", "B2.BIN"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return Slurp(work_ + "/B2.BIN") == b2; }, Ms(5000)));
  EXPECT_EQ(Slurp(work_ + "/B1.BIN"), b1);
}

TEST_F(MenuEndToEnd, TransmitSendsToRx) {
  const std::string data = Data(2000, 3);
  Place(work_, "SEND.BIN", data);
  quolan_->Keys("M-t");
  At(" File Pathname Input Screen ");
  quolan_->Keys("SEND.BIN");
  quolan_->Keys("Enter");
  ASSERT_TRUE(quolan_->ScreenLoses("File Pathname Input Screen")) << quolan_->Screen();
  ASSERT_EQ(Peer({"rx", "-q", "SEND.BIN"}), 0);
  EXPECT_EQ(WithoutPadding(Slurp(peer_dir_ + "/SEND.BIN")), WithoutPadding(data));
}

TEST_F(MenuEndToEnd, EraseRemovesAFileAfterTheConfirmation) {
  Place(work_, "GONE.TXT", "to be erased");
  quolan_->Keys("M-e");
  At(" File Pathname Input Screen ");
  quolan_->Keys("GONE.TXT");
  quolan_->Keys("Enter");
  At(" Are you sure you want to ERASE this? ");
  EXPECT_NE(Row(21).find("Filename :"), std::string::npos) << Row(21);
  EXPECT_NE(Row(21).find("GONE.TXT"), std::string::npos) << Row(21);
  EXPECT_NE(Row(23).find(" <F10> or <CR> to Erase - <Esc> to Abort "), std::string::npos) << Row(23);
  EXPECT_TRUE(fs::exists(work_ + "/GONE.TXT"));
  quolan_->Keys("Enter");
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(work_ + "/GONE.TXT"); }, Ms(3000)));
  ASSERT_TRUE(quolan_->ScreenLoses("Are you sure")) << quolan_->Screen();
}

TEST_F(MenuEndToEnd, TheAboutScreenLeavesAtTheFirstKey) {
  quolan_->Keys("M-a");
  At("Press any key or wait for timeout....");
  EXPECT_NE(Row(1).find("Quolan"), std::string::npos) << Row(1);
  EXPECT_NE(Row(1).find("1.7"), std::string::npos) << Row(1);
  const char* const lines[] = {
      "The Quolan XModem / YModem server was developed to provide faster file",
      "transfers between the PC and HP48 calculators. The program can also serve",
      "as a dumb terminal to a serial device. In Server mode it provides remote",
      "file transfer functions similar to Kermit."};
  for (int i = 0; i < 4; ++i) EXPECT_NE(Row(3 + i).find(lines[i]), std::string::npos) << Row(3 + i);
  quolan_->Keys("x");
  EXPECT_TRUE(quolan_->ScreenLoses("Press any key", Ms(2000))) << quolan_->Screen();
}

}  // namespace
}  // namespace app_test
