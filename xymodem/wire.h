// The wire bytes, block sizes, retry budgets and time-outs that the packet
// layer, the sender and the receiver share, and the program-wide transfer
// buffer in which the sender builds and the receiver collects block data.
#pragma once

#include <array>
#include <cstdint>

namespace xymodem {

// Control bytes.
constexpr uint8_t kSoh = 1;     // header of a 128-byte block
constexpr uint8_t kStx = 2;     // header of a 1024-byte block
constexpr uint8_t kEot = 4;     // end of file
constexpr uint8_t kAck = 6;
constexpr uint8_t kNak = 21;
constexpr uint8_t kCan = 24;    // cancel; a side that gives up sends it twice
constexpr uint8_t kCrcRequest = 'C';
constexpr uint8_t kPad = 0x1A;  // fills the last data block of a file

// Block data lengths.
constexpr int kShortBlock = 128;
constexpr int kLongBlock = 1024;

// Header, number and complement before the data; the largest block on the
// wire (1024 data bytes and a two-byte CRC).
constexpr int kBlockPrefix = 3;
constexpr int kMaxBlockBytes = kBlockPrefix + kLongBlock + 2;

// Retry budgets.
constexpr int kBlockSends = 10;     // transmissions of one block
constexpr int kBlockTries = 10;     // receive attempts of one block
constexpr int kStartTries = 20;     // start prompts or polls
constexpr int kCrcPrompts = 4;      // "C" prompts before falling back to NAK
constexpr int kEotSends = 11;       // EOTs before giving up
constexpr int kCancelBytes = 2;     // CANs sent by a side that gives up

// Time-outs in eighteenths of a second.
constexpr int16_t kAnswerTicks = 180;   // ACK/NAK after a block; first byte of a block
constexpr int16_t kByteTicks = 18;      // each later byte inside a block
constexpr int16_t kStartTicks = 54;     // each start prompt or poll; each EOT
constexpr int16_t kSettleTicks = 2;     // the look behind an EOT or CAN for more bytes

// One program-wide buffer of 1024 bytes shared by sender and receiver.
using Buffer = std::array<uint8_t, kLongBlock>;
extern Buffer TransferBuffer;

}  // namespace xymodem
