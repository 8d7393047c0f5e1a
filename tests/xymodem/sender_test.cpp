// SendFile against the scripted receiver: block counts and padding, block 0,
// the end of a batch, progress (and how often it reaches the terminal), and
// every way it fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "tests/xymodem/scripted_peer.h"
#include "xymodem/sender.h"
#include "xymodem/wire.h"

namespace xytest {
namespace {

using namespace xymodem;

// Each test gets its own peer, but TransferBuffer outlives the tests and the loops inside them, so
// a block can find an earlier one's bytes in it.
class SenderTest : public EngineTest {
 protected:
  // The base class builds pc and clock before this member and destroys them after it, so the
  // references the peer keeps stay valid.
  ReceiverPeer peer{pc, clock};
  uint8_t* buffer = TransferBuffer.data();
};

TEST_F(SenderTest, BlocksAndPaddingBySize) {
  for (bool use1k : {false, true}) {
    const int length = use1k ? 1024 : 128;
    const std::string kind = use1k ? " 1K packets" : " 128-byte packets";
    // The sizes straddle both block lengths. 1025 bytes make (1025 + 127) / 128 = 9 short blocks
    // with 127 bytes of padding, or 2 long ones with 1023.
    for (std::size_t size : {0, 1, 127, 128, 129, 300, 1000, 1023, 1024, 1025}) {
      SCOPED_TRACE(std::to_string(size) + (use1k ? " in 1k" : " in 128"));
      const std::string data = Pattern(size, static_cast<uint8_t>(size));
      WriteFile("f.bin", data);
      // A new peer for each size starts with no blocks and no EOTs, so the counts below belong to
      // this transfer alone.
      ReceiverPeer p(pc, clock);
      p.Prompt(true);
      EXPECT_TRUE(SendFile("f.bin", buffer, use1k, false));
      // An empty file goes as one block of padding.
      const std::size_t blocks = size == 0 ? 1 : (size + length - 1) / length;
      ASSERT_EQ(p.blocks.size(), blocks);
      std::string all;
      for (std::size_t i = 0; i < blocks; ++i) {
        EXPECT_EQ(p.blocks[i].number, i + 1);
        EXPECT_EQ(p.blocks[i].header, use1k ? kStx : kSoh);
        EXPECT_TRUE(p.blocks[i].check_ok);
        // The peer notes the status line as the block's header arrives, so the sender has to write
        // the text before it sends the block.
        EXPECT_EQ(p.blocks[i].status,
                  "Packet " + std::to_string(i + 1) + " of " + std::to_string(blocks) + kind);
        all += p.blocks[i].data;
      }
      EXPECT_EQ(all.substr(0, size), data);
      EXPECT_EQ(all.substr(size), std::string(blocks * length - size, '\x1A'));
      EXPECT_EQ(p.eots, 1);
      EXPECT_EQ(StatusText(), "Transfer completed");
      EXPECT_TRUE(messages.empty());
    }
  }
}

TEST_F(SenderTest, ThreeHundredBytesShowTheirCountWhileWaiting) {
  WriteFile("f.bin", Pattern(300));
  peer.Prompt(true, 1000);
  std::string waiting;
  // The callback runs inside SendFile, as the fake clock passes 500 ms. The prompt comes only at
  // 1000 ms, so this catches the text shown before the first block.
  clock.Schedule(500, [&] { waiting = StatusText(); });
  EXPECT_TRUE(SendFile("f.bin", buffer, false, false));
  EXPECT_EQ(waiting, "3 128-byte packets");
  ASSERT_EQ(peer.blocks.size(), 3u);
  // Two full blocks carry 256 of the 300 bytes. The third holds the other 44, then 84 bytes of
  // filler.
  EXPECT_EQ(peer.blocks[2].data.substr(44), std::string(84, '\x1A'));
}

TEST_F(SenderTest, ChecksumWhenTheReceiverAsksWithNak) {
  WriteFile("f.bin", Pattern(200));
  // The prompt settles the check for both sides: after NAK the peer parses a one-byte sum, so a
  // CRC block would not come out right here.
  peer.Prompt(false);
  EXPECT_TRUE(SendFile("f.bin", buffer, false, false));
  ASSERT_EQ(peer.blocks.size(), 2u);
  EXPECT_TRUE(peer.blocks[0].check_ok);  // parsed with a one-byte checksum
  EXPECT_EQ(peer.Data().substr(0, 200), Pattern(200));
}

TEST_F(SenderTest, YmodemBlockZeroThenData) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  const std::string data = Pattern(1500);
  WriteFile("sub/DATA.TXT", data);
  ASSERT_EQ(chmod("sub/DATA.TXT", 0640), 0);
  // A fixed time makes block 0 predictable: 1000000000 is 7346545000 in octal. The mode there is
  // 0100000 for a regular file plus the 0640 set above.
  const utimbuf times{1000000000, 1000000000};  // 2001-09-09 01:46:40 UTC
  ASSERT_EQ(utime("sub/DATA.TXT", &times), 0);
  peer.ymodem = true;
  peer.Prompt(true);
  const int64_t start = Now();
  // The path is written the DOS way, with a backslash, and still has to find sub/DATA.TXT. Only
  // the part after the separator goes into block 0.
  EXPECT_TRUE(SendFile("sub\\DATA.TXT", buffer, true, true));
  // Block 0 and two data blocks, as 1500 bytes need two of 1024. Block 0 stays a 128-byte SOH
  // block even though 1K blocks are asked for.
  ASSERT_EQ(peer.blocks.size(), 3u);
  // Name, 0, size, then the time and the mode in octal, as rb reads them.
  std::string want = std::string("DATA.TXT") + '\0' + "1500 7346545000 100640";
  want.resize(128, '\0');
  EXPECT_EQ(peer.blocks[0].header, kSoh);
  EXPECT_EQ(peer.blocks[0].number, 0);
  EXPECT_EQ(peer.blocks[0].data, want);
  EXPECT_EQ(peer.blocks[0].status, "Packet 0 of 2 1K packets");
  EXPECT_EQ(peer.Data().substr(0, 1500), data);
  // The receiver's ACK and 'C' after block 0 came in one burst: the 'C' was
  // taken at once, not flushed and waited for.
  EXPECT_LT(Now() - start, 100);
}

TEST_F(SenderTest, AReceiverSilentAfterBlockZeroEndsTheFile) {
  WriteFile("f", "data");
  peer.ymodem = true;
  peer.Prompt(true);
  // This replaces the default rule, which would add the 'C'. The ACK alone accepts block 0 but
  // does not ask for data, so the sender must wait and then give up.
  peer.on_block = [](const ReceiverPeer::Block&, int) { return ReceiverPeer::Answer{"\x06"}; };  // no 'C'
  EXPECT_FALSE(SendFile("f", buffer, false, true));
  EXPECT_EQ(peer.blocks.size(), 1u);  // block 0 only
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"No response from receiver"});
  EXPECT_EQ(peer.eots, 0);
}

