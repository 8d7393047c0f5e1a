// The engine against real lrzsz (sx, rx, sb, rb) over a real pty, with the
// system clock: every protocol code in both directions, the payloads users
// move, peers that cancel or go away, and the repairs that were seen to
// fail against lrzsz (a receiver started before sx, a damaged first block
// to rx -c, a batch of four files to rb, a lost ACK).
//
// The project's line relay makes the pty that the engine opens as COM1 and
// runs lrzsz on pipes (on a tty lrzsz flushes away its last bytes as it
// exits); it starts the peer only once the engine's port is open.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "bench/peer_process.h"
#include "bench/recording_clock.h"
#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/pc/pc.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "server/batch_transfer.h"
#include "ui/toolkit/keys.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Random(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// The payloads of the tests, by name.
struct Payload {
  std::string name;
  std::string bytes;
};
const std::vector<Payload>& Payloads() {
  static const std::vector<Payload> p = {
      {"empty", ""},
      {"p300", Random(300, 1)},
      {"p1024", Random(1024, 2)},
      {"p1000", Random(1000, 3)},
      {"random.mib", Random(1 << 20, 4)},
  };
  return p;
}
const std::string kLongName = "a file with a long name, well past twenty characters.bin";

// Compares two files' contents without printing megabytes when they differ.
::testing::AssertionResult Same(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                       << ", first difference at " << i;
}

// True when `got` is `want` followed by XMODEM padding (0x1A) shorter than a
// block of 1024.
bool SameUpToPadding(const std::string& got, const std::string& want) {
  if (got.size() < want.size() || got.compare(0, want.size(), want) != 0) return false;
  if (got.size() - want.size() >= 1024) return false;
  return got.find_first_not_of('\x1A', want.size()) == std::string::npos;
}

std::mutex report_mutex;
std::vector<std::string> reports;
void Collect(const std::string& line) {
  std::lock_guard<std::mutex> lock(report_mutex);
  reports.push_back(line);
}

class LrzszTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_exit_ = platform::dos::GetExitProc();
    platform::dos::SetExitProc(nullptr);
    platform::dos::SetClock(nullptr);
    clock_ = std::make_unique<peer::RecordingClock>(platform::dos::TheClock());
    platform::dos::SetClock(clock_.get());
    platform::screen::StartHeadless();
    app::ResetSharedState();
    ui::toolkit::MouseInUse = false;
    while (ui::toolkit::KeyWaiting()) ui::toolkit::WaitKey();
    char tmpl[] = "/tmp/quolan-lrzsz-XXXXXX";
    root_ = mkdtemp(tmpl);
    ours_ = root_ / "ours";
    theirs_ = root_ / "peer";
    fs::create_directory(ours_);
    fs::create_directory(theirs_);
    saved_dir_ = fs::current_path();
    fs::current_path(ours_);
  }

  void TearDown() override {
    Disconnect();
    platform::dos::SetExitProc(saved_exit_);
    platform::screen::Stop();
    platform::dos::SetClock(nullptr);
    fs::current_path(saved_dir_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Makes the pty and opens it as COM1; `command` runs in the peer's
  // directory once Go() is called. `options` go to the relay.
  void Connect(const std::string& command, std::vector<std::string> options = {}) {
    const std::string tty = (root_ / "tty").string();
    options.push_back("--wait-go");
    options.push_back("pty:" + tty);
    options.push_back("exec:cd " + peer::Quote(theirs_.string()) + " && exec " + command + " 2>>" +
                      peer::Quote((root_ / "peer.log").string()));
    relay_ = std::make_unique<peer::Relay>(QUOLAN_LINE_RELAY, options);
    setenv("QUOLAN_COM1", tty.c_str(), 1);
    machine_ = platform::pc::MakeVirtualPc(false, Collect);
    platform::pc::SetMachine(machine_.get());
    serial::InitVectorTable();
    serial::InitSerial();
    app::settings.PortIndex = 0;
    serial::OpenPort(0, 11, app::kParityNone, 3, 0);
    ASSERT_TRUE(serial::PortIsOpen());
  }
  void Go() { relay_->Go(); }

  // Closes the port, then waits for the peer to end (killing it after
  // `timeout_ms`); the peer's exit status, or -1 when it had to be killed.
  int Disconnect(int timeout_ms = 10000) {
    if (!relay_) return -1;
    if (app::settings.PortIndex != app::kNoPort) serial::ClosePort(app::settings.PortIndex);
    const bool ended = relay_->Wait(timeout_ms);
    if (!ended) relay_->Kill();
    const int status = ended && !relay_->statuses.empty() ? relay_->statuses[0] : -1;
    relay_.reset();
    platform::pc::SetMachine(nullptr);
    machine_.reset();
    unsetenv("QUOLAN_COM1");
    return status;
  }

  // Sends FileSpec with SendMatching to `command`.
  bool Send(const std::string& code, const std::string& pattern, const std::string& command,
            std::vector<std::string> options = {}) {
    EXPECT_TRUE(app::SelectProtocol(code));
    Connect(command, std::move(options));
    app::FileSpec = pattern;
    Go();
    server::SendMatching();
    return app::TransferOk;
  }
  // Receives with ReceiveBatch from `command` (into FileSpec in XMODEM).
  bool Receive(const std::string& code, const std::string& pattern, const std::string& command,
               std::vector<std::string> options = {}) {
    EXPECT_TRUE(app::SelectProtocol(code));
    Connect(command, std::move(options));
    app::FileSpec = pattern;
    Go();
    server::ReceiveBatch();
    return app::TransferOk;
  }

  // The names of our files that this process still has open.
  static std::vector<std::string> OpenFilesUnder(const fs::path& dir) {
    std::vector<std::string> open;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const fs::path target = fs::read_symlink(e.path(), ec);
      if (!ec && target.string().rfind(dir.string(), 0) == 0) open.push_back(target.string());
    }
    return open;
  }
  // The texts of message windows are gone by the time the engine returns;
  // the status line stays.
  static std::string Status() {
    std::string s = platform::screen::RowText(25).substr(0, 39);
    const std::size_t a = s.find_first_not_of(' ');
    const std::size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
  }

  const std::vector<std::string>& Messages() const { return clock_->messages; }

  fs::path root_, ours_, theirs_, saved_dir_;
  std::unique_ptr<peer::Relay> relay_;
  std::unique_ptr<peer::RecordingClock> clock_;

 private:
  std::unique_ptr<platform::pc::Machine> machine_;
  platform::dos::ExitProc saved_exit_ = nullptr;
};

// ---- every code, both directions ------------------------------------------------

struct Code {
  const char* code;
  const char* receiver;  // lrzsz receiving what we send
  const char* sender;    // lrzsz sending to us (the file names follow)
};
void PrintTo(const Code& c, std::ostream* os) { *os << c.code; }

const Code kXmodemCodes[] = {
    {"X", "rx", "sx"},
    {"XC", "rx -c", "sx"},
    {"X1", "rx", "sx -k"},
    {"X1C", "rx -c", "sx -k"},
};
const Code kYmodemCodes[] = {
    {"Y", "rb -y", "sb"},
    {"Y1", "rb -y", "sb -k"},
};

class XmodemInterop : public LrzszTest, public ::testing::WithParamInterface<Code> {};

TEST_P(XmodemInterop, QuolanSendsEachPayload) {
  const Code c = GetParam();
  for (const Payload& p : Payloads()) {
    SCOPED_TRACE(p.name);
    WriteAll(ours_ / p.name, p.bytes);
    EXPECT_TRUE(Send(c.code, p.name, std::string(c.receiver) + " " + p.name));
    EXPECT_EQ(Disconnect(), 0);
    EXPECT_TRUE(SameUpToPadding(ReadAll(theirs_ / p.name), p.bytes)) << ReadAll(theirs_ / p.name).size();
    EXPECT_EQ(Status(), "Transfer completed");
  }
}

