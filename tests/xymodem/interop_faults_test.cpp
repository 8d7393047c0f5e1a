// Received files under faults, against real lrzsz through the line relay:
// a flipped block number that must not lose a block; a sender killed, a
// line torn down, a cancel from the peer and Esc, each part-way through a
// file whose name already exists, which must be left as it was; names from
// the peer that must not reach another file; and an empty file sent in every
// XMODEM mode to a second receiver, python3-xmodem.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen/screen.h"
#include "tests/xymodem/lrzsz_fixture.h"

namespace xytest {
namespace {

// The names in `dir`, sorted.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct Peer {
  const char* code;
  const char* sender;  // lrzsz sending "big.bin"
  const char* xmodem_name;  // FileSpec: the XMODEM file name, empty in YMODEM
};
const Peer kReceives[] = {
    {"X1C", "sx -k", "big.bin"},
    {"Y1", "sb -k", ""},
};

// Block 3 of a 3072-byte file has its number flipped to 2 on the way (the
// check, over the data only, stays good): the file still arrives whole.
TEST_F(LrzszTest, AFlippedBlockNumberDoesNotLoseTheBlock) {
  const std::string data = Random(3072, 31);
  WriteAll(theirs_ / "big.bin", data);
  for (const Peer& p : kReceives) {
    SCOPED_TRACE(p.code);
    fs::remove(ours_ / "big.bin");
    // Block 3 is sx's third block, and sb's fourth (after block 0).
    const std::string flip = std::string("--flip-block=2:") + (p.xmodem_name[0] ? "3" : "4") + ":1:0x01";
    EXPECT_TRUE(Receive(p.code, p.xmodem_name, std::string(p.sender) + " -vv big.bin", {flip}));
    EXPECT_EQ(Disconnect(), 0);
    const std::string got = ReadAll(ours_ / "big.bin");
    EXPECT_TRUE(p.xmodem_name[0] ? SameUpToPadding(got, data) : static_cast<bool>(Same(got, data)));
    EXPECT_NE(ReadAll(root_ / "peer.log").find("NAK"), std::string::npos) << "the damaged block was refused";
    EXPECT_TRUE(Messages().empty());
  }
}

// Faults part-way through a 300 kB file whose name already exists here.
TEST_F(LrzszTest, AFailedReceiveLeavesTheExistingFileAsItWas) {
  const std::string old = "the copy that was here first";
  WriteAll(theirs_ / "big.bin", Random(300000, 32));
  struct Fault {
    const char* what;
    std::vector<std::string> relay;
    bool line_dead;  // nothing more will come: the waits may run out at once
    bool esc;
    const char* message;  // "": the line's loss, named
    const char* report;  // what the virtual PC says of the line, "" nothing
  } faults[] = {
      {"the sender killed", {"--signal-after=2:60000:9"}, true, false, "Timed out waiting for sender", ""},
      // Ends by itself at once: no waits are cut short.
      {"the line torn down", {"--hangup-after=2:60000"}, false, false, "", "went away"},
      {"the sender cancels", {"--signal-after=2:60000:2"}, false, false, "Canceled by remote", ""},
      {"Esc", {}, false, true, "Canceled by user", ""},
  };
  for (const Peer& p : kReceives) {
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(p.code) + ", " + f.what);
      WriteAll(ours_ / "big.bin", old);
      clock_->messages.clear();
      {
        std::lock_guard<std::mutex> lock(report_mutex);
        reports.clear();
      }
      bool pressed = false;
      steered_->on_wait = [&] {
        // Once the failure's message shows, what is left is waiting: let it
        // pass at once.
        if (platform::screen::RowText(17).find_first_of("\xB3\xBA") != std::string::npos) steered_->StopWaiting();
        if (!f.esc || pressed) return;
        for (const auto& e : fs::directory_iterator(ours_)) {
          std::error_code ec;
          const auto size = fs::file_size(e.path(), ec);
          if (e.path().filename().string().rfind(".QLN", 0) == 0 && !ec && size > 60000) {
            platform::screen::FeedText("\x1b");
            pressed = true;
          }
        }
      };
      ASSERT_TRUE(app::SelectProtocol(p.code));
      Connect(std::string(p.sender) + " big.bin", f.relay);
      app::FileSpec = p.xmodem_name;
      std::atomic<int64_t> fault_at{-1};
      std::thread watch([&] {
        if (!relay_->WaitForLine("fault", 30000)) return;
        fault_at = peer::NowMs();
        if (f.line_dead) steered_->StopWaiting();
      });
      Go();
      server::ReceiveBatch();
      const int64_t ended_at = peer::NowMs();
      watch.join();
      EXPECT_FALSE(app::TransferOk);
      ASSERT_FALSE(Messages().empty());
      const std::string lost = "COM1: " + (root_ / "tty").string() + " went away (hung up)";
      EXPECT_EQ(Messages().back(), *f.message ? f.message : lost);
      if (!*f.message) {
        // The message shows at once, for its 2 s; nothing is waited for after.
        ASSERT_GE(fault_at, 0);
        EXPECT_LT(ended_at - fault_at, 2600);
        EXPECT_EQ(Status(), lost.substr(0, 39));
      }
      EXPECT_EQ(ReadAll(ours_ / "big.bin"), old);
      EXPECT_EQ(Names(ours_), std::vector<std::string>{"big.bin"});
      EXPECT_TRUE(OpenFilesUnder(root_).empty());
      if (*f.report) {
        std::lock_guard<std::mutex> lock(report_mutex);
        EXPECT_TRUE(std::any_of(reports.begin(), reports.end(),
                                [&](const std::string& r) { return r.find(f.report) != std::string::npos; }));
      }
      steered_->on_wait = nullptr;
      Disconnect(200);
      // A fresh clock for the next case: this one may have stopped waiting.
      auto fresh = std::make_unique<peer::SteeredClock>(*clock_);
      platform::dos::SetClock(fresh.get());
      steered_ = std::move(fresh);
    }
  }
}

