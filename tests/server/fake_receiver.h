// A scripted XMODEM/YMODEM receiver on the FakePc, for the server's unit
// tests: it asks for a transfer ('C' for CRC, NAK for checksum), takes every
// block the PC sends and acknowledges it, and keeps what came. In YMODEM it
// asks for a further header after every file, as a standard batch receiver
// does, and notes the empty header that closes the batch. It checks no
// block: the engine's own tests do that.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/pc/fake_pc.h"

namespace server_test {

class FakeReceiver {
 public:
  struct Received {
    std::string name;  // from block 0 (YMODEM); empty in XMODEM
    std::string data;  // the data blocks, cut to the size of block 0 (YMODEM)
                       // or without the trailing padding (XMODEM)
  };

  FakeReceiver(platform::pc::FakePc& pc, platform::dos::FakeClock& clock) : pc_(pc), clock_(clock) {}

  // Asks for a transfer `after_ms` from now, forgetting any earlier one.
  void Start(bool crc, bool ymodem, int after_ms = 300) {
    files.clear();
    blocks = 0;
    cancels = 0;
    batch_closed = false;
    finished_ = false;
    block_.clear();
    crc_ = crc;
    ymodem_ = ymodem;
    expect_header_ = ymodem;
    active_ = true;
    Answer(crc ? 'C' : 0x15, after_ms);
  }

  // Feeds one byte the PC transmitted.
  void OnByte(uint8_t b) {
    if (!active_) return;
    if (block_.empty()) {
      if (b == 0x04) {  // EOT
        Finish();
        Answer(0x06);
        if (ymodem_) {
          expect_header_ = true;
          Answer('C', 50);
        } else {
          active_ = false;
        }
        return;
      }
      if (b == 0x18) {  // CAN
        ++cancels;
        return;
      }
      if (b != 0x01 && b != 0x02) return;
      block_length_ = 3 + (b == 0x02 ? 1024 : 128) + (crc_ ? 2 : 1);
    }
    block_.push_back(static_cast<char>(b));
    if (static_cast<int>(block_.size()) < block_length_) return;

    std::string data = block_.substr(3, block_length_ - 3 - (crc_ ? 2 : 1));
    block_.clear();
    ++blocks;
    if (expect_header_) {
      expect_header_ = false;
      if (data[0] == '\0') {
        batch_closed = true;
        active_ = false;
        Answer(0x06);
        return;
      }
      std::size_t end = data.find('\0');
      files.push_back({data.substr(0, end), ""});
      size_ = std::stol("0" + data.substr(end + 1, data.find_first_of(std::string(" \0", 2), end + 1) - end - 1));
      Answer(0x06);
      Answer('C', 20);
      return;
    }
    if (files.empty() || (!ymodem_ && finished_)) {
      files.push_back({"", ""});
      finished_ = false;
    }
    files.back().data += data;
    Answer(0x06);
  }

  std::vector<Received> files;
  int blocks = 0;
  int cancels = 0;
  bool batch_closed = false;

 private:
  void Answer(uint8_t b, int after_ms = 5) {
    clock_.Schedule(after_ms, [this, b] { pc_.Receive(b); });
  }
  void Finish() {
    finished_ = true;
    if (files.empty()) return;
    std::string& d = files.back().data;
    if (ymodem_) {
      if (static_cast<long>(d.size()) > size_) d.resize(size_);
    } else {
      while (!d.empty() && d.back() == 0x1A) d.pop_back();
    }
  }

  platform::pc::FakePc& pc_;
  platform::dos::FakeClock& clock_;
  bool crc_ = false;
  bool ymodem_ = false;
  bool expect_header_ = false;
  bool active_ = false;
  bool finished_ = false;
  std::string block_;
  int block_length_ = 0;
  long size_ = 0;
};

}  // namespace server_test
