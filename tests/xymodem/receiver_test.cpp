// ReceiveFiles against the scripted sender: what lands on disk in XMODEM
// and YMODEM, the names it accepts, and the end of a batch.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/temporary_file.h"
#include "platform/screen/screen.h"
#include "tests/xymodem/scripted_peer.h"
#include "xymodem/receiver.h"
#include "xymodem/wire.h"

namespace xytest {
namespace {

using namespace xymodem;

class ReceiverTest : public EngineTest {
 protected:
  // The names in the current directory, sorted.
  static std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  SenderPeer peer{pc, clock};
  uint8_t* buffer = TransferBuffer.data();
};

TEST_F(ReceiverTest, XmodemKeepsEveryBlockByte) {
  for (int length : {128, 1024}) {
    for (std::size_t size : {1, 127, 128, 129, 300, 1000, 1023, 1024, 1025}) {
      SCOPED_TRACE(std::to_string(size) + " in blocks of " + std::to_string(length));
      const std::string data = Pattern(size, static_cast<uint8_t>(size));
      peer.Load(SenderPeer::Xmodem(data, length, true));
      std::filesystem::remove("got.bin");
      std::string name = "got.bin";
      EXPECT_TRUE(ReceiveFiles(name, buffer, true, false));
      EXPECT_TRUE(peer.done());
      const std::size_t blocks = (size + length - 1) / length;
      const std::string got = ReadFile("got.bin");
      ASSERT_EQ(got.size(), blocks * length);
      EXPECT_EQ(got.substr(0, size), data);
      EXPECT_EQ(got.substr(size), std::string(blocks * length - size, '\x1A'));
      EXPECT_EQ(StatusText(), "Transfer completed");
      EXPECT_EQ(name, "got.bin");
    }
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(ReceiverTest, XmodemChecksumModeAndMixedBlockSizes) {
  std::vector<SenderPeer::Frame> frames = SenderPeer::Xmodem(Pattern(1024, 1), 1024, false);
  frames.insert(frames.end() - 1, {WireBlock(2, Pattern(128, 2), false), false});
  peer.Load(frames);
  std::string name = "mixed";
  EXPECT_TRUE(ReceiveFiles(name, buffer, false, false));
  EXPECT_EQ(ReadFile("mixed"), Pattern(1024, 1) + Pattern(128, 2));
  EXPECT_EQ(Sent()[0], '\x15');  // asked for checksum mode
}

TEST_F(ReceiverTest, AnExistingFileIsReplacedWhenTheNewOneIsComplete) {
  WriteFile("old", std::string(5000, 'o'));
  ASSERT_EQ(chmod("old", 0640), 0);
  std::string seen_mid_file;
  peer.Load(SenderPeer::Xmodem(Pattern(300), 128, true));
  peer.tamper = [&](std::size_t index, int, std::string&) {
    if (index == 2) seen_mid_file = ReadFile("old");
  };
  std::string name = "old";
  EXPECT_TRUE(ReceiveFiles(name, buffer, true, false));
  EXPECT_EQ(seen_mid_file, std::string(5000, 'o'));  // untouched until the end
  EXPECT_EQ(ReadFile("old").substr(0, 300), Pattern(300));
  struct stat st {};
  ASSERT_EQ(stat("old", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions
  EXPECT_EQ(Entries(), std::vector<std::string>{"old"});
}

// An EOT in place of the first XMODEM block is what a sender's fault looks
// like too (a server that cannot send the file asked for answers with its
// handshake EOT alone): it is refused, unacknowledged, and the sender is
// told, so that both ends report a failure; a file of that name is kept.
TEST_F(ReceiverTest, AnEotInPlaceOfTheFirstBlockIsRefusedAndTheSenderTold) {
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "a file stands there" : "no file of that name");
    std::filesystem::remove("kept");
    if (existing) WriteFile("kept", "the user's copy");
    peer.Load(SenderPeer::Xmodem("", 128, true));
    pc.transmitted.clear();
    messages.clear();
    std::string name = "kept";
    EXPECT_FALSE(ReceiveFiles(name, buffer, true, false));
    EXPECT_EQ(Exists("kept"), existing);
    if (existing) {
      EXPECT_EQ(ReadFile("kept"), "the user's copy");
    }
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{existing ? "Nothing received, file kept: kept"
                                                                : "Nothing received: kept"});
    EXPECT_EQ(CountSent(kAck), 0);
    EXPECT_EQ(peer.cans, 2);
    EXPECT_EQ(Entries(), existing ? std::vector<std::string>{"kept"} : std::vector<std::string>{});
  }
}

TEST_F(ReceiverTest, AFailedStartLeavesAnExistingFileAsItWas) {
  WriteFile("kept", "the user's copy");
  std::string name = "kept";
  EXPECT_FALSE(ReceiveFiles(name, buffer, true, false));  // the peer never answers
  EXPECT_EQ(ReadFile("kept"), "the user's copy");
}

TEST_F(ReceiverTest, XmodemFileThatCannotBeCreated) {
  ASSERT_EQ(mkdir("adir", 0755), 0);
  peer.Load(SenderPeer::Xmodem("x", 128, true));
  std::string name = "adir";
  EXPECT_FALSE(ReceiveFiles(name, buffer, true, false));
  EXPECT_EQ(StatusText(), "Cannot open adir");
  EXPECT_EQ(peer.cans, 2);
}

TEST_F(ReceiverTest, FallsBackToChecksumAfterFourPrompts) {
  // A sender that only answers NAK prompts, as an old checksum-only one.
  int answers = 0;
  pc.on_transmit = [&](uint8_t b) {
    if (b == kNak && answers == 0) {
      ++answers;
      PeerSends(WireBlock(1, Pattern(128), false), 10);
    } else if (b == kAck && answers == 1) {
      ++answers;
      PeerSends("\x04", 10);
    }
  };
  std::string name = "late";
  EXPECT_TRUE(ReceiveFiles(name, buffer, true, false));
  EXPECT_EQ(Sent(), "CCCC\x15\x06\x06");
  EXPECT_EQ(ReadFile("late"), Pattern(128));
}

TEST_F(ReceiverTest, YmodemFileHasExactlyItsSize) {
  struct Case {
    std::string size_field;
    std::size_t data_size;
    std::size_t file_size;
  } cases[] = {
      {"1500 14357521070 100644", 1500, 1500},  // lrzsz's fields after the size
      {"300", 300, 300},
      {"1024", 1024, 1024},
      {"0", 0, 0},       // an empty file: block 0, then EOT at once
      {"", 300, 384},    // no size: every block byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size_field);
    const std::string data = Pattern(c.data_size, 4);
    peer.Load(SenderPeer::Ymodem("sized.bin", c.size_field, data, 128, true));
    std::string name;
    EXPECT_TRUE(ReceiveFiles(name, buffer, true, true));
    EXPECT_TRUE(peer.done());
    EXPECT_EQ(name, "sized.bin");
    const std::string got = ReadFile("sized.bin");
    ASSERT_EQ(got.size(), c.file_size);
    EXPECT_EQ(got.substr(0, c.data_size), data);
  }
}

TEST_F(ReceiverTest, YmodemFileTakesTheTimeOfBlockZero) {
  struct Case {
    std::string fields;
    bool replaces;   // a file of that name stood there before
    int64_t mtime;   // -1: the time it was received
  } cases[] = {
      {"5 14357521070 100644 0 1 5", false, 014357521070},  // as sb sends it
      {"5 7346545000", true, 1000000000},                    // no mode
      {"5 0 100644", false, -1},                             // the time unknown
      {"5", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    std::filesystem::remove("dated.bin");
    if (c.replaces) WriteFile("dated.bin", "an older copy");
    peer.Load(SenderPeer::Ymodem("dated.bin", c.fields, "12345", 128, true));
    const time_t before = time(nullptr);
    std::string name;
    EXPECT_TRUE(ReceiveFiles(name, buffer, true, true));
    struct stat st {};
    ASSERT_EQ(stat("dated.bin", &st), 0);
    EXPECT_EQ(ReadFile("dated.bin"), "12345");
    if (c.mtime >= 0) {
      EXPECT_EQ(st.st_mtime, c.mtime);
    } else {
      EXPECT_GE(st.st_mtime, before);
    }
  }
}

TEST_F(ReceiverTest, YmodemNameNeverLeavesTheCurrentDirectory) {
  ASSERT_EQ(mkdir("inner", 0755), 0);
  ASSERT_EQ(chdir("inner"), 0);
  peer.Load(SenderPeer::Ymodem("../escaped", "3", "abc", 128, true));
  std::string name;
  EXPECT_TRUE(ReceiveFiles(name, buffer, true, true));
  EXPECT_EQ(name, "escaped");
  EXPECT_EQ(ReadFile("escaped"), "abc");
  EXPECT_FALSE(Exists("../escaped"));
  ASSERT_EQ(chdir(".."), 0);
}

TEST_F(ReceiverTest, UnsafeNamesAreRefusedAndNoFileIsCreated) {
  for (const std::string bad : {"..", "sub/.", "tab\there", "dir/"}) {
    SCOPED_TRACE(bad);
    messages.clear();
    peer.Load(SenderPeer::Ymodem(bad, "3", "abc", 128, true));
    std::string name = "before";
    EXPECT_FALSE(ReceiveFiles(name, buffer, true, true));
    EXPECT_EQ(name, "before");
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Refused unsafe file name"});
    EXPECT_EQ(peer.cans, 2);
    EXPECT_EQ(peer.next, 1u);  // block 0 only; no data asked for
  }
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST_F(ReceiverTest, ASenderSilentAfterBlockZeroEndsTheFile) {
  peer.Load(SenderPeer::Ymodem("quiet", "3", "abc", 128, true));
  peer.tamper = [](std::size_t index, int, std::string& wire) {
    if (index > 0) wire.clear();
  };
  std::string name;
  EXPECT_FALSE(ReceiveFiles(name, buffer, true, true));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"No response from sender"});  // one failure, no more
  EXPECT_TRUE(Entries().empty());
}

TEST_F(ReceiverTest, EndOfBatchLeavesTheNameAlone) {
  peer.Load({SenderPeer::EndOfBatch(true)});
  std::string name = "kept";
  EXPECT_TRUE(ReceiveFiles(name, buffer, true, true));
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(StatusText(), "Batch transfer complete");
}

TEST_F(ReceiverTest, EotWhereBlockZeroIsExpectedIsARepeatOfTheLastEot) {
  // The sender missed our ACK of its EOT and sends EOT again before the
  // next header.
  std::vector<SenderPeer::Frame> frames{{"\x04", true}};
  for (const auto& f : SenderPeer::Ymodem("next.txt", "2", "hi", 128, true)) frames.push_back(f);
  peer.Load(frames);
  std::string name;
  EXPECT_TRUE(ReceiveFiles(name, buffer, true, true));
  EXPECT_EQ(name, "next.txt");
  EXPECT_EQ(ReadFile("next.txt"), "hi");
  EXPECT_EQ(Sent().substr(0, 3), "C\x06" "C");  // ACK of the EOT, prompt again
}

TEST_F(ReceiverTest, EotForeverWhereBlockZeroIsExpectedFails) {
  peer.Load({{"\x04", true}, {"\x04", true}, {"\x04", true}, {"\x04", true}, {"\x04", true}});
  std::string name;
  EXPECT_FALSE(ReceiveFiles(name, buffer, true, true));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Expecting file header, not EOT"});
}

TEST_F(ReceiverTest, ABatchOfTwoFilesTakesThreeCalls) {
  std::vector<SenderPeer::Frame> frames = SenderPeer::Ymodem("one", "5", "11111", 1024, true);
  for (const auto& f : SenderPeer::Ymodem("two", "3", "222", 128, true)) frames.push_back(f);
  frames.push_back(SenderPeer::EndOfBatch(true));
  peer.Load(frames);
  std::string name;
  EXPECT_TRUE(ReceiveFiles(name, buffer, true, true));
  EXPECT_EQ(name, "one");
  name.clear();
  EXPECT_TRUE(ReceiveFiles(name, buffer, true, true));
  EXPECT_EQ(name, "two");
  name.clear();
  EXPECT_TRUE(ReceiveFiles(name, buffer, true, true));
  EXPECT_EQ(name, "");
  EXPECT_TRUE(peer.done());
  EXPECT_EQ(ReadFile("one"), "11111");
  EXPECT_EQ(ReadFile("two"), "222");
}

TEST_F(ReceiverTest, ACancelMidFileLeavesNothing) {
  std::vector<SenderPeer::Frame> frames = SenderPeer::Xmodem(Pattern(512), 128, true);
  frames[2].wire = "\x18\x18";
  peer.Load(frames);
  std::string name = "partial";
  EXPECT_FALSE(ReceiveFiles(name, buffer, true, false));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Canceled by remote"});
  EXPECT_TRUE(Entries().empty());
}

TEST_F(ReceiverTest, ASenderThatStartsLateFindsOurPromptsWaiting) {
  // The sender starts 5 s after the receiver and reads its input in order:
  // the first 'C' starts it, the second (stale) one makes it send block 1
  // again, and from then on every block goes out twice in effect.
  const std::string data = Pattern(1000, 6);
  peer.Load(SenderPeer::Xmodem(data, 128, true));
  auto live = pc.on_transmit;
  std::string queued;
  pc.on_transmit = [&](uint8_t b) { queued += static_cast<char>(b); };
  clock.Schedule(5000, [&] {
    pc.on_transmit = live;
    for (char c : queued) live(static_cast<uint8_t>(c));
  });
  std::string name = "late.bin";
  EXPECT_TRUE(ReceiveFiles(name, buffer, true, false));
  EXPECT_TRUE(messages.empty());
  const std::string got = ReadFile("late.bin");
  ASSERT_EQ(got.size(), 8u * 128);
  EXPECT_EQ(got.substr(0, 1000), data);
}

TEST_F(ReceiverTest, ALongFileIsReceivedPastBlock32767) {
  // The sender's blocks are made on the fly: 32769 blocks of 128 bytes.
  const uint32_t total = 32769;
  uint32_t next = 1;
  const std::string block = Pattern(128, 8);
  pc.on_transmit = [&](uint8_t b) {
    if (b != 'C' && b != kAck) return;
    if (b == 'C' && next != 1) return;
    PeerSends(next <= total ? WireBlock(next, block, true) : std::string("\x04"));
    ++next;
  };
  std::string name = "long";
  EXPECT_TRUE(ReceiveFiles(name, buffer, true, false));
  EXPECT_EQ(std::filesystem::file_size("long"), uint64_t{total} * 128);
}

// ---- what a failed receive leaves -------------------------------------------

// The ways a receive fails after data came, each applied to a file of that
// name that already exists: it keeps every byte, and nothing else is left.
TEST_F(ReceiverTest, AFailedReceiveLeavesAnExistingFileAsItWas) {
  const std::string old = "the user's copy, which must survive";
  const std::string data = Pattern(3000, 9);
  struct Case {
    const char* what;
    std::function<void(SenderPeer&)> fault;  // applied to the loaded frames
    const char* message;
  } cases[] = {
      {"the sender cancels", [](SenderPeer& p) { p.frames[2].wire = "\x18\x18"; }, "Canceled by remote"},
      {"the sender goes silent",
       [](SenderPeer& p) { p.tamper = [](std::size_t i, int, std::string& w) { if (i >= 2) w.clear(); }; },
       "Timed out waiting for sender"},
      {"a block stays bad",
       [](SenderPeer& p) {
         p.tamper = [](std::size_t i, int, std::string& w) { if (i == 2) w.back() = static_cast<char>(w.back() ^ 1); };
       },
       "RX packet timeout"},
      {"Esc", [this](SenderPeer&) { clock.Schedule(5, [] { platform::screen::FeedText("\x1b"); }); },
       "Canceled by user"},
  };
  for (bool ymodem : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (ymodem ? " (YMODEM)" : " (XMODEM)"));
      WriteFile("kept.bin", old);
      peer.Load(ymodem ? SenderPeer::Ymodem("kept.bin", "3000", data, 1024, true)
                       : SenderPeer::Xmodem(data, 1024, true));
      peer.tamper = nullptr;
      peer.delay_ms = 2;  // time for the key to come between blocks
      c.fault(peer);
      messages.clear();
      std::string name = ymodem ? "" : "kept.bin";
      EXPECT_FALSE(ReceiveFiles(name, buffer, true, ymodem));
      EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
      EXPECT_EQ(ReadFile("kept.bin"), old);
      EXPECT_EQ(Entries(), std::vector<std::string>{"kept.bin"});
      clock.Advance(10000);
    }
  }
}

TEST_F(ReceiverTest, AYmodemFileShorterThanItsSizeIsNotKept) {
  WriteFile("short.bin", "old");
  // Block 0 says 3072 bytes; the sender sends two blocks and EOT.
  peer.Load(SenderPeer::Ymodem("short.bin", "3072", Pattern(2048), 1024, true));
  std::string name;
  EXPECT_FALSE(ReceiveFiles(name, buffer, true, true));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Incomplete file not kept: short.bin"});
  EXPECT_EQ(StatusText(), "Incomplete file not kept: short.bin");
  EXPECT_EQ(peer.cans, 2);
  EXPECT_EQ(ReadFile("short.bin"), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"short.bin"});
}