// sx -k of an empty file sends a bare EOT, which is what a sender's fault
// looks like too: it is refused, a file of that name is kept, and sx (which
// takes no CAN after its EOT, only ten refusals of it) reports a failure
// within a moment, as Quolan does.
TEST_F(LrzszTest, AnEmptyXmodemPutIsRefusedAndSxSaysSo) {
  WriteAll(ours_ / "e.dat", "the copy that was here first");
  WriteAll(theirs_ / "e.dat", "");
  steered_->on_wait = [&] {
    if (platform::screen::RowText(17).find("Nothing received") != std::string::npos) steered_->StopWaiting();
  };
  const int64_t start = peer::NowMs();
  EXPECT_FALSE(Receive("X1C", "e.dat", "sx -k e.dat"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"Nothing received, file kept: e.dat"});
  const int status = Disconnect(5000);
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1) << "sx ended by itself";
  EXPECT_LT(peer::NowMs() - start, 4000);
  EXPECT_NE(ReadAll(root_ / "peer.log").find("No ACK on EOT"), std::string::npos) << ReadAll(root_ / "peer.log");
  EXPECT_EQ(ReadAll(ours_ / "e.dat"), "the copy that was here first");
  EXPECT_EQ(Names(ours_), std::vector<std::string>{"e.dat"});
  steered_->on_wait = nullptr;
}

// Esc while sending stops the transfer: the receiver is told with CAN and
// gives up at once.
TEST_F(LrzszTest, EscWhileSendingAbortsTheTransfer) {
  WriteAll(ours_ / "big.bin", Random(300000, 33));
  int waits = 0;
  steered_->on_wait = [&] {
    if (++waits == 40) platform::screen::FeedText("\x1b");
    if (platform::screen::RowText(17).find_first_of("\xB3\xBA") != std::string::npos) steered_->StopWaiting();
  };
  const int64_t start = peer::NowMs();
  EXPECT_FALSE(Send("X1C", "big.bin", "rx -c big.bin"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"Aborted by user"});
  EXPECT_NE(Disconnect(3000), -1);  // rx ended by itself
  EXPECT_LT(peer::NowMs() - start, 4000);
  steered_->on_wait = nullptr;
}

// sb sends a name that is a short alias here, one that differs only in
// case, and one under which a link is planted: the first two become files
// of their own, the link is refused, and no other file changes.
TEST_F(LrzszTest, NamesFromTheSenderReachNoOtherFile) {
  WriteAll(ours_ / "LONGFILENAME.TXT", "long name");
  WriteAll(ours_ / "readme", "lower case");
  WriteAll(root_ / "outside", "outside");
  fs::create_symlink(root_ / "outside", ours_ / "planted");
  for (const char* name : {"LONGFI~1.TXT", "README", "planted"}) WriteAll(theirs_ / name, std::string("new ") + name);
  EXPECT_TRUE(Receive("Y", "", "sb LONGFI~1.TXT README"));
  EXPECT_EQ(Disconnect(), 0);
  EXPECT_EQ(ReadAll(ours_ / "LONGFI~1.TXT"), "new LONGFI~1.TXT");
  EXPECT_EQ(ReadAll(ours_ / "README"), "new README");
  EXPECT_FALSE(Receive("Y", "", "sb planted"));
  EXPECT_EQ(Status(), "Cannot open planted");
  Disconnect();
  EXPECT_EQ(ReadAll(ours_ / "LONGFILENAME.TXT"), "long name");
  EXPECT_EQ(ReadAll(ours_ / "readme"), "lower case");
  EXPECT_EQ(ReadAll(root_ / "outside"), "outside");
  EXPECT_TRUE(fs::is_symlink(ours_ / "planted"));
}

// An empty file goes in XMODEM as one block of padding, which python3-xmodem
// takes (an EOT alone it took for a failed start, and retried until it gave
// up); rx is given every payload, the empty one included, in interop_test.
TEST_F(LrzszTest, AnEmptyFileInEveryXmodemModeReachesPythonXmodem) {
  const std::string script =
      (fs::path(std::getenv("QUOLAN_SOURCE_DIR")) / "tests" / "xymodem" / "xmodem_peer.py").string();
  WriteAll(ours_ / "empty", "");
  struct Mode {
    const char* code;
    const char* check;
    std::size_t size;
  } modes[] = {{"X", "checksum", 128}, {"XC", "crc", 128}, {"X1", "checksum", 1024}, {"X1C", "crc", 1024}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.code);
    fs::remove(theirs_ / "empty");
    EXPECT_TRUE(Send(m.code, "empty", "/usr/bin/python3 " + peer::Quote(script) + " empty " + m.check));
    EXPECT_EQ(Disconnect(), 0) << ReadAll(root_ / "peer.log");
    EXPECT_EQ(ReadAll(theirs_ / "empty"), std::string(m.size, '\x1A'));
    EXPECT_EQ(Status(), "Transfer completed");
  }
}

}  // namespace
}  // namespace xytest