TEST_P(XmodemInterop, QuolanReceivesEachPayload) {
  const Code c = GetParam();
  for (const Payload& p : Payloads()) {
    SCOPED_TRACE(p.name);
    WriteAll(theirs_ / p.name, p.bytes);
    EXPECT_TRUE(Receive(c.code, p.name, std::string(c.sender) + " " + p.name));
    EXPECT_EQ(Disconnect(), 0);
    EXPECT_TRUE(SameUpToPadding(ReadAll(ours_ / p.name), p.bytes)) << ReadAll(ours_ / p.name).size();
    EXPECT_EQ(Status(), "Transfer completed");
    EXPECT_TRUE(OpenFilesUnder(root_).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, XmodemInterop, ::testing::ValuesIn(kXmodemCodes),
                         [](const auto& info) { return std::string(info.param.code); });

class YmodemInterop : public LrzszTest, public ::testing::WithParamInterface<Code> {
 protected:
  // Every payload and a file with a long name, in `dir`.
  static void MakeBatch(const fs::path& dir) {
    for (const Payload& p : Payloads()) WriteAll(dir / p.name, p.bytes);
    WriteAll(dir / kLongName, Random(2500, 5));
  }
  static void ExpectSameFiles(const fs::path& got, const fs::path& want) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(want)) {
      if (!e.is_regular_file()) continue;
      ++n;
      const fs::path name = e.path().filename();
      EXPECT_TRUE(Same(ReadAll(got / name), ReadAll(e.path()))) << name;  // exactly, padding dropped
    }
    EXPECT_EQ(n, Payloads().size() + 1);
  }
};

TEST_P(YmodemInterop, QuolanSendsABatch) {
  const Code c = GetParam();
  fs::create_directory(ours_ / "out");
  MakeBatch(ours_ / "out");
  fs::create_directory(ours_ / "out" / "a subdirectory");  // not a file: skipped
  EXPECT_TRUE(Send(c.code, "out/*", c.receiver));
  EXPECT_EQ(Disconnect(), 0);
  ExpectSameFiles(theirs_, ours_ / "out");
  EXPECT_EQ(Status(), "Batch transfer completed");
}