// One thing of block 3 of a 3072-byte file damaged in its first sending,
// in XMODEM-1k and YMODEM: the file still comes whole. The flipped number
// is the one that lost the block before: block 3 then read as a repeat of
// block 2, and the check, over the data only, stays good.
TEST_F(ReceiverTest, ADamagedBlockNeverChangesTheFile) {
  const std::string data = Pattern(3072, 4);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"number 3 flipped to 2", [](std::string& w) { w[1] = static_cast<char>(w[1] ^ 0x01); }},
      {"complement", [](std::string& w) { w[2] = static_cast<char>(w[2] ^ 0x40); }},
      {"a data byte", [](std::string& w) { w[700] = static_cast<char>(w[700] ^ 0x02); }},
      {"the CRC's high byte", [](std::string& w) { w[w.size() - 2] = static_cast<char>(w[w.size() - 2] ^ 8); }},
      {"the CRC's low byte", [](std::string& w) { w.back() = static_cast<char>(w.back() ^ 8); }},
      {"block 2 again, with block 3's data", [&](std::string& w) { w = WireBlock(2, data.substr(2048), true); }},
  };
  for (bool ymodem : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (ymodem ? " (YMODEM)" : " (XMODEM-1k)"));
      peer.Load(ymodem ? SenderPeer::Ymodem("three.bin", "3072", data, 1024, true)
                       : SenderPeer::Xmodem(data, 1024, true));
      const std::size_t block3 = ymodem ? 3 : 2;
      peer.tamper = [&](std::size_t i, int attempt, std::string& w) {
        if (i == block3 && attempt == 1) c.damage(w);
      };
      std::string name = ymodem ? "" : "three.bin";
      EXPECT_TRUE(ReceiveFiles(name, buffer, true, ymodem));
      EXPECT_TRUE(ReadFile("three.bin") == data) << ReadFile("three.bin").size() << " bytes";
      EXPECT_EQ(peer.naks, 1);
    }
  }
  EXPECT_TRUE(messages.empty());
}

