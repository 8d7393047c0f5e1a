// The peer's server, scripted on the FakePc for the tests of the browser and
// of Get Remote and Put Remote: it takes the command lines the PC sends
// (ended by CR or LF), keeps them, and answers as a server of the same
// command language does:
//  - "X D L": sends `listing` by XMODEM (nothing when it is empty);
//  - "<protocol> T name", "A T name": sends files[name] by XMODEM (nothing
//    when there is no such file);
//  - "<protocol> R name", "A R name": prompts with 'C' every second until
//    the PC sends, and keeps the data (padding dropped) in received[name];
//    for a protocol word beginning with Y, a YMODEM batch: every file under
//    the name of its block 0, cut to its size, until the empty block 0;
//  - "C name", "D name" and anything else: only kept.
// With `handshake`, EOT follows 200 ms after each line is done, as a
// server with the handshake on sends it. Blocks go out with CRC when the
// PC's settings ask for CRC, else with the checksum.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "platform/dos/clock.h"
#include "platform/pc/fake_pc.h"
#include "server/listing.h"
#include "tests/xymodem/scripted_peer.h"
#include "ui/toolkit/strings.h"

namespace browser_test {

// A listing file as a server writes it (CR LF line ends), over `entries`
// (long-form lines), with the given volume and directory lines.
inline std::string ListingText(const std::vector<std::string>& entries,
                               const std::string& volume = " Volume in drive  is HP48",
                               const std::string& directory = " Directory of  { HOME }",
                               long long free_bytes = 12345) {
  const std::string end = "\r\n";
  std::string text = "$QUOLAN$.DIR" + end + end + volume + end + directory + end + end;
  for (const std::string& e : entries) text += e + end;
  text += end + "        " + std::to_string(entries.size()) + " File(s)   " + std::to_string(free_bytes) +
          " bytes free" + end;
  return text;
}

// A long-form entry line for a file or a directory.
inline std::string FileLine(const std::string& name, uint32_t size = 100) {
  return server::EntryLine(name, 0x20, 0x2A210000u, size, true);
}
inline std::string DirLine(const std::string& name) {
  return server::EntryLine(name, 0x10, 0x2A210000u, 0, true);
}

class PeerServer {
 public:
  PeerServer(platform::pc::FakePc& pc, platform::dos::FakeClock& clock) : pc_(pc), clock_(clock) {
    sender_ = std::make_unique<xytest::SenderPeer>(pc, clock);
    to_sender_ = pc.on_transmit;
    pc.on_transmit = [this](uint8_t b) { OnByte(b); };
  }
  ~PeerServer() { pc_.on_transmit = nullptr; }
  PeerServer(const PeerServer&) = delete;
  PeerServer& operator=(const PeerServer&) = delete;

  std::vector<std::string> lines;              // every command line, in order
  std::string listing;                         // the answer to "X D L"
  std::map<std::string, std::string> files;    // what "T" sends
  std::map<std::string, std::string> received; // what "R" received
  bool handshake = false;
  // Called with every line before it is answered (a test may change the
  // listing on "C name", say).
  std::function<void(const std::string&)> on_line;
  // Called with every byte the PC sends, before the peer takes it.
  std::function<void(uint8_t)> on_byte;

