// The scripted peer of the engine's unit tests, and their fixture.
//
// The fixture puts a FakeClock, a FakePc with COM1 open and the headless
// screen in force, runs each test in a fresh temporary directory, and keeps
// a log of every message window shown (sampled every 50 ms of fake time, so
// every 2-second TimedMessage is seen) with the fake time it appeared.
//
// The peer plays either side over the FakePc:
// - as a receiver it prompts, parses every block the program sends (or EOT,
//   CAN), records it with the status line of that moment, and answers by a
//   rule the test may replace (ACK by default);
// - as a sender it sends a list of frames (blocks, EOT) one after another on
//   the program's ACKs, repeats one on NAK, waits for a fresh prompt where a
//   frame asks for one (YMODEM data after block 0, a header after EOT), and
//   lets the test damage any transmission.
// Every answer is scheduled on the fake clock, so time-outs pass in fake
// time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/pc/fake_pc.h"

namespace xytest {

// n bytes of a pattern that differs between positions (so misplaced bytes
// show), starting from `seed`.
std::string Pattern(std::size_t n, uint8_t seed = 1);
// A block as it goes on the wire: header, number, complement, data (128 or
// 1024 bytes), check.
std::string WireBlock(uint32_t number, const std::string& data, bool crc);
// Writes and reads whole files in the current directory.
void WriteFile(const std::string& name, const std::string& bytes);
std::string ReadFile(const std::string& name);
bool Exists(const std::string& name);

// The text of the status line's message area (columns 1-39), trimmed.
std::string StatusText();

struct Message {
  int64_t at_ms;     // fake time it was first seen
  std::string text;  // the text inside the window
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Schedules the UART to receive `bytes` `after_ms` from now.
  void PeerSends(const std::string& bytes, int64_t after_ms = 0);
  static std::string Status();
  // The texts of the message windows seen so far, in order.
  std::vector<std::string> MessageTexts() const;
  int64_t Now() { return clock.Millis(); }
  // The bytes the program sent, and how often it sent `b`.
  const std::string& Sent() const { return pc.transmitted; }
  int CountSent(uint8_t b) const;

  platform::pc::FakePc pc;
  platform::dos::FakeClock clock;
  std::vector<Message> messages;

 private:
  void Sample();
  platform::dos::ExitProc saved_exit_ = nullptr;
  std::string saved_dir_;
  std::string temp_dir_;
  std::string last_message_;
};

// A receiver on the far end of the line.
class ReceiverPeer {
 public:
  struct Block {
    uint8_t header = 0;      // SOH or STX
    uint8_t number = 0;
    uint8_t complement = 0;
    std::string data;
    bool check_ok = false;
    std::string status;      // the status line when its header was sent
  };
  // What a rule answers to a block: bytes, sent after `delay_ms`.
  struct Answer {
    std::string bytes;
    int64_t delay_ms = 0;
  };

  ReceiverPeer(platform::pc::FakePc& pc, platform::dos::FakeClock& clock);
  // Sends the first prompt ('C' when crc, else NAK) after `after_ms`.
  void Prompt(bool crc, int64_t after_ms = 0);

  // Blocks received, in order, repeats included.
  std::vector<Block> blocks;
  int eots = 0;
  int cans = 0;
  // Answer to each block (default: ACK, and in YMODEM after a block 0 with
  // a name also 'C' for the data). Replace to refuse, stay silent, cancel.
  std::function<Answer(const Block&, int index)> on_block;
  // Answer to each EOT (default: ACK, and 'C' for the next header when
  // ymodem is set).
  std::function<Answer(int count)> on_eot;
  bool ymodem = false;

  // The data of the blocks after block 0 (in YMODEM) or all (XMODEM),
  // repeats of a number dropped.
  std::string Data() const;

 private:
  void OnByte(uint8_t b);
  void Reply(const Answer& a);
  platform::pc::FakePc& pc_;
  platform::dos::FakeClock& clock_;
  bool crc_ = true;
  std::string pending_;
  std::size_t want_ = 0;
};

// A sender on the far end of the line.
class SenderPeer {
 public:
  struct Frame {
    std::string wire;          // a block or "\x04"
    bool needs_prompt = false; // sent only on a fresh 'C' or NAK
  };

  SenderPeer(platform::pc::FakePc& pc, platform::dos::FakeClock& clock);

  // Frames of one XMODEM file: its data in blocks of `length`, the last
  // filled with 0x1A, then EOT. The first frame needs a prompt.
  static std::vector<Frame> Xmodem(const std::string& data, int length, bool crc);
  // Frames of one YMODEM file: block 0 (name, 0, size text), then the data
  // blocks after a fresh prompt, then EOT.
  static std::vector<Frame> Ymodem(const std::string& name, const std::string& size_field,
                                   const std::string& data, int length, bool crc);
  // The end-of-batch block 0, after a fresh prompt.
  static Frame EndOfBatch(bool crc);

  // Starts over with `frames`, waiting for a prompt.
  void Load(std::vector<Frame> frames);

  std::vector<Frame> frames;
  // May change or blank a transmission: frame index, attempt from 1.
  std::function<void(std::size_t index, int attempt, std::string& wire)> tamper;
  int64_t delay_ms = 0;      // between the program's answer and the peer's frame
  std::size_t next = 0;      // the frame being sent
  int prompts = 0;           // 'C' and NAK received while waiting for a prompt
  int naks = 0;              // refusals of a frame
  int cans = 0;
  bool done() const { return next >= frames.size(); }

 private:
  void OnByte(uint8_t b);
  void SendCurrent();
  platform::pc::FakePc& pc_;
  platform::dos::FakeClock& clock_;
  bool waiting_prompt_ = true;
  std::vector<int> attempts_;
};

}  // namespace xytest