TEST_F(SenderTest, YmodemLongNameGoesWhole) {
  const std::string name = "a rather long file name, longer than twenty characters.data";
  WriteFile(name, "abc");
  peer.ymodem = true;
  peer.Prompt(true);
  EXPECT_TRUE(SendFile(name, buffer, false, true));
  ASSERT_FALSE(peer.blocks.empty());
  // The three extra bytes are the 0 after the name, the size digit and a space. The literal is
  // split because "\03" would be read as one octal escape, and its length is given because it
  // starts with a 0.
  EXPECT_EQ(peer.blocks[0].data.substr(0, name.size() + 3), name + std::string("\0" "3 ", 3));
}

TEST_F(SenderTest, YmodemEmptyFileIsBlockZeroThenEot) {
  WriteFile("empty", "");
  peer.ymodem = true;
  peer.Prompt(true);
  EXPECT_TRUE(SendFile("empty", buffer, true, true));
  // Unlike XMODEM, where an empty file goes as one block of padding, here the size in block 0 says
  // it all and EOT follows directly.
  ASSERT_EQ(peer.blocks.size(), 1u);
  EXPECT_EQ(peer.blocks[0].data.substr(0, 8), std::string("empty\0" "0 ", 8));
  EXPECT_EQ(peer.eots, 1);
}