// Names from the peer make exactly that name: a link planted under it, a
// file whose short alias it is, and one that differs only in case are left
// alone.
TEST_F(ReceiverTest, AReceivedNameNeverReachesAnotherFile) {
  ASSERT_EQ(mkdir("elsewhere", 0755), 0);
  WriteFile("elsewhere/target", "outside");
  ASSERT_EQ(symlink("elsewhere/target", "planted"), 0);
  WriteFile("LONGFILENAME.TXT", "long name");
  WriteFile("readme", "lower case");
  struct Case {
    const char* received;
    bool ok;
  } cases[] = {{"planted", false}, {"LONGFI~1.TXT", true}, {"README", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    peer.Load(SenderPeer::Ymodem(c.received, "3", "new", 128, true));
    messages.clear();
    std::string name;
    EXPECT_EQ(ReceiveFiles(name, buffer, true, true), c.ok);
    if (c.ok) {
      EXPECT_EQ(ReadFile(c.received), "new");
    } else {
      EXPECT_EQ(StatusText(), std::string("Cannot open ") + c.received);
    }
    clock.Advance(10000);
  }
  EXPECT_EQ(ReadFile("elsewhere/target"), "outside");
  EXPECT_EQ(ReadFile("LONGFILENAME.TXT"), "long name");
  EXPECT_EQ(ReadFile("readme"), "lower case");
  EXPECT_EQ(std::filesystem::read_symlink("planted"), "elsewhere/target");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"LONGFILENAME.TXT", "LONGFI~1.TXT", "README", "elsewhere",
                                                 "planted", "readme"}));
}

