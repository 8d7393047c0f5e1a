// The scripted peer and the engine tests' fixture.
#include "tests/xymodem/scripted_peer.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/settings.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "ui/toolkit/keys.h"
#include "xymodem/crc.h"
#include "xymodem/packet.h"

namespace xytest {

namespace {

// Lets a test play the far end of a serial line. Bytes the program transmits reach a peer's OnByte
// through the FakePc's on_transmit hook; the peer's answer is scheduled on the fake clock and
// arrives later through pc.Receive. Each peer's constructor takes that one hook, so the peer built
// last hears the program. The fixture must have installed clock, machine and screen before the
// engine runs, and its message sampling shares the same clock. Both peers build or check blocks
// with WireBlock, so it fixes the wire format for either direction.
constexpr uint8_t kSoh = 1, kStx = 2, kEot = 4, kAck = 6, kNak = 21, kCan = 24;
constexpr int kMessageTextRow = 17;  // row 15 + 2
constexpr int64_t kSampleMs = 50;

std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  const std::size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// The two code page 437 vertical bars, single and double. The parameter is unsigned because a
// signed char would never equal 0xB3.
bool IsFrame(unsigned char c) { return c == 0xB3 || c == 0xBA; }

}  // namespace

std::string Pattern(std::size_t n, uint8_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 12345;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345;
    // Takes bits 16 to 23, since the lowest byte of this generator repeats every 256 steps and
    // would hide data shifted by 256.
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

std::string WireBlock(uint32_t number, const std::string& data, bool crc) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  std::string w;
  // Any size but 1024 gets SOH and no length is checked, so callers must pass exactly 128 or 1024
  // bytes.
  w += static_cast<char>(data.size() == 1024 ? kStx : kSoh);
  // The number wraps: block 256 goes out as 0 with complement 255, block 257 as 1 with 254.
  w += static_cast<char>(number & 0xFF);
  w += static_cast<char>(255 - (number & 0xFF));
  w += data;
  if (crc) {
    // The CRC covers the data only and goes high byte first; a damaged number shows only against
    // its complement.
    const uint16_t c = xymodem::Crc16(bytes, data.size());
    w += static_cast<char>(c >> 8);
    w += static_cast<char>(c & 0xFF);
  } else {
    w += static_cast<char>(xymodem::Checksum(bytes, data.size()));
  }
  return w;
}

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  // A missing file reads as an empty string, just like an empty one; use Exists to tell them
  // apart.
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& name) { return std::filesystem::exists(name); }

std::string StatusText() { return Trim(platform::screen::RowText(25).substr(0, 39)); }

// ---- fixture ---------------------------------------------------------------

void EngineTest::SetUp() {
  saved_exit_ = platform::dos::GetExitProc();
  platform::dos::SetExitProc(nullptr);
  platform::pc::SetMachine(&pc);
  platform::dos::SetClock(&clock);
  platform::screen::StartHeadless();
  app::ResetSharedState();
  ui::toolkit::MouseInUse = false;
  while (ui::toolkit::KeyWaiting()) ui::toolkit::WaitKey();  // none left from another test
  xymodem::PendingFirstByte = -1;
  serial::InitVectorTable();
  serial::InitSerial();
  app::settings.PortIndex = 0;
  serial::OpenPort(0, 7, app::kParityNone, 3, 0);
  pc.transmitted.clear();

  char dir_template[] = "/tmp/quolan-xy-XXXXXX";
  // mkdtemp writes the name into its argument, hence the writable array.
  temp_dir_ = mkdtemp(dir_template);
  saved_dir_ = std::filesystem::current_path().string();
  std::filesystem::current_path(temp_dir_);
  clock.Schedule(kSampleMs, [this] { Sample(); });
}