TEST_F(SenderTest, EndOfBatchIsOneBlockOfZerosWithoutEot) {
  // The end-of-batch block must be all zeros, so the buffer is filled with something else first:
  // any byte left uncleared would show up in the data.
  for (uint8_t& b : TransferBuffer) b = 0x77;  // what a previous block left
  peer.ymodem = true;
  peer.Prompt(true);
  // An empty path asks for the end-of-batch block instead of a file.
  EXPECT_TRUE(SendFile("", buffer, true, true));
  ASSERT_EQ(peer.blocks.size(), 1u);
  EXPECT_EQ(peer.blocks[0].header, kSoh);
  EXPECT_EQ(peer.blocks[0].number, 0);
  EXPECT_EQ(peer.blocks[0].data, std::string(128, '\0'));
  EXPECT_EQ(peer.blocks[0].status, "Packet 0");
  EXPECT_EQ(peer.eots, 0);
  EXPECT_EQ(StatusText(), "Batch transfer completed");
}

TEST_F(SenderTest, TheEndOfABatchThatNobodyAnswersIsOverAfterOneAnswerTimeOut) {
  // rb acknowledges the end-of-batch block as it exits, and on a pty that
  // ACK can be lost: silence ends the batch after 10 s, without the block
  // going out ten times. A receiver that asks again gets it again.
  struct Case {
    const char* what;
    // Answers by order of arrival, one for each block the case expects. An empty string means the
    // peer stays silent.
    std::vector<std::string> answers;
    std::size_t blocks;
    // Bounds on the whole call in fake time. In "NAK, then silence" the repeat goes out at once,
    // so only the one 10 s wait counts, with 200 ms of slack.
    int64_t least_ms, most_ms;
  } cases[] = {
      {"ACK", {"\x06"}, 1, 0, 100},
      {"silence", {""}, 1, 10000, 10200},
      {"NAK, then silence", {"\x15", ""}, 2, 10000, 10200},
      {"NAK, then ACK", {"\x15", "\x06"}, 2, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReceiverPeer p(pc, clock);
    p.ymodem = true;
    p.Prompt(true);
    p.on_block = [&](const ReceiverPeer::Block&, int i) {
      return ReceiverPeer::Answer{c.answers[static_cast<std::size_t>(i)]};
    };
    const int64_t start = Now();
    // Silence is a success too: the call returns true, with no CAN sent and no message window.
    EXPECT_TRUE(SendFile("", buffer, true, true, false));
    EXPECT_EQ(p.blocks.size(), c.blocks);
    EXPECT_GE(Now() - start, c.least_ms);
    EXPECT_LE(Now() - start, c.most_ms);
    EXPECT_EQ(StatusText(), "Batch transfer completed");
    EXPECT_EQ(p.cans, 0);
    EXPECT_TRUE(messages.empty());
  }
}

TEST_F(SenderTest, AReadOnlyFileCanBeSent) {
  WriteFile("ro.txt", "read only");
  // With write permission gone, the sender can open the file only if it asks for reading alone.
  ASSERT_EQ(chmod("ro.txt", 0444), 0);
  peer.Prompt(true);
  EXPECT_TRUE(SendFile("ro.txt", buffer, false, false));
  EXPECT_EQ(peer.Data().substr(0, 9), "read only");
}

TEST_F(SenderTest, WhatCannotBeOpenedIsRefusedAndThePeerTold) {
  ASSERT_EQ(mkdir("adir", 0755), 0);
  ASSERT_EQ(mkfifo("afifo", 0644), 0);  // opening it would wait for a writer
  for (const std::string path : {"missing.txt", "adir", "afifo"}) {
    SCOPED_TRACE(path);
    // The log of sent bytes grows over the loop. Cleared here, it must hold just the two CANs of
    // this refusal, which come without any prompt from the peer.
    pc.transmitted.clear();
    EXPECT_FALSE(SendFile(path, buffer, false, true));
    EXPECT_EQ(platform::screen::RowText(25).substr(0, 39),
              (" Cannot open " + path + std::string(39, ' ')).substr(0, 39));  // column 2
    EXPECT_EQ(Sent(), "\x18\x18");
  }
}

TEST_F(SenderTest, FileCutShortWhileSending) {
  WriteFile("shrinks", Pattern(1000));
  peer.Prompt(true);
  peer.on_block = [](const ReceiverPeer::Block&, int i) {
    // The sender has announced eight blocks for 1000 bytes when the file shrinks to 200 after the
    // first. Blocks may be read ahead, so the test does not fix how many still arrive.
    if (i == 0) truncate("shrinks", 200);
    return ReceiverPeer::Answer{"\x06"};
  };
  EXPECT_FALSE(SendFile("shrinks", buffer, false, false));
  EXPECT_EQ(StatusText(), "Unexpected EOF on disk read");
  // The transfer is cancelled and no EOT goes out, as an EOT would make the receiver take the
  // short file for a complete one.
  EXPECT_EQ(peer.cans, 2);
  EXPECT_EQ(peer.eots, 0);
}

TEST_F(SenderTest, EotNeverAcknowledged) {
  WriteFile("f", "x");
  peer.Prompt(true);
  peer.on_eot = [](int) { return ReceiverPeer::Answer{"\x15"}; };
  EXPECT_FALSE(SendFile("f", buffer, false, false));
  // The first EOT and ten repeats, each refused with NAK, before the sender gives up and cancels.
  EXPECT_EQ(peer.eots, 11);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"EOT not acknowledged"});
  EXPECT_EQ(peer.cans, 2);
}

