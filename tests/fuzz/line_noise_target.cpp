// A whole transfer to the program's receiver through a noisy line. The
// peer is the engine tests' scripted sender (it sends each block, repeats
// it on NAK, goes on on ACK); between it and the program the line damages
// transmissions as the input says, in both directions. The property: a file
// that the receiver reports complete is the file that was sent.
//
// The noise stays within what the block checks are bound to catch, so that
// a finding is the program's fault and not the protocol's: each
// transmission (a block, an EOT, one answer byte) is hit at most once, by
// one changed byte, by losing its tail from some byte on, by losing it
// whole, or by a stray byte after it. (Two changes in one block can cancel
// in an 8-bit sum or, rarely, a CRC-16.) XMODEM carries no length, so a
// forged ACK or EOT can end a file early at a block boundary without any
// check failing; there the file may lack whole blocks at its end, and
// anything else is a finding. YMODEM's block 0 gives the size: its file
// must be whole.
//
// Input: a byte for the variant (XMODEM-1k CRC, XMODEM CRC, XMODEM
// checksum, YMODEM, YMODEM-1k), two for the file's length (at most four
// blocks) and one for its bytes; then records of four bytes: the kind
// (bit 7: on the program's answers, else on the peer's transmissions; the
// low bits: change, cut, lose, add), the transmission's number, the byte's
// place in it, and the value (what a change does by exclusive or; the
// stray byte).
#include <map>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/sandbox.h"
#include "tests/xymodem/scripted_peer.h"
#include "xymodem/receiver.h"
#include "xymodem/wire.h"

namespace fuzz {

namespace {

struct Variant {
  bool ymodem;
  int length;
  bool crc;
};
constexpr Variant kVariants[] = {
    {false, 1024, true}, {false, 128, true}, {false, 128, false}, {true, 128, true}, {true, 1024, true},
};

enum class Noise { kChange, kCut, kLose, kAdd };

struct Hit {
  Noise noise;
  uint8_t place;
  uint8_t value;
};

// One direction of the line: which transmission is hit, and how.
class NoisyDirection {
 public:
  void Add(uint8_t transmission, Hit hit) { hits_.emplace(transmission, hit); }  // the first one counts
  // Damages the next transmission in place.
  void Pass(std::string& bytes) {
    const auto it = hits_.find(count_++);
    if (it == hits_.end() || bytes.empty()) return;
    const Hit& h = it->second;
    const std::size_t at = h.place % bytes.size();
    switch (h.noise) {
      case Noise::kChange: bytes[at] = static_cast<char>(bytes[at] ^ (h.value == 0 ? 1 : h.value)); break;
      case Noise::kCut: bytes.resize(at); break;
      case Noise::kLose: bytes.clear(); break;
      case Noise::kAdd: bytes += static_cast<char>(h.value); break;
    }
  }

 private:
  std::map<unsigned, Hit> hits_;
  unsigned count_ = 0;
};

}  // namespace

void FuzzLineNoise(const uint8_t* data, std::size_t size) {
  Sandbox box;
  InputReader in(data, size);
  const Variant v = kVariants[in.Byte() % std::size(kVariants)];
  const std::size_t file_size = in.Word() % (4 * static_cast<std::size_t>(v.length) + 1);
  const std::string sent = xytest::Pattern(file_size, in.Byte());
  NoisyDirection to_program, to_peer;
  while (!in.AtEnd()) {
    const uint8_t kind = in.Byte();
    const uint8_t transmission = in.Byte();
    const Hit hit{static_cast<Noise>(kind & 3), in.Byte(), in.Byte()};
    ((kind & 0x80) != 0 ? to_peer : to_program).Add(transmission, hit);
  }

  xytest::SenderPeer peer(box.pc, box.clock);
  peer.Load(v.ymodem ? xytest::SenderPeer::Ymodem("noise.bin", std::to_string(file_size), sent, v.length, v.crc)
                     : xytest::SenderPeer::Xmodem(sent, v.length, v.crc));
  peer.delay_ms = 5;
  peer.tamper = [&to_program](std::size_t, int, std::string& wire) { to_program.Pass(wire); };
  const auto answer_peer = box.pc.on_transmit;
  box.pc.on_transmit = [&to_peer, answer_peer](uint8_t b) {
    std::string bytes(1, static_cast<char>(b));
    to_peer.Pass(bytes);
    for (char c : bytes) answer_peer(static_cast<uint8_t>(c));
  };

  std::string name = v.ymodem ? "" : "noise.bin";
  bool complete = false;
  Sandbox::Run([&] { complete = xymodem::ReceiveFiles(name, xymodem::TransferBuffer.data(), v.crc, v.ymodem); });
  if (!complete) return;
  if (v.ymodem) {
    if (name != "noise.bin") Finding("received under the name '" + name + "'");
    const std::string got = ReadFile(name);
    if (got != sent) {
      Finding("a file of " + std::to_string(sent.size()) + " bytes reported complete with " +
              std::to_string(got.size()) + (got.size() == sent.size() ? " other bytes" : " bytes"));
    }
    return;
  }
  std::string padded = sent;
  padded.resize((sent.size() + v.length - 1) / v.length * v.length, static_cast<char>(xymodem::kPad));
  const std::string got = ReadFile(name);
  const bool whole_blocks_missing = got.size() % v.length == 0 && padded.compare(0, got.size(), got) == 0;
  if (got != padded && !whole_blocks_missing) {
    Finding("an XMODEM file of " + std::to_string(padded.size()) + " bytes reported complete with " +
            std::to_string(got.size()) + " bytes, not the blocks sent");
  }
}

}  // namespace fuzz