  // Lines that begin with `prefix`.
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& l : lines) {
      if (l.rfind(prefix, 0) == 0) found.push_back(l);
    }
    return found;
  }
  bool Idle() const { return mode_ == Mode::kCommand; }

 private:
  enum class Mode { kCommand, kSending, kReceiving };

  void OnByte(uint8_t b) {
    if (on_byte) on_byte(b);
    switch (mode_) {
      case Mode::kCommand:
        if (b == '\r' || b == '\n') {
          if (!line_.empty()) Execute(line_);
          line_.clear();
        } else if (b == 8 || (b >= 32 && b <= 126)) {  // as a server keeps them
          line_ += static_cast<char>(b);
        }
        return;
      case Mode::kSending:
        to_sender_(b);
        if (sender_->done() || sender_->cans > 0) Done();
        return;
      case Mode::kReceiving:
        to_receiver_(b);
        if (receiver_->cans > 0) {
          Done();
        } else if (!receiver_->ymodem && receiver_->eots > 0) {
          std::string data = receiver_->Data();
          while (!data.empty() && data.back() == '\x1A') data.pop_back();
          received[receiving_] = data;
          Done();
        } else if (receiver_->ymodem && BatchEnded()) {
          Done();
        }
        return;
    }
  }

  void Execute(const std::string& line) {
    lines.push_back(line);
    if (on_line) on_line(line);
    const std::string w1 = ui::toolkit::ExtractWords(1, 1, line);
    const std::string w2 = ui::toolkit::ExtractWords(2, 1, line);
    const std::string w3 = ui::toolkit::ExtractWords(3, 1, line);
    const bool crc = app::settings.UseCrc;
    const bool transfer = !w1.empty() && (w1[0] == 'X' || w1[0] == 'Y' || w1 == "A");
    if (transfer && w2 == "D") {
      if (listing.empty()) return Done(false);
      return Send(listing, crc);
    }
    if (transfer && w2 == "T") {
      auto f = files.find(w3);
      if (f == files.end()) return Done(false);
      return Send(f->second, crc);
    }
    if (transfer && w2 == "R") {
      receiving_ = w3;
      receiver_ = std::make_unique<xytest::ReceiverPeer>(pc_, clock_);
      receiver_->ymodem = w1[0] == 'Y';
      to_receiver_ = pc_.on_transmit;
      pc_.on_transmit = [this](uint8_t b) { OnByte(b); };
      mode_ = Mode::kReceiving;
      Prompt(++prompt_round_);
      return;
    }
    Done();
  }

  void Send(const std::string& data, bool crc) {
    sender_->Load(xytest::SenderPeer::Xmodem(data, 128, crc));
    mode_ = Mode::kSending;
  }

  // True once the empty block 0 came; the batch's files are then kept.
  bool BatchEnded() {
    const std::vector<xytest::ReceiverPeer::Block>& blocks = receiver_->blocks;
    if (blocks.empty() || blocks.back().number != 0 || blocks.back().data.empty() ||
        blocks.back().data[0] != '\0') {
      return false;
    }
    std::string name, data;
    long size = 0;
    int last = -1;
    for (const xytest::ReceiverPeer::Block& block : blocks) {
      if (block.number == 0) {
        if (!name.empty()) received[name] = data.substr(0, static_cast<std::size_t>(size));
        name = block.data.substr(0, block.data.find('\0'));
        size = std::atol(block.data.c_str() + name.size() + 1);
        data.clear();
        last = 0;
      } else if (block.number != last) {
        data += block.data;
        last = block.number;
      }
    }
    return true;
  }

  // 'C' now and every second until the first block comes.
  void Prompt(int round) {
    clock_.Schedule(100, [this, round] {
      if (mode_ != Mode::kReceiving || round != prompt_round_ || !receiver_->blocks.empty()) return;
      receiver_->Prompt(true);
      clock_.Schedule(900, [this, round] { Prompt(round); });
    });
  }

  void Done(bool signal = true) {
    mode_ = Mode::kCommand;
    if (handshake && signal) clock_.Schedule(200, [this] { pc_.Receive(std::string(1, '\x04')); });
  }

  platform::pc::FakePc& pc_;
  platform::dos::FakeClock& clock_;
  std::unique_ptr<xytest::SenderPeer> sender_;
  std::unique_ptr<xytest::ReceiverPeer> receiver_;
  std::function<void(uint8_t)> to_sender_;
  std::function<void(uint8_t)> to_receiver_;
  Mode mode_ = Mode::kCommand;
  std::string line_;
  std::string receiving_;
  int prompt_round_ = 0;
};

}  // namespace browser_test
