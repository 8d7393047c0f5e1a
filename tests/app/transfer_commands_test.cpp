// Receive, Transmit and Erase on the fake PC and the fake clock, with a
// small XMODEM peer played on the line: a file received under the typed
// name, a YMODEM batch that asks no name, a file sent to the peer, the Esc
// paths that send nothing, a failed receive clearing the message half of
// the status line, and erase after its confirmation.
#include "app/transfer_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/startup.h"
#include "platform/screen/screen.h"
#include "serial/line_io.h"
#include "serial/serial_port.h"
#include "tests/app/app_fixture.h"
#include "tests/ui/screen_script.h"
#include "ui/toolkit/keys.h"

namespace app_test {
namespace {

namespace screen = platform::screen;
namespace tk = ui::toolkit;
using app::settings;
using dialog_test::ScreenScript;

constexpr char kSoh = 0x01;
constexpr char kEot = 0x04;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
const std::string kPressF1 = "Press <F1> for Help";
const std::string kPathnameTitle = " File Pathname Input Screen ";

std::string Block128(const std::string& data) {
  std::string block{kSoh, 1, static_cast<char>(0xFE)};
  block += data;
  uint8_t sum = 0;
  for (char c : data) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  block += static_cast<char>(sum);
  return block;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Pattern128() {
  std::string data;
  for (int i = 0; i < 128; ++i) data += static_cast<char>('A' + i % 26);
  return data;
}

class TransferCommands : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    screen::SetTextWindow(1, 1, 80, 24);
    app::OpenConfiguredPort();
    pc.on_transmit = [this](uint8_t b) { OnByte(static_cast<char>(b)); };
  }
  void TearDown() override {
    pc.on_transmit = nullptr;
    clock.ClearSchedule();
    AppTest::TearDown();
  }

  // Types `name` and Enter into the file pathname screen when it waits.
  void TypeName(const std::string& name) {
    script.When(kPressF1, [name] {
      screen::FeedText(name + "\r");
    });
  }

  // The peer's answer to each byte Quolan sends, given 1 ms later.
  std::function<std::string(char)> peer = [](char) { return std::string(); };
  std::string sent;

  ScreenScript script{clock};

 private:
  void OnByte(char b) {
    sent += b;
    std::string answer = peer(b);
    if (!answer.empty()) clock.Schedule(1, [this, answer] { pc.Receive(answer); });
  }
};

TEST_F(TransferCommands, ReceiveStoresTheFileUnderTheTypedName) {
  const std::string data = Pattern128();
  int stage = 0;  // 0: waiting for the receiver's NAK, 1: block sent, 2: EOT sent
  peer = [&](char b) -> std::string {
    if (b == kNak && stage == 0) return stage = 1, Block128(data);
    if (b == kAck && stage == 1) return stage = 2, std::string(1, kEot);
    return "";
  };
  TypeName("UP.BIN");
  app::Receive();
  EXPECT_TRUE(app::TransferOk);
  EXPECT_EQ(stage, 2);
  EXPECT_EQ(ReadFile(dir / "UP.BIN"), data);
}

TEST_F(TransferCommands, ReceiveInYmodemAsksNoName) {
  settings.Protocol = "Y";
  app::SelectProtocol("Y");
  std::string block0{kSoh, 0, static_cast<char>(0xFF)};
  block0 += std::string(128, '\0');
  block0 += std::string(2, '\0');  // the CRC of 128 zero bytes
  bool answered = false;
  peer = [&](char b) -> std::string {
    if (b == 'C' && !answered) return answered = true, block0;  // an empty block 0 ends the batch
    return "";
  };
  script.Record(17);
  app::Receive();
  script.Stop();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(app::TransferOk);
  EXPECT_EQ(sent.substr(0, 1), "C");
  EXPECT_NE(sent.find(kAck), std::string::npos);
  for (const std::string& seen : script.Seen()) EXPECT_EQ(seen.find("Input Screen"), std::string::npos) << seen;
}

TEST_F(TransferCommands, AFailedReceiveClearsTheMessageHalfOfTheStatusLine) {
  serial::ShowStatus(app::SettingsSummary, 40);
  serial::ShowStatus("an old message", 1);
  TypeName("UP.BIN");
  app::Receive();  // nobody sends
  EXPECT_FALSE(app::TransferOk);
  EXPECT_EQ(screen::RowText(25).substr(0, 39), std::string(39, ' '));
  EXPECT_EQ(SummaryOnScreen(), app::SettingsSummary);
}

TEST_F(TransferCommands, TransmitSendsTheNamedFile) {
  WriteFile(dir / "SEND.TXT", "hello peer");
  std::string block;
  bool done = false;
  peer = [&](char b) -> std::string {
    if (block.size() < 132) {
      block += b;
      return block.size() == 132 ? std::string(1, kAck) : "";
    }
    if (b == kEot && !done) return done = true, std::string(1, kAck);
    return "";
  };
  script.When(kPressF1, [this] {
    screen::FeedText("SEND.TXT\r");
    clock.Schedule(10, [this] { pc.Receive(kNak); });
  });
  app::Transmit();
  EXPECT_TRUE(done);
  EXPECT_TRUE(app::TransferOk);
  ASSERT_EQ(block.size(), 132u);
  EXPECT_EQ(block.substr(0, 3), std::string({kSoh, 1, static_cast<char>(0xFE)}));
  EXPECT_EQ(block.substr(3, 10), "hello peer");
  EXPECT_EQ(block.substr(13, 118), std::string(118, '\x1A'));
}

TEST_F(TransferCommands, TransmitOfAMissingFileIsReported) {
  TypeName("NOPE.BIN");
  script.Record(17);
  app::Transmit();
  script.Stop();
  EXPECT_FALSE(app::TransferOk);
  const std::vector<std::string>& seen = script.Seen();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "No file found to match NOPE.BIN"), seen.end());
  EXPECT_EQ(sent.find(kSoh), std::string::npos) << "no block went out";
}

TEST_F(TransferCommands, EscInTheNameScreenSendsNothing) {
  for (auto command : {&app::Receive, &app::Transmit}) {
    sent.clear();
    app::FileSpec = "OLD.BIN";
    script.When(kPressF1, [] { screen::FeedText("NEW.BIN\x1b"); });
    command();
    EXPECT_EQ(sent, "");
    EXPECT_TRUE(app::TransferOk);
    EXPECT_EQ(app::FileSpec, "OLD.BIN");
    clock.ClearSchedule();
  }
}

TEST_F(TransferCommands, EraseRemovesTheFileAfterTheConfirmation) {
  WriteFile(dir / "GONE.TXT", "x");
  TypeName("GONE.TXT");
  script.When("Are you sure you want to ERASE this?", [] { screen::FeedText("\r"); });
  app::Erase();
  EXPECT_FALSE(std::filesystem::exists(dir / "GONE.TXT"));
}

}  // namespace
}  // namespace app_test