TEST_F(ReceiverTest, WhatIsNotAPlainWritableFileRefusesTheReceive) {
  ASSERT_EQ(mkdir("adir", 0755), 0);
  ASSERT_EQ(mkfifo("afifo", 0644), 0);
  WriteFile("locked", "read-only");
  ASSERT_EQ(chmod("locked", 0444), 0);
  for (const char* n : {"adir", "afifo", "locked"}) {
    SCOPED_TRACE(n);
    peer.Load(SenderPeer::Ymodem(n, "3", "new", 128, true));
    std::string name;
    EXPECT_FALSE(ReceiveFiles(name, buffer, true, true));
    EXPECT_EQ(StatusText(), std::string("Cannot open ") + n);
    EXPECT_EQ(peer.cans, 2);
    clock.Advance(10000);
  }
  EXPECT_EQ(ReadFile("locked"), "read-only");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"adir", "afifo", "locked"}));
}

// The sender hears that its file is complete only once the file is in
// place: the ACK of its EOT follows the rename; an EOT that ends a file
// that is not kept (too short, or refused as it is put in place) gets CAN
// twice instead of an ACK, so that the sender reports a failure too.
TEST_F(ReceiverTest, TheEotIsAcknowledgedOnlyOnceTheFileIsInPlace) {
  struct Case {
    const char* what;
    std::vector<SenderPeer::Frame> frames;
    std::function<void()> at_eot;  // done as the sender sends its EOT
    bool kept;
  } cases[] = {
      {"a complete file", SenderPeer::Ymodem("f.bin", "3000", Pattern(3000), 1024, true), nullptr, true},
      {"an XMODEM file", SenderPeer::Xmodem(Pattern(300), 128, true), nullptr, true},
      {"shorter than its size", SenderPeer::Ymodem("f.bin", "5000", Pattern(3000), 1024, true), nullptr, false},
      {"refused as it is put in place", SenderPeer::Ymodem("f.bin", "3000", Pattern(3000), 1024, true),
       [] { mkdir("f.bin", 0755); }, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("f.bin");
    const bool ymodem = c.frames.front().wire.substr(3, 5) == "f.bin";
    peer.Load(c.frames);
    const std::size_t eot = peer.frames.size() - 1;
    peer.tamper = [&](std::size_t index, int, std::string&) {
      if (index == eot && c.at_eot) c.at_eot();
    };
    bool in_place_at_ack = false;
    int eot_acks = 0;
    const auto inner = pc.on_transmit;
    pc.on_transmit = [&](uint8_t b) {
      if (b == kAck && peer.next == eot) {
        ++eot_acks;
        in_place_at_ack = std::filesystem::is_regular_file("f.bin");
      }
      inner(b);
    };
    std::string name = ymodem ? "" : "f.bin";
    EXPECT_EQ(ReceiveFiles(name, buffer, true, ymodem), c.kept);
    pc.on_transmit = inner;
    EXPECT_EQ(eot_acks, c.kept ? 1 : 0);
    EXPECT_EQ(in_place_at_ack, c.kept);
    EXPECT_EQ(peer.cans, c.kept ? 0 : 2);
    clock.Advance(10000);
  }
}

// A sender that is not acknowledged repeats its EOT on any other answer, as
// lrzsz does, ten times: each repeat is answered with CAN at once, so that
// it gives up within a moment instead of after ten time-outs of its own.
TEST_F(ReceiverTest, ARefusedEotIsAnsweredEveryTimeTheSenderRepeatsIt) {
  int eots = 0;
  std::string answers;
  pc.on_transmit = [&](uint8_t b) {
    if (eots > 0) answers += static_cast<char>(b);
    const bool prompt = eots == 0 && b == kCrcRequest;
    const bool refusal = eots > 0 && b != kAck && eots < 10;
    if (prompt || refusal) {  // every answer but ACK, as sx reads it
      ++eots;
      PeerSends("\x04", 5);
    }
  };
  std::string name = "none";
  const int64_t start = Now();
  EXPECT_FALSE(ReceiveFiles(name, buffer, true, false));
  EXPECT_EQ(eots, 10);
  EXPECT_EQ(answers, std::string(11, '\x18'));
  EXPECT_LT(Now() - start, 5000) << "the repeats, a second of quiet and the message";
  EXPECT_FALSE(Exists("none"));
}

// After its declared size a file takes at most one block's worth more (the
// padding of its last block and a little); a sender that goes on is
// stopped, and the file is kept as declared.
TEST_F(ReceiverTest, DataPastTheDeclaredSizeIsBoundedToOneBlock) {
  struct Case {
    const char* size;
    std::size_t sent;  // bytes of data blocks the sender sends
    int length;
    bool complete;
  } cases[] = {
      {"100", 1024, 1024, true},    // the padding of the one block
      {"100", 384, 128, true},      // two blocks past it, 284 bytes in all
      {"1000", 2048, 1024, false},  // a whole block past the padding
      {"100", 3000 * 1024, 1024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " declared, " + std::to_string(c.sent) + " sent");
    std::filesystem::remove("tail.bin");
    messages.clear();
    const std::string data = Pattern(c.sent, 5);
    peer.Load(SenderPeer::Ymodem("tail.bin", c.size, data, c.length, true));
    std::string name;
    EXPECT_EQ(ReceiveFiles(name, buffer, true, true), c.complete);
    const std::size_t declared = std::stoul(c.size);
    EXPECT_EQ(ReadFile("tail.bin"), data.substr(0, declared));
    if (!c.complete) {
      EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Data past the size refused, file kept: tail.bin"});
      EXPECT_EQ(peer.cans, 2);
      EXPECT_LE(peer.next, 4u) << "block 0 and at most three data blocks";
    }
    clock.Advance(10000);
  }
}

// A write that meets the file-size limit fails the transfer, not the
// program: the sender is cancelled and told why, nothing is left.
TEST_F(ReceiverTest, AWriteErrorFailsTheTransferWithItsReason) {
  platform::dos::StartFileServices();  // SIGXFSZ ignored
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 2000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  WriteFile("big.bin", "old");
  peer.Load(SenderPeer::Ymodem("big.bin", "5000", Pattern(5000), 1024, true));
  std::string name;
  const bool ok = ReceiveFiles(name, buffer, true, true);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(ok);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"File too large: big.bin"});
  EXPECT_EQ(StatusText(), "File too large: big.bin");
  EXPECT_EQ(peer.cans, 2);
  EXPECT_EQ(ReadFile("big.bin"), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"big.bin"});
}

}  // namespace
}  // namespace xytest
