// The menu and the file commands in the real program on a real terminal
// (tmux), with a socat pty pair as COM1 and lrzsz as the peer: Esc opens
// the menu; a baud change reaches the tty and the summary; Receive takes a
// file from sx and a YMODEM batch from sb without asking for a name;
// Transmit sends to rx; Erase removes a file after its confirmation; a Com
// port whose device does not exist is reported when picked; Up before the
// first letter keeps the File Mask for editing; the About screen leaves at
// the first key. The screens are read with
// capture-pane and compared with the program's own texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/e2e_support.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using e2e::Data;
using e2e::PtyPair;
using e2e::QuolanInTmux;
using e2e::ReadFile;
using e2e::WaitFor;
using e2e::WithoutPadding;

bool HaveTools() { return e2e::HaveCommands({"tmux", "socat", "sx", "rx", "sb"}); }

class MenuEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "tmux, socat and lrzsz are needed";
    // The build directory, for the support to find the program: as ctest
    // names it, else the one this test program was built in (<build>/tests).
    if (std::getenv("QUOLAN_BINARY_DIR") == nullptr) {
      const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
      setenv("QUOLAN_BINARY_DIR", build.c_str(), 1);
    }
    char tmpl[] = "/tmp/quolan_menu_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    work_ = dir_ / "work";
    peer_dir_ = dir_ / "peerdir";
    fs::create_directory(work_);
    fs::create_directory(peer_dir_);
    pty_ = std::make_unique<PtyPair>(dir_);
    ASSERT_TRUE(pty_->ok());
    // COM3 names a device that does not exist (a short path: its report
    // fits one line of the report window).
    missing_ = "/nonexistent-quolan-com3";
    const std::string env = "QUOLAN_COM1='" + pty_->device().string() + "' QUOLAN_COM3='" + missing_.string() +
                            "' PATH=/usr/bin:/bin";
    quolan_ = std::make_unique<QuolanInTmux>(dir_, work_, env);
    // The About screen comes first (the summary is on the status line even
    // before it opens, so only the About screen itself says start-up is
    // there); a key leaves it, then the summary shows.
    ASSERT_TRUE(WaitFor([this] { return quolan_->ScreenHas("Press any key"); }))
        << Screen() << quolan_->Stderr();
    ASSERT_TRUE(quolan_->PassWaitingWindows());
    ASSERT_TRUE(Shows("ESC for menu")) << Screen();
  }
  void TearDown() override {
    quolan_.reset();
    pty_.reset();
    if (!dir_.empty()) {
      std::error_code ec;
      fs::remove_all(dir_, ec);
    }
  }

  std::string Screen() const {
    std::string text;
    for (const std::string& row : quolan_->Screen()) text += row + "\n";
    return text;
  }
  std::string Row(int row) const { return quolan_->Row(row); }
  void Keys(const std::string& key) const { quolan_->Keys({key}); }
  void Type(const std::string& text) const { quolan_->Literal(text); }
  bool Shows(const std::string& text, double seconds = 5.0) const {
    return WaitFor([&] { return quolan_->ScreenHas(text); }, seconds);
  }
  bool Loses(const std::string& text, double seconds = 5.0) const {
    return WaitFor([&] { return !quolan_->ScreenHas(text); }, seconds);
  }
  // Waits until `text` is on the screen; then the keys go to what shows it.
  void At(const std::string& text) { ASSERT_TRUE(Shows(text)) << Screen(); }
  static void Place(const fs::path& dir, const std::string& name, const std::string& data) {
    std::ofstream(dir / name, std::ios::binary) << data;
  }

  // Runs an lrzsz program in the peer's directory with the peer's end of the
  // line as its standard input and output; its exit code (-1 when it had to
  // be killed after 30 seconds).
  int Peer(const std::vector<std::string>& argv) {
    const fs::path log = peer_dir_ / "peer.log";
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(peer_dir_.c_str()) != 0) _exit(126);
      const int line = open((dir_ / "peer").c_str(), O_RDWR | O_NOCTTY);
      const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (line < 0) _exit(126);
      dup2(line, 0);
      dup2(line, 1);
      if (err >= 0) dup2(err, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30.0);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    const int rc = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (rc != 0) ADD_FAILURE() << argv[0] << ": " << ReadFile(log) << Screen();
    return rc;
  }
  speed_t DeviceSpeed() const {
    const int fd = open(pty_->device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    const bool ok = fd >= 0 && tcgetattr(fd, &t) == 0;
    if (fd >= 0) close(fd);
    return ok ? cfgetospeed(&t) : B0;
  }

  fs::path dir_, work_, peer_dir_, missing_;
  std::unique_ptr<PtyPair> pty_;
  std::unique_ptr<QuolanInTmux> quolan_;
};

