// What a peer still sends after a transfer, against the command line that
// follows it: the drop after a give-up keeps the command whole whatever the
// tail was (python3-xmodem's last prompt, lrzsz's cancel, a block sent
// again), and a transfer that waits for its peer's answer ends at once when
// a command line comes instead, leaving the line for the server.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "tests/xymodem/scripted_peer.h"
#include "xymodem/leftovers.h"
#include "xymodem/packet.h"
#include "xymodem/wire.h"

namespace xytest {
namespace {

using namespace xymodem;

class LeftoversTest : public EngineTest {
 protected:
  // Everything waiting to be read now.
  static std::string Waiting() {
    std::string bytes;
    while (serial::ByteAvailable()) bytes += static_cast<char>(serial::ReadByte());
    return bytes;
  }
};

// lrzsz answers a cancel with ten CANs and ten backspaces, twice.
const std::string kLrzszCancel =
    std::string(10, '\x18') + std::string(10, '\b') + std::string(10, '\x18') + std::string(10, '\b');
// A text file's block: its data hold line ends and command-like lines.
const std::string kTextData = [] {
  std::string d = "notes\r\nD victim.txt\r\nT\r\n";
  d.resize(1024, ' ');
  return d;
}();

TEST_F(LeftoversTest, TheTailIsDroppedAndTheCommandBehindItKeptWhole) {
  struct Case {
    const char* what;
    std::string tail;
    std::string command;
    int64_t command_after_ms;
    std::string left = "";  // what the server gets, when not the command
  } cases[] = {
      {"python3-xmodem's last prompt", "C", "X T notes.txt\r", 0},
      {"prompts and a fallback to NAK", "CCC\x15\x15\x15\x15", "X1C T big.dat\r", 0},
      {"lrzsz's cancel", "C" + kLrzszCancel, "X T notes.txt\r", 0},
      {"prompts before CD", "CCCC", "C dir\r", 0},
      {"a prompt before DELETE: read as CD, never a delete", "C", "D name\r", 0, "CD name\r"},
      {"a 1k block sent again", WireBlock(7, kTextData, true), "C sub\r", 0},
      {"a 128-byte checksum block sent again", WireBlock(3, kTextData.substr(0, 128), false), "X T a\r", 0},
      {"EOT, ACK, NAK", "\x04\x06\x15", "Y R\r", 0},
      {"a command written while the line is quiet", "C", "X D L\r", 600},
      {"nothing but the tail", "CC\x18\x18", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeerSends(c.tail);
    PeerSends(c.command, c.command_after_ms);
    const int64_t start = Now();
    DropTransferTail();
    EXPECT_EQ(Waiting(), c.left.empty() ? c.command : c.left);
    // The drop ends with the command, or after 1 s of quiet.
    EXPECT_LE(Now() - start, c.command.empty() ? 1200 : c.command_after_ms + 100);
    clock.Advance(2000);
    serial::FlushRx();
  }
}

TEST_F(LeftoversTest, WhatIsNoBlockIsGivenBack) {
  // SOH followed by no number and complement is no block: the bytes behind
  // it are read again by whoever looks next.
  PeerSends("\x01" "ab\r");
  const int16_t soh = ReadWireByte(1);
  ASSERT_EQ(soh, kSoh);
  EXPECT_FALSE(SkipBlock(kSoh));
  EXPECT_EQ(Waiting(), "ab\r");
}

TEST_F(LeftoversTest, ACommandLineInPlaceOfAnAnswerEndsTheTransferAtOnce) {
  // A receiver killed mid-file, a sender gone: the client writes its next
  // command at once. Every wait of a transfer ends with its message, sends
  // no CAN (the peer's next transfer would take it for its own cancel) and
  // leaves the line whole.
  const std::string block = Pattern(128);
  struct Case {
    const char* what;
    std::function<bool()> wait;
    const char* message;
    std::string line = "X T notes.txt\r";
    bool result = false;
  } cases[] = {
      {"the answer to a block",
       [&] { return SendPacket(5, 128, reinterpret_cast<const uint8_t*>(block.data()), true); },
       "Out of sync"},
      {"the answer to EOT", [] { return SendEot(); }, "EOT not acknowledged"},
      {"the receiver's request",
       [] {
         bool crc = true;
         return WaitForReceiver(crc);
       },
       "No response from receiver"},
      {"the first byte of a block",
       [] {
         int length = 0;
         bool eof = false;
         uint8_t buffer[1024];
         return ReceivePacket(1, length, buffer, true, eof);
       },
       "Expecting SOH/STX/EOT/CAN not $58"},
      // "C path" is CD, not a receiver asking for block 0 again or for a
      // transfer to start; at the end of a batch the receiver has ended.
      {"the answer to the first block",
       [&] { return SendPacket(1, 128, reinterpret_cast<const uint8_t*>(block.data()), true, true); },
       "Out of sync", "C sub\r"},
      {"the receiver's request, CD",
       [] {
         bool crc = true;
         return WaitForReceiver(crc);
       },
       "No response from receiver", "C sub\r"},
      {"the answer to the end of a batch",
       [&] { return SendPacket(0, 128, reinterpret_cast<const uint8_t*>(block.data()), true, true, true); },
       "Out of sync", "C sub\r", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    pc.transmitted.clear();
    PeerSends(c.line, 300);
    const int64_t start = Now();
    EXPECT_EQ(c.wait(), c.result);
    EXPECT_EQ(StatusText(), c.message);
    EXPECT_TRUE(messages.empty()) << "no window holds the next command up";
    EXPECT_LE(Now() - start, 400);
    EXPECT_EQ(CountSent(kCan), 0);
    EXPECT_EQ(Waiting(), c.line);
  }
}

TEST_F(LeftoversTest, ACancelInsideABlockEndsTheReceiveAndTheCommandAfterItIsKept) {
  // lrzsz stopped while writing a block writes its CANs and backspaces
  // into the middle of it; its client writes the next command at once.
  const std::string head = std::string("\x02\x05\xfa") + Pattern(300);
  const std::string cancel = std::string(10, '\x18') + std::string(10, '\b');
  const std::string command = "X T notes.txt\r";
  struct Case {
    const char* what;
    std::string rest;  // what follows the cancel of the block itself
  } cases[] = {
      {"the block cut short", ""},
      {"the rest of the block after the cancel", Pattern(1024 - 300) + "\x12\x34"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    pc.transmitted.clear();
    PeerSends(head + cancel + c.rest);
    PeerSends(command, 50);
    int length = 0;
    bool eof = false;
    uint8_t buffer[1024];
    EXPECT_FALSE(ReceivePacket(5, length, buffer, true, eof));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Canceled by remote"});
    EXPECT_EQ(CountSent(kCan), 0) << "the sender cancelled: nothing to tell it";
    EXPECT_EQ(Waiting(), command);
    clock.Advance(2000);
  }
}

TEST_F(LeftoversTest, PromptsBeforeWhatFollowsThem) {
  struct Case {
    uint8_t next;
    bool prompts;
  } cases[] = {
      {'X', true},  {'Y', true},  {'T', true},   {0x18, true}, {0x15, true}, {'\r', true},
      {'D', false}, {'H', false}, {' ', false}, {'\\', false}, {'x', false}, {'\b', false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PromptsEndAt(c.next), c.prompts) << "C then " << static_cast<int>(c.next);
  }
}

}  // namespace
}  // namespace xytest
