// The batch drivers on the scripted peer: which files a pattern sends and
// under which paths, the files one after the other and the end of a batch,
// the receive loop, the closing handshake, and the failures with their
// messages.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "app/settings.h"
#include "platform/screen/screen.h"
#include "server/batch_transfer.h"
#include "tests/xymodem/scripted_peer.h"
#include "ui/toolkit/keys.h"
#include "xymodem/wire.h"

namespace xytest {
namespace {

using xymodem::kSoh;

std::string NameOf(const ReceiverPeer::Block& b) { return b.data.substr(0, b.data.find('\0')); }

class BatchTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(mkdir("sub", 0755), 0);
  }
  void Protocol(const char* code) { ASSERT_TRUE(app::SelectProtocol(code)); }
  // Block-0 names of the files sent, in order, and the end-of-batch blocks.
  static std::vector<std::string> Headers(const ReceiverPeer& p) {
    std::vector<std::string> names;
    for (const auto& b : p.blocks) {
      if (b.number == 0 && b.header == kSoh) names.push_back(b.data[0] == 0 ? "<end>" : NameOf(b));
    }
    return names;
  }
};

TEST_F(BatchTest, YmodemSendsEveryMatchThenEndsTheBatch) {
  const std::string long_name = "a name of well over fifty characters, so the path is longer.txt";
  WriteFile("sub/a.txt", "aaa");
  WriteFile("sub/b.txt", Pattern(2000));
  WriteFile("sub/" + long_name, "long");
  WriteFile("sub/other.bin", "no");
  for (const char* pattern : {"sub/*.txt", "sub\\*.TXT"}) {
    SCOPED_TRACE(pattern);
    Protocol("Y1");
    app::FileSpec = pattern;
    ReceiverPeer peer(pc, clock);
    peer.ymodem = true;
    peer.Prompt(true);
    messages.clear();
    server::SendMatching();
    EXPECT_TRUE(app::TransferOk);
    std::vector<std::string> headers = Headers(peer);
    ASSERT_EQ(headers.size(), 4u);
    EXPECT_EQ(headers.back(), "<end>");
    headers.pop_back();
    std::sort(headers.begin(), headers.end());
    EXPECT_EQ(headers, (std::vector<std::string>{long_name, "a.txt", "b.txt"}));
    EXPECT_EQ(peer.eots, 3);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(StatusText(), "Batch transfer completed");
  }
}

TEST_F(BatchTest, EachFileFollowsTheLastAtOnceAndNoPromptIsLost) {
  // A receiver that, like rb, sends its next request in the same burst as
  // its ACK of block 0 and of EOT, and never asks twice: the batch only goes
  // through when no such request is flushed away.
  for (const char* n : {"sub/f1", "sub/f2", "sub/f3", "sub/f4"}) WriteFile(n, Pattern(3000));
  Protocol("Y1");
  app::FileSpec = "sub/f*";
  ReceiverPeer peer(pc, clock);
  peer.ymodem = true;
  peer.Prompt(true);
  std::vector<int64_t> header_times;
  peer.on_block = [&](const ReceiverPeer::Block& b, int) {
    if (b.number == 0) {
      header_times.push_back(Now());
      return ReceiverPeer::Answer{b.data[0] ? "\x06" "C" : "\x06"};
    }
    return ReceiverPeer::Answer{"\x06"};
  };
  const int64_t start = Now();
  server::SendMatching();
  EXPECT_TRUE(app::TransferOk);
  ASSERT_EQ(header_times.size(), 5u);
  for (std::size_t i = 1; i < header_times.size(); ++i) {
    const int64_t gap = header_times[i] - header_times[i - 1];
    EXPECT_LT(gap, 10) << i;  // no pause after a file, and no wait for a new prompt
  }
  EXPECT_LT(Now() - start, 50);
}

TEST_F(BatchTest, YmodemPassesOverWhatIsNotAFile) {
  // "." and ".." match "*.*" in a subdirectory; a FIFO would block its
  // reader. Only the files go.
  WriteFile("sub/f", "x");
  ASSERT_EQ(mkdir("sub/inner", 0755), 0);
  ASSERT_EQ(mkfifo("sub/pipe", 0644), 0);
  Protocol("Y");
  app::FileSpec = "sub/*.*";
  ReceiverPeer peer(pc, clock);
  peer.ymodem = true;
  peer.Prompt(true);
  server::SendMatching();
  EXPECT_TRUE(app::TransferOk);
  EXPECT_EQ(Headers(peer), (std::vector<std::string>{"f", "<end>"}));
}

TEST_F(BatchTest, YmodemStopsAtTheFirstFailureWithoutEndingTheBatch) {
  WriteFile("sub/f1", "one");
  WriteFile("sub/f2", "two");
  Protocol("Y");
  app::FileSpec = "sub/f*";
  ReceiverPeer peer(pc, clock);
  peer.ymodem = true;
  peer.Prompt(true);
  int headers = 0;
  peer.on_block = [&](const ReceiverPeer::Block& b, int) {
    if (b.number == 0 && ++headers >= 2) return ReceiverPeer::Answer{"\x15"};  // refuse the second file
    return ReceiverPeer::Answer{b.number == 0 ? "\x06" "C" : "\x06"};
  };
  server::SendMatching();
  EXPECT_FALSE(app::TransferOk);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Packet timeout"});
  EXPECT_EQ(Headers(peer).size(), 1u + 10u);  // no end-of-batch block
  EXPECT_EQ(StatusText(), "");  // blanked by the final failure
  EXPECT_EQ(peer.cans, 2);
}