TEST_P(YmodemInterop, QuolanReceivesABatch) {
  const Code c = GetParam();
  MakeBatch(theirs_);
  std::string names;
  for (const Payload& p : Payloads()) names += " " + p.name;
  EXPECT_TRUE(Receive(c.code, "", std::string(c.sender) + names + " " + peer::Quote(kLongName)));
  EXPECT_EQ(Disconnect(), 0);
  EXPECT_EQ(app::FileSpec, "");
  ExpectSameFiles(ours_, theirs_);
  EXPECT_EQ(Status(), "Batch transfer complete");
  EXPECT_TRUE(OpenFilesUnder(root_).empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, YmodemInterop, ::testing::ValuesIn(kYmodemCodes),
                         [](const auto& info) { return std::string(info.param.code); });

// ---- peers that give up, go away or find nothing ------------------------------------

TEST_F(LrzszTest, APeerThatCancelsEndsTheBatch) {
  // rb refuses a file that it already has, with CAN CAN.
  WriteAll(ours_ / "taken", "ours");
  WriteAll(theirs_ / "taken", "theirs");
  EXPECT_FALSE(Send("Y", "taken", "rb"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"Canceled by remote"});
  EXPECT_NE(Disconnect(), -1);  // rb ended by itself
  EXPECT_EQ(ReadAll(theirs_ / "taken"), "theirs");
  EXPECT_EQ(Status(), "");  // blanked after the failure
  EXPECT_TRUE(OpenFilesUnder(root_).empty());
}

TEST_F(LrzszTest, APeerThatGoesAwayMidFile) {
  // sx dies in the middle of a block, some 100 kB into the file.
  const std::string big = Random(1 << 20, 9);
  WriteAll(theirs_ / "big", big);
  EXPECT_FALSE(Receive("X1C", "big", "sx -k big", {"--cut-after=2:100500"}));
  EXPECT_EQ(Messages(), std::vector<std::string>{"timed out waiting for data for packet #"});
  const std::string got = ReadAll(ours_ / "big");
  EXPECT_GT(got.size(), 90000u);
  EXPECT_LT(got.size(), 101000u);
  EXPECT_TRUE(Same(got, big.substr(0, got.size())));  // what came is kept
  EXPECT_TRUE(OpenFilesUnder(root_).empty());
  EXPECT_NE(Disconnect(), -1);
}

TEST_F(LrzszTest, APatternThatMatchesNothingTellsTheWaitingReceiver) {
  const int64_t start = peer::NowMs();
  EXPECT_FALSE(Send("Y1", "nothing*", "rb -y"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"No file(s) found to match nothing*"});
  // rb learns of it at once instead of prompting for a minute.
  EXPECT_NE(Disconnect(5000), -1);
  EXPECT_LT(peer::NowMs() - start, 8000);
  EXPECT_TRUE(fs::is_empty(theirs_));
}

// ---- the repairs, each seen to fail against lrzsz --------------------------------------

TEST_F(LrzszTest, AReceiverStartedBeforeTheSender) {
  // Our 'C' prompts wait in sx's input until it starts, 5 s later.
  const std::string data = Random(20000, 11);
  WriteAll(theirs_ / "late", data);
  EXPECT_TRUE(Receive("XC", "late", "sh -c 'sleep 5; exec sx late'"));
  EXPECT_EQ(Disconnect(), 0);
  EXPECT_TRUE(SameUpToPadding(ReadAll(ours_ / "late"), data));
}

TEST_F(LrzszTest, ADamagedFirstBlockToRxIsSentAgain) {
  // rx -c answers a damaged first block with 'C', not NAK.
  const std::string data = Random(5000, 12);
  WriteAll(ours_ / "first", data);
  EXPECT_TRUE(Send("X1C", "first", "rx -c first", {"--damage-block=1"}));
  EXPECT_EQ(Disconnect(), 0);
  EXPECT_TRUE(SameUpToPadding(ReadAll(theirs_ / "first"), data));
}

TEST_F(LrzszTest, ABatchOfFourFilesToRbWaitsForNoPrompt) {
  fs::create_directory(ours_ / "four");
  for (int i = 1; i <= 4; ++i) WriteAll(ours_ / "four" / ("f" + std::to_string(i)), Random(3000, 20 + i));
  const int64_t start = peer::NowMs();
  EXPECT_TRUE(Send("Y1", "four/f*", "rb -y"));
  const int64_t took = peer::NowMs() - start;
  EXPECT_EQ(Disconnect(), 0);
  // rb's own pace is about 2 s a file (it waits a second before it
  // acknowledges EOT and another before its next prompt); each prompt lost
  // after block 0 would add 10 s.
  EXPECT_LT(took, 15000);
  for (int i = 1; i <= 4; ++i) {
    const std::string n = "f" + std::to_string(i);
    EXPECT_TRUE(Same(ReadAll(theirs_ / n), ReadAll(ours_ / "four" / n)));
  }
}

TEST_F(LrzszTest, ANameWithAPathStaysInTheCurrentDirectory) {
  // sb -f sends the path as given.
  fs::create_directory(theirs_ / "sub");
  WriteAll(theirs_ / "x", "outside");
  EXPECT_TRUE(Receive("Y", "", "sh -c 'cd sub && exec sb -f ../x'"));
  EXPECT_EQ(Disconnect(), 0);
  EXPECT_EQ(ReadAll(ours_ / "x"), "outside");
  EXPECT_FALSE(fs::exists(root_ / "x"));
}

TEST_F(LrzszTest, ALostAckIsMadeUpFor) {
  // The relay drops our third ACK on its way to sx; sx waits, our receiver
  // asks again after 10 s, and the repeated block is acknowledged.
  const std::string data = Random(8000, 13);
  WriteAll(theirs_ / "lossy", data);
  const int64_t start = peer::NowMs();
  EXPECT_TRUE(Receive("X1C", "lossy", "sx -k lossy", {"--drop-ack=1:3"}));
  EXPECT_EQ(Disconnect(), 0);
  EXPECT_TRUE(SameUpToPadding(ReadAll(ours_ / "lossy"), data));
  EXPECT_LT(peer::NowMs() - start, 20000);
}

}  // namespace