TEST_F(MenuEndToEnd, EscOpensTheMenuAndABaudChangeReachesTheTty) {
  EXPECT_EQ(DeviceSpeed(), B9600);
  Keys("Escape");
  At("Receive       Alt-R");
  EXPECT_NE(Row(1).find("File    Com    Method    Emulate    Baud    Length    Parity     Quit"), std::string::npos)
      << Row(1);
  const char* const items[] = {"Receive       Alt-R", "Transmit      Alt-T", "Get Remote    Alt-G",
                               "Put Remote    Alt-P", "Erase         Alt-E", "File Mask     Alt-F",
                               "Directory     Alt-D", "Change dir    Alt-C", "About Quolan  Alt-A"};
  for (int i = 0; i < 9; ++i) EXPECT_NE(Row(3 + i).find(items[i]), std::string::npos) << Row(3 + i);

  Keys("B");
  At("G 38400");
  Keys("C");
  At("Baud is set to 1200");
  EXPECT_TRUE(WaitFor([this] { return DeviceSpeed() == B1200; }, 3.0));
  // The menu comes back on the Baud menu once the confirmation is gone.
  ASSERT_TRUE(Loses("Baud is set to 1200")) << Screen();
  At("C  1200");
  EXPECT_NE(Row(25).find("COM1 X   SL   1200 8 1 N  \"ESC for menu\""), std::string::npos) << Row(25);
  Keys("Escape");
  ASSERT_TRUE(Loses("C  1200")) << Screen();
  EXPECT_EQ(Row(1).find("File"), std::string::npos) << Row(1);
}

TEST_F(MenuEndToEnd, ReceiveTakesAFileFromSx) {
  const std::string data = Data(3000, 7);
  Place(peer_dir_, "UP.BIN", data);
  Keys("M-r");
  At(" File Pathname Input Screen ");
  EXPECT_NE(Row(19).find("Press <F1> for Help"), std::string::npos) << Row(19);
  EXPECT_NE(Row(21).find("Filename :"), std::string::npos) << Row(21);
  EXPECT_NE(Row(23).find(" Enter a pathname or a blank line for a Directory "), std::string::npos) << Row(23);
  Type("UP.BIN");
  Keys("Enter");
  ASSERT_TRUE(Loses("File Pathname Input Screen")) << Screen();
  ASSERT_EQ(Peer({"sx", "-q", "UP.BIN"}), 0);
  ASSERT_TRUE(WaitFor([&] { return WithoutPadding(ReadFile(work_ / "UP.BIN")) == WithoutPadding(data); }, 5.0));
  EXPECT_EQ(ReadFile(work_ / "UP.BIN").substr(0, data.size()), data);
}

TEST_F(MenuEndToEnd, ReceiveInYmodemTakesABatchFromSbWithoutAskingForAName) {
  Keys("Escape");
  At("Receive       Alt-R");
  Keys("M");
  At("Ymodem-128");
  Keys("Y");
  At("Protocol = YMODEM-128");
  ASSERT_TRUE(Loses("Protocol = YMODEM-128")) << Screen();
  Keys("Escape");
  ASSERT_TRUE(Loses("Ymodem-128")) << Screen();
  EXPECT_NE(Row(25).find("COM1 Y C SL"), std::string::npos) << Row(25);

  const std::string b1 = Data(1500, 1), b2 = Data(200, 2);
  Place(peer_dir_, "B1.BIN", b1);
  Place(peer_dir_, "B2.BIN", b2);
  Keys("M-r");
  // The batch driver's status, or the receiver's that follows it at once.
  ASSERT_TRUE(WaitFor(
      [this] {
        const std::string status = Row(25);
        return status.find("Ready for next file") != std::string::npos || status.find("Receive") != std::string::npos;
      },
      5.0))
      << Screen();
  EXPECT_EQ(Screen().find("Input Screen"), std::string::npos) << Screen();
  ASSERT_EQ(Peer({"sb", "-q", "B1.BIN", "B2.BIN"}), 0);
  EXPECT_TRUE(WaitFor([&] { return ReadFile(work_ / "B2.BIN") == b2; }, 5.0));
  EXPECT_EQ(ReadFile(work_ / "B1.BIN"), b1);
}