void EngineTest::TearDown() {
  // Pending events hold pointers to the fixture and its peers, so they go before anything they use
  // is torn down.
  clock.ClearSchedule();
  serial::ClosePort(app::settings.PortIndex);
  platform::dos::SetExitProc(saved_exit_);
  platform::dos::SetClock(nullptr);
  platform::pc::SetMachine(nullptr);
  platform::screen::Stop();
  std::filesystem::current_path(saved_dir_);
  std::error_code ec;
  // A test may have taken away write permission on the directory, which would stop the removal.
  // The error code keeps either call from throwing on a file system error.
  std::filesystem::permissions(temp_dir_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(temp_dir_, ec);
}

void EngineTest::Sample() {
  const std::string row = platform::screen::RowText(kMessageTextRow);
  std::string text;
  const std::size_t a = row.find_first_of("\xB3\xBA");
  const std::size_t b = row.find_last_of("\xB3\xBA");
  if (a != std::string::npos && b != a && IsFrame(static_cast<unsigned char>(row[a]))) {
    text = Trim(row.substr(a + 1, b - a - 1));
  }
  // Logs changes only: the same text is logged again only if a sample in between saw a different
  // text or none.
  if (!text.empty() && text != last_message_) messages.push_back({clock.Millis(), text});
  last_message_ = text;
  clock.Schedule(kSampleMs, [this] { Sample(); });
}

void EngineTest::PeerSends(const std::string& bytes, int64_t after_ms) {
  // Captures a copy, because the caller's string may be gone when the event runs.
  clock.Schedule(after_ms, [this, bytes] { pc.Receive(bytes); });
}

std::vector<std::string> EngineTest::MessageTexts() const {
  std::vector<std::string> texts;
  for (const Message& m : messages) texts.push_back(m.text);
  return texts;
}

int EngineTest::CountSent(uint8_t b) const {
  int n = 0;
  for (char c : pc.transmitted) n += static_cast<uint8_t>(c) == b;
  return n;
}

// ---- receiver peer -----------------------------------------------------------

ReceiverPeer::ReceiverPeer(platform::pc::FakePc& pc, platform::dos::FakeClock& clock)
    : pc_(pc), clock_(clock) {
  pc_.on_transmit = [this](uint8_t b) { OnByte(b); };
  on_block = [this](const Block& block, int) {
    if (ymodem && block.number == 0 && !block.data.empty() && block.data[0] != 0 && block.check_ok) {
      // The literal is split because "\x06C" would be read as one hex escape. A block 0 with an
      // empty name gets the plain ACK below, with no prompt for data.
      return Answer{"\x06" "C"};
    }
    return Answer{block.check_ok ? "\x06" : "\x15"};
  };
  on_eot = [this](int) { return Answer{ymodem ? "\x06" "C" : "\x06"}; };
}

void ReceiverPeer::Prompt(bool crc, int64_t after_ms) {
  // Must match the mode the prompt asks for, since OnByte takes the length of the check from it.
  crc_ = crc;
  Reply({crc ? "C" : "\x15", after_ms});
}

void ReceiverPeer::Reply(const Answer& a) {
  if (a.bytes.empty()) return;
  const std::string bytes = a.bytes;
  clock_.Schedule(a.delay_ms, [this, bytes] { pc_.Receive(bytes); });
}

void ReceiverPeer::OnByte(uint8_t b) {
  // Control bytes count only between blocks; inside one, 0x04 or 0x18 is plain data.
  if (pending_.empty()) {
    if (b == kSoh || b == kStx) {
      pending_ += static_cast<char>(b);
      // Whole block length: 3 + 128 + 2 = 133 for SOH with CRC, 3 + 1024 + 1 = 1028 for STX with
      // checksum.
      want_ = 3 + (b == kStx ? 1024 : 128) + (crc_ ? 2 : 1);
      Block started;
      started.status = StatusText();
      // Recorded at the header byte to catch the status line of that moment; the other fields are
      // filled when the last byte is in.
      blocks.push_back(started);
      return;
    }
    if (b == kEot) {
      Reply(on_eot(++eots));
    } else if (b == kCan) {
      ++cans;
    }
    return;
  }
  pending_ += static_cast<char>(b);
  if (pending_.size() < want_) return;
  Block& block = blocks.back();
  block.header = static_cast<uint8_t>(pending_[0]);
  block.number = static_cast<uint8_t>(pending_[1]);
  block.complement = static_cast<uint8_t>(pending_[2]);
  const std::size_t length = block.header == kStx ? 1024 : 128;
  block.data = pending_.substr(3, length);
  // Rebuilding the block from its parsed number and data tests header, complement and check in one
  // comparison.
  block.check_ok = pending_ == WireBlock(block.number, block.data, crc_);
  pending_.clear();
  Reply(on_block(block, static_cast<int>(blocks.size()) - 1));
}

std::string ReceiverPeer::Data() const {
  std::string data;
  int last = -1;
  for (const Block& b : blocks) {
    // Only a 0 before any data is the file header; later, 0 is block 256 wrapped.
    if (ymodem && b.number == 0 && data.empty()) {
      last = 0;
      continue;
    }
    // Compares with the previous number only, and keeps the first copy: 1, 2, 2, 3 gives three
    // blocks.
    if (b.number == last) continue;
    data += b.data;
    last = b.number;
  }
  return data;
}

// ---- sender peer ---------------------------------------------------------------

SenderPeer::SenderPeer(platform::pc::FakePc& pc, platform::dos::FakeClock& clock) : pc_(pc), clock_(clock) {
  pc_.on_transmit = [this](uint8_t b) { OnByte(b); };
}

std::vector<SenderPeer::Frame> SenderPeer::Xmodem(const std::string& data, int length, bool crc) {
  std::vector<Frame> frames;
  uint32_t number = 1;
  for (std::size_t at = 0; at < data.size(); at += static_cast<std::size_t>(length)) {
    std::string part = data.substr(at, static_cast<std::size_t>(length));
    // For 300 bytes in blocks of 128, the third part holds 44 and gets 84 fill bytes. Empty data
    // skips the loop and leaves EOT alone, which then needs the prompt.
    part.resize(static_cast<std::size_t>(length), '\x1A');
    frames.push_back({WireBlock(number++, part, crc), frames.empty()});
  }
  frames.push_back({"\x04", frames.empty()});
  return frames;
}

std::vector<SenderPeer::Frame> SenderPeer::Ymodem(const std::string& name, const std::string& size_field,
                                                  const std::string& data, int length, bool crc) {
  std::string header = name + '\0' + size_field;
  header.resize(128, '\0');
  std::vector<Frame> frames{{WireBlock(0, header, crc), true}};
  std::vector<Frame> rest = Xmodem(data, length, crc);
  // The receiver answers block 0 with ACK and then 'C'. Without this flag the ACK would send the
  // data and the 'C' would count as a refusal.
  rest.front().needs_prompt = true;
  frames.insert(frames.end(), rest.begin(), rest.end());
  return frames;
}

SenderPeer::Frame SenderPeer::EndOfBatch(bool crc) { return {WireBlock(0, std::string(128, '\0'), crc), true}; }

// Leaves tamper and delay_ms as they were, so a test that reuses the peer must reset them itself.
void SenderPeer::Load(std::vector<Frame> f) {
  frames = std::move(f);
  next = 0;
  prompts = naks = cans = 0;
  waiting_prompt_ = true;
  attempts_.assign(frames.size(), 0);
}

void SenderPeer::SendCurrent() {
  if (done()) return;
  if (attempts_.size() < frames.size()) attempts_.resize(frames.size(), 0);
  std::string wire = frames[next].wire;
  // Works on a copy, so a repeat starts from the undamaged frame. Attempts are counted only while
  // tamper is set.
  if (tamper) tamper(next, ++attempts_[next], wire);
  if (wire.empty()) return;
  clock_.Schedule(delay_ms, [this, wire] { pc_.Receive(wire); });
}

void SenderPeer::OnByte(uint8_t b) {
  // Comes before the done() test so that a cancel after the last frame is still counted.
  if (b == kCan) {
    ++cans;
    return;
  }
  if (done()) return;
  if (waiting_prompt_) {
    if (b == 'C' || b == kNak) {
      ++prompts;
      waiting_prompt_ = false;
      SendCurrent();
    }
    return;
  }
  if (b == kAck) {
    ++next;
    if (done()) return;
    if (frames[next].needs_prompt) {
      waiting_prompt_ = true;
    } else {
      SendCurrent();
    }
  } else if (b == kNak || b == 'C') {
    // Outside a prompt wait, a 'C' repeats the current frame just as NAK does, so a stale prompt
    // raises naks too.
    ++naks;
    SendCurrent();
  }
}

}  // namespace xytest