TEST_F(BatchTest, NothingSentIsReportedAndThePeerTold) {
  WriteFile("sub/one.txt", "1");
  struct Case {
    const char* protocol;
    const char* pattern;
    const char* message;
  } cases[] = {
      {"Y", "sub/*.none", "No file(s) found to match sub/*.none"},
      {"Y1", "nodir/*", "No file(s) found to match nodir/*"},
      {"X", "sub/*.txt", "Wildcard(s) not allowed in Xmodem"},
      {"X1C", "sub/one.tx?", "Wildcard(s) not allowed in Xmodem"},  // even with one match
      {"XC", "sub/two.txt", "No file found to match sub/two.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Protocol(c.protocol);
    app::FileSpec = c.pattern;
    app::TransferOk = true;
    messages.clear();
    pc.transmitted.clear();
    server::SendMatching();
    EXPECT_FALSE(app::TransferOk);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(Sent(), "\x18\x18");  // no blocks, no end of batch
    EXPECT_EQ(StatusText(), "");
  }
}

TEST_F(BatchTest, XmodemSendsTheOneNamedFile) {
  WriteFile("sub/x.dat", Pattern(130));
  Protocol("X1C");
  app::FileSpec = "sub/x.dat";
  ReceiverPeer peer(pc, clock);
  peer.Prompt(true);
  server::SendMatching();
  EXPECT_TRUE(app::TransferOk);
  ASSERT_EQ(peer.blocks.size(), 1u);
  EXPECT_EQ(peer.Data().substr(0, 130), Pattern(130));
}

TEST_F(BatchTest, ClosingHandshakeWaitsForThePeersEot) {
  WriteFile("f", "x");
  Protocol("X");
  app::settings.Handshake = true;
  for (bool peer_signals : {true, false}) {
    for (bool remote : {true, false}) {
      SCOPED_TRACE(std::to_string(peer_signals) + std::to_string(remote));
      app::RemoteCommandActive = remote;
      app::FileSpec = "f";
      ReceiverPeer peer(pc, clock);
      peer.Prompt(false);
      if (peer_signals) PeerSends("\x04", 2000);
      const int64_t start = Now();
      server::SendMatching();
      EXPECT_EQ(app::TransferOk, peer_signals || !remote);
      if (remote && !peer_signals) {
        EXPECT_GE(Now() - start, 100000);
      }
      clock.Advance(3000);
    }
  }
}

TEST_F(BatchTest, ReceiveBatchTakesFilesUntilTheBatchEnds) {
  Protocol("Y");
  std::vector<SenderPeer::Frame> frames = SenderPeer::Ymodem("r1", "2", "r1", 128, true);
  for (const auto& f : SenderPeer::Ymodem("r2", "2", "r2", 1024, true)) frames.push_back(f);
  frames.push_back(SenderPeer::EndOfBatch(true));
  SenderPeer peer(pc, clock);
  peer.Load(frames);
  app::FileSpec = "ignored";
  server::ReceiveBatch();
  EXPECT_TRUE(app::TransferOk);
  EXPECT_EQ(app::FileSpec, "");
  EXPECT_EQ(ReadFile("r1"), "r1");
  EXPECT_EQ(ReadFile("r2"), "r2");
  EXPECT_TRUE(peer.done());
}

TEST_F(BatchTest, AKeyEndsAReceiveBatchAfterTheCurrentFile) {
  Protocol("Y");
  std::vector<SenderPeer::Frame> frames = SenderPeer::Ymodem("k1", "2", "k1", 128, true);
  for (const auto& f : SenderPeer::Ymodem("k2", "2", "k2", 128, true)) frames.push_back(f);
  SenderPeer peer(pc, clock);
  peer.Load(frames);
  peer.delay_ms = 100;
  clock.Schedule(150, [] { platform::screen::FeedText("z"); });
  server::ReceiveBatch();
  EXPECT_TRUE(app::TransferOk);
  EXPECT_EQ(app::FileSpec, "k1");  // the last file received
  EXPECT_FALSE(Exists("k2"));
  EXPECT_TRUE(ui::toolkit::KeyWaiting());  // left for the main loop
}

TEST_F(BatchTest, XmodemReceiveGoesIntoFileSpec) {
  Protocol("XC");
  SenderPeer peer(pc, clock);
  peer.Load(SenderPeer::Xmodem("hello", 128, true));
  app::FileSpec = "sub/hello.txt";
  server::ReceiveBatch();
  EXPECT_TRUE(app::TransferOk);
  EXPECT_EQ(ReadFile("sub/hello.txt").substr(0, 5), "hello");

  // Without a name nothing happens and TransferOk keeps its value.
  app::FileSpec.clear();
  app::TransferOk = false;
  pc.transmitted.clear();
  server::ReceiveBatch();
  EXPECT_FALSE(app::TransferOk);
  EXPECT_EQ(Sent(), "");
}

TEST_F(BatchTest, AFailedReceiveEndsTheLoop) {
  Protocol("Y");
  SenderPeer peer(pc, clock);
  peer.Load({{"\x18\x18", true}});
  server::ReceiveBatch();
  EXPECT_FALSE(app::TransferOk);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Canceled by remote"});
}

}  // namespace
}  // namespace xytest