TEST_F(SenderTest, ARefusedBlockEndsTheFile) {
  WriteFile("f", Pattern(500));
  peer.Prompt(true);
  peer.on_block = [](const ReceiverPeer::Block& b, int) {
    return ReceiverPeer::Answer{b.number == 2 ? "\x15" : "\x06"};
  };
  EXPECT_FALSE(SendFile("f", buffer, false, false));
  // Block 1 once, then block 2 ten times. The message speaks of a time-out although every answer
  // was a prompt NAK.
  EXPECT_EQ(peer.blocks.size(), 1u + 10u);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Packet timeout"});
  EXPECT_EQ(peer.eots, 0);
}

TEST_F(SenderTest, ABlockRefusedOnceGoesAgainAsItWasAndTheOthersFollowInOrder) {
  // The next block is read and framed while one travels: a refused block
  // must still go again as it was, and the check the receiver asked for.
  struct Case {
    const char* what;
    bool use1k, crc, ymodem;
  } cases[] = {
      {"128, CRC", false, true, false},
      {"128, checksum", false, false, false},
      {"1k, CRC", true, true, false},
      {"1k, YMODEM", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int length = c.use1k ? 1024 : 128;
    // Four full blocks and a fifth with 10 data bytes: 522 bytes in short blocks, 4106 in long
    // ones.
    const std::string data = Pattern(static_cast<std::size_t>(4 * length + 10), 3);
    WriteFile("f.bin", data);
    ReceiverPeer p(pc, clock);
    p.ymodem = c.ymodem;
    p.Prompt(c.crc);
    p.on_block = [&](const ReceiverPeer::Block& b, int i) {
      if (c.ymodem && b.number == 0) return ReceiverPeer::Answer{"\x06" "C"};
      // The index counts every block received, from 0. Block 3 first arrives at index 2, or at 3
      // when block 0 came before it; its repeat has a higher index and is accepted.
      const bool refuse = b.number == 3 && i == (c.ymodem ? 3 : 2);  // its first sending
      return ReceiverPeer::Answer{refuse || !b.check_ok ? "\x15" : "\x06"};
    };
    EXPECT_TRUE(SendFile("f.bin", buffer, c.use1k, c.ymodem));
    std::vector<int> numbers;
    std::string all;
    for (std::size_t i = c.ymodem ? 1 : 0; i < p.blocks.size(); ++i) {
      const ReceiverPeer::Block& b = p.blocks[i];
      EXPECT_TRUE(b.check_ok) << "block " << int{b.number};
      numbers.push_back(b.number);
      // The number was just appended, so the entry before it is the previous block's. An equal
      // number marks a repeat, whose data is left out.
      if (numbers.size() < 2 || numbers[numbers.size() - 2] != b.number) all += b.data;
      EXPECT_EQ(b.status, "Packet " + std::to_string(b.number) + " of 5" + (c.use1k ? " 1K packets" : " 128-byte packets"));
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 3, 4, 5}));
    EXPECT_EQ(all, data + std::string(static_cast<std::size_t>(length - 10), '\x1A'));
    EXPECT_EQ(StatusText(), "Transfer completed");
  }
}

