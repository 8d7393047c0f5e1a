// The engine against real lrzsz (sx, rx, sb, rb) over a real pty, with the
// system clock: every protocol code in both directions, the payloads users
// move, a peer that cancels or finds nothing, and the repairs that were seen to
// fail against lrzsz (a receiver started before sx, a damaged first block
// to rx -c, a batch of four files to rb, a lost ACK).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/xymodem/lrzsz_fixture.h"

namespace xytest {
namespace {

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

// XMODEM carries no empty file (see AnEmptyXmodemPutIsRefusedAndSxSaysSo).
TEST_P(XmodemInterop, QuolanReceivesEachPayload) {
  const Code c = GetParam();
  for (const Payload& p : Payloads()) {
    if (p.bytes.empty()) continue;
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
}  // namespace xytest