TEST_F(MenuEndToEnd, TransmitSendsToRx) {
  const std::string data = Data(2000, 3);
  Place(work_, "SEND.BIN", data);
  Keys("M-t");
  At(" File Pathname Input Screen ");
  Type("SEND.BIN");
  Keys("Enter");
  ASSERT_TRUE(Loses("File Pathname Input Screen")) << Screen();
  ASSERT_EQ(Peer({"rx", "-q", "SEND.BIN"}), 0);
  EXPECT_EQ(WithoutPadding(ReadFile(peer_dir_ / "SEND.BIN")), WithoutPadding(data));
}

TEST_F(MenuEndToEnd, EraseRemovesAFileAfterTheConfirmation) {
  Place(work_, "GONE.TXT", "to be erased");
  Keys("M-e");
  At(" File Pathname Input Screen ");
  Type("GONE.TXT");
  Keys("Enter");
  At(" Are you sure you want to ERASE this? ");
  EXPECT_NE(Row(21).find("Filename :"), std::string::npos) << Row(21);
  EXPECT_NE(Row(21).find("GONE.TXT"), std::string::npos) << Row(21);
  EXPECT_NE(Row(23).find(" <F10> or <CR> to Erase - <Esc> to Abort "), std::string::npos) << Row(23);
  EXPECT_TRUE(fs::exists(work_ / "GONE.TXT"));
  Keys("Enter");
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(work_ / "GONE.TXT"); }, 3.0));
  ASSERT_TRUE(Loses("Are you sure")) << Screen();
}

TEST_F(MenuEndToEnd, AComPortWhoseDeviceDoesNotExistIsReportedWhenPicked) {
  Keys("Escape");
  At("Receive       Alt-R");
  Keys("Right");  // C would pick "Change dir" in the File menu
  At("coM Port 3");
  Keys("M");
  At("Port is set to COM3");
  // After the confirmation: the device and the reason, as at start-up.
  At("COM3: cannot open " + missing_.string() + ": No such file or directory");
  EXPECT_FALSE(quolan_->ScreenHas("Port is set to COM3")) << Screen();
  Keys("Space");
  ASSERT_TRUE(Loses("cannot open")) << Screen();
  ASSERT_TRUE(WaitFor([this] { return Row(25).find("COM3 could not be opened") == 0; }, 3.0)) << Screen();
  EXPECT_NE(Row(25).find("COM3 X   SL   9600 8 1 N  \"ESC for menu\""), std::string::npos) << Row(25);
  Keys("Escape");
  ASSERT_TRUE(Loses("coM Port 3")) << Screen();
}

TEST_F(MenuEndToEnd, UpBeforeTheFirstLetterKeepsTheFileMaskForEditing) {
  Keys("M-f");
  At(" Change File Mask Input Screen ");
  ASSERT_NE(Row(21).find("Mask : *.*"), std::string::npos) << Row(21);
  Keys("Up");
  Type("x");
  Keys("Enter");
  ASSERT_TRUE(Loses("Change File Mask Input Screen")) << Screen();
  Keys("M-f");
  At(" Change File Mask Input Screen ");
  EXPECT_NE(Row(21).find("Mask : *.*x"), std::string::npos) << Row(21);
  Keys("Escape");
  ASSERT_TRUE(Loses("Change File Mask Input Screen")) << Screen();
}

TEST_F(MenuEndToEnd, TheAboutScreenLeavesAtTheFirstKey) {
  Keys("M-a");
  At("Press any key or wait for timeout....");
  EXPECT_NE(Row(1).find("Quolan"), std::string::npos) << Row(1);
  EXPECT_NE(Row(1).find("1.7"), std::string::npos) << Row(1);
  const char* const lines[] = {
      "The Quolan XModem / YModem server was developed to provide faster file",
      "transfers between the PC and HP48 calculators. The program can also serve",
      "as a dumb terminal to a serial device. In Server mode it provides remote",
      "file transfer functions similar to Kermit."};
  for (int i = 0; i < 4; ++i) EXPECT_NE(Row(3 + i).find(lines[i]), std::string::npos) << Row(3 + i);
  Keys("x");
  EXPECT_TRUE(Loses("Press any key", 2.0)) << Screen();
}

}  // namespace
}  // namespace app_test