TEST_F(SenderTest, AFileOfMoreThan32767BlocksGoesWhole) {
  // 32769 blocks, one more than 32768 and so beyond a signed 16-bit count. The last block carries
  // 5 bytes.
  const std::size_t size = 32768u * 128 + 5;
  const std::string data = Pattern(size, 9);
  WriteFile("big", data);
  peer.Prompt(true);
  // Keep only what the test looks at, to stay fast.
  std::size_t blocks = 0;
  std::string tail;
  uint8_t last_number = 0;
  peer.on_block = [&](const ReceiverPeer::Block& b, int) {
    ++blocks;
    last_number = b.number;
    // Collects from block 32768 on, whose data starts at offset 32767 * 128. Its 128 bytes and the
    // last 5 make the 133 compared below.
    if (blocks >= 32768) tail += b.data;
    if (!b.check_ok) ADD_FAILURE() << "bad block " << blocks;
    return ReceiverPeer::Answer{"\x06"};
  };
  EXPECT_TRUE(SendFile("big", buffer, false, false));
  EXPECT_EQ(blocks, 32769u);
  // The number on the wire is one byte and wraps, so block 32769 goes as 1, while the status line
  // shows the full count.
  EXPECT_EQ(last_number, 32769 & 0xFF);
  EXPECT_EQ(tail.substr(0, 133), data.substr(32767u * 128));
  EXPECT_EQ(peer.blocks.back().status, "Packet 32769 of 32769 128-byte packets");
}

TEST_F(SenderTest, AFastRunDrawsAProgressTextAtMostEvery50msAndEveryMessage) {
  WriteFile("f.bin", Pattern(100 * 1024));
  // With 3 ms for each answer, some sixteen blocks pass in 50 ms, so most of the counts cannot
  // reach the terminal.
  peer.on_block = [](const ReceiverPeer::Block&, int) { return ReceiverPeer::Answer{"\x06", 3}; };
  peer.Prompt(true);
  struct Drawn {
    int64_t at;
    std::string text;
  };
  std::vector<Drawn> drawn;  // the status line as the terminal got it, each change
  platform::screen::OnRefresh([&] {
    std::string text = platform::screen::DrawnRowText(25).substr(0, 39);
    // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    if (drawn.empty() || drawn.back().text != text) drawn.push_back({clock.Millis(), text});
  });
  EXPECT_TRUE(SendFile("f.bin", buffer, true, false));
  // The callback refers to locals of this test, so it is taken off before they go out of scope.
  platform::screen::OnRefresh(nullptr);
  std::vector<std::string> shown_messages;
  int progress = 0;
  // Far enough back that the first progress text passes the 50 ms check whenever it is drawn.
  int64_t last_progress = -1000;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    // Only texts that begin with "Packet " are progress. "100 1K packets" counts as a message.
    if (drawn[i].text.rfind("Packet ", 0) != 0) {
      shown_messages.push_back(drawn[i].text);
      continue;
    }
    ++progress;
    // The count a message replaces reaches the screen first, whenever it came.
    const bool replaced_at_once = i + 1 < drawn.size() && drawn[i + 1].at == drawn[i].at;
    if (!replaced_at_once) {
      EXPECT_GE(drawn[i].at - last_progress, 50) << drawn[i].text;
    }
    last_progress = drawn[i].at;
  }
  EXPECT_EQ(shown_messages, (std::vector<std::string>{"XYMODEM send: waiting for receiver", "100 1K packets",
                                                      "Transfer completed"}));
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn[drawn.size() - 2].text, "Packet 100 of 100 1K packets");
  // One text for each 50 ms, plus one for the first and one for the count drawn early because a
  // message replaces it.
  EXPECT_LE(progress, static_cast<int>(Now() / 50) + 2);
  EXPECT_GE(Now(), 300);  // 3 ms a block: the run was fast, not one block per 50 ms
  EXPECT_EQ(peer.blocks[57].status, "Packet 58 of 100 1K packets");  // the cells are written at once
}

}  // namespace
}  // namespace xytest
