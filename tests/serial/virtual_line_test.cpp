// The driver on the virtual PC over real pseudo-terminals: a socat pty pair
// whose one end is COM1 and whose other end the test plays as the peer, and
// a pseudo-terminal the virtual PC creates itself. Runs on the system clock.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/pc/pc.h"
#include "serial/line_io.h"
#include "serial/serial_port.h"
#include "tests/support/pty_pair.h"

namespace serial {
namespace {

using testsupport::Fd;
using testsupport::OpenRawTty;
using testsupport::PtyPair;

// ---- what the virtual PC reports (from any thread) ------------------------

std::mutex report_mutex;
std::condition_variable report_cv;
std::vector<std::string> reports;

void Collect(const std::string& line) {
  std::lock_guard<std::mutex> lock(report_mutex);
  reports.push_back(line);
  report_cv.notify_all();
}

int CountReports(const std::string& part) {
  std::lock_guard<std::mutex> lock(report_mutex);
  int n = 0;
  for (const std::string& r : reports) n += r.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// Waits for a report containing `part`; the whole line, or "" after timeout_ms.
std::string WaitForReport(const std::string& part, int timeout_ms = 5000) {
  std::unique_lock<std::mutex> lock(report_mutex);
  std::string found;
  report_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    for (const std::string& r : reports) {
      if (r.find(part) != std::string::npos) {
        found = r;
        return true;
      }
    }
    return false;
  });
  return found;
}

int64_t CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (int64_t{u.ru_utime.tv_sec} + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

std::string Pattern(std::size_t n, int seed) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 7 + seed) & 0xFF));
  return s;
}

// Reads `n` bytes through ReadByteTimed, stopping at the first time-out.
std::string ReadBytes(std::size_t n) {
  std::string got;
  while (got.size() < n) {
    const int16_t b = ReadByteTimed(kTicks2s);
    if (b < 0) break;
    got.push_back(static_cast<char>(b));
  }
  return got;
}

// Spins without ever waiting until `n` bytes are in the ring (5 s bound):
// only the receive thread can bring them.
std::string TakeWithoutWaiting(std::size_t n) {
  std::string got;
  const int64_t end = platform::dos::MonotonicMs() + 5000;
  while (got.size() < n && platform::dos::MonotonicMs() < end) {
    while (ByteAvailable() && got.size() < n) got.push_back(static_cast<char>(ReadByte()));
    std::this_thread::yield();
  }
  return got;
}

// Runs the driver's start-up on a fresh virtual PC with COM1 on `com1`, COM2
// on `com2` if given, and the other ports on devices that do not exist.
class VirtualPcSession {
 public:
  explicit VirtualPcSession(const std::string& com1, const std::string& com2 = "") {
    saved_exit_ = platform::dos::GetExitProc();
    platform::dos::SetExitProc(nullptr);
    platform::dos::SetClock(nullptr);
    app::ResetSharedState();
    {
      std::lock_guard<std::mutex> lock(report_mutex);
      reports.clear();
    }
    setenv("QUOLAN_COM1", com1.c_str(), 1);
    for (int i = 2; i <= 4; ++i) {
      setenv(("QUOLAN_COM" + std::to_string(i)).c_str(), ("/nonexistent/quolan-com" + std::to_string(i)).c_str(), 1);
    }
    if (!com2.empty()) setenv("QUOLAN_COM2", com2.c_str(), 1);
    pc_ = platform::pc::MakeVirtualPc(false, Collect);
    platform::pc::SetMachine(pc_.get());
    InitVectorTable();
    InitSerial();
  }
  ~VirtualPcSession() {
    if (app::settings.PortIndex != app::kNoPort) ClosePort(app::settings.PortIndex);
    platform::pc::SetMachine(nullptr);
    pc_.reset();
    platform::dos::SetExitProc(saved_exit_);
    for (int i = 1; i <= 4; ++i) unsetenv(("QUOLAN_COM" + std::to_string(i)).c_str());
  }
  void Open(uint8_t baud = 9, uint8_t parity = app::kParityNone, uint8_t length = 3, uint8_t stop = 0) {
    app::settings.PortIndex = 0;
    OpenPort(0, baud, parity, length, stop);
  }

 private:
  std::unique_ptr<platform::pc::Machine> pc_;
  platform::dos::ExitProc saved_exit_ = nullptr;
};

class VirtualLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pair = std::make_unique<PtyPair>();
    peer = OpenRawTty(pair->b());
    session = std::make_unique<VirtualPcSession>(pair->a());
  }
  void TearDown() override {
    session.reset();
    peer = Fd();
    pair.reset();
  }

  std::unique_ptr<PtyPair> pair;
  Fd peer;
  std::unique_ptr<VirtualPcSession> session;
};

// ---- bytes both ways ------------------------------------------------------

TEST_F(VirtualLineTest, PeerBytesArriveInOrder) {
  session->Open();
  for (int block = 0; block < 4; ++block) {
    const std::string sent = Pattern(1029, block);
    ASSERT_TRUE(testsupport::WriteAll(peer.get(), sent));
    ASSERT_EQ(ReadBytes(sent.size()), sent) << "block " << block;
  }
  EXPECT_EQ(ReadByteTimed(0), -1);
}

TEST_F(VirtualLineTest, BurstLargerThanTheRingWaitsInTheDevice) {
  session->Open();
  const std::string sent = Pattern(20000, 3);
  std::thread writer([&] { testsupport::WriteAll(peer.get(), sent, 10000); });
  // Let the burst pile up while the program does not read.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string got = ReadBytes(sent.size());
  writer.join();
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "bytes lost or reordered";
}

// The program takes the line's bytes itself while it waits; the receive
// thread takes them while it does not. Both hand-overs must lose nothing:
// a program that waited a moment ago and then stops waiting (busy with a
// file, a screen), and one whose long wait ended.
TEST_F(VirtualLineTest, BytesArriveWhetherOrNotTheProgramWaits) {
  session->Open();
  const std::string first = Pattern(1029, 1), second = Pattern(1029, 2), third = Pattern(1029, 3);

  ASSERT_TRUE(testsupport::WriteAll(peer.get(), first));
  EXPECT_EQ(ReadBytes(first.size()), first);  // taken in the program's waits

  ASSERT_TRUE(testsupport::WriteAll(peer.get(), second));
  EXPECT_EQ(TakeWithoutWaiting(second.size()), second);  // by the receive thread

  EXPECT_EQ(ReadByteTimed(kTicks1s / 4), -1);  // a wait long enough to park the receive thread
  ASSERT_TRUE(testsupport::WriteAll(peer.get(), third));
  EXPECT_EQ(TakeWithoutWaiting(third.size()), third);
}

TEST_F(VirtualLineTest, SentBytesReachThePeer) {
  session->Open();
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (char c : all) SendByte(static_cast<uint8_t>(c));
  SendText("X D L");
  EXPECT_EQ(testsupport::ReadFor(peer.get(), 256 + 6), all + "X D L\n");
}

// The open port's LSR, RBR and THR are answered inline; a write to THR made
// without the interrupt flag, and the gates of its interrupt, go the slow
// way: the byte still reaches the peer, and while IER or the 8259 mask keep
// the interrupt out the peer's bytes wait in the device, then arrive whole.
TEST_F(VirtualLineTest, TheSlowPathsAroundTheInlineRegisters) {
  session->Open();
  platform::pc::Machine& pc = platform::pc::ThePc();
  const uint16_t base = pc.BiosComBase(0);
  EXPECT_EQ(pc.In(base + 5), 0x60);
  pc.Out(base, 'u');  // no DisableInterrupts around it
  SendByte('s');
  EXPECT_EQ(testsupport::ReadFor(peer.get(), 2), "us");

  struct Gate {
    uint16_t port;
    uint8_t closed, open;
  };
  const uint8_t mask = pc.In(platform::pc::kPicMask);
  for (const Gate g : {Gate{static_cast<uint16_t>(base + 1), 0x00, 0x01},
                       Gate{platform::pc::kPicMask, static_cast<uint8_t>(mask | 0x10), mask}}) {
    pc.Out(g.port, g.closed);
    const std::string sent = Pattern(100, g.port & 0xFF);
    ASSERT_TRUE(testsupport::WriteAll(peer.get(), sent));
    EXPECT_EQ(ReadByteTimed(kTicksPoll * 3), -1) << "port " << g.port;
    pc.Out(g.port, g.open);
    EXPECT_EQ(ReadBytes(sent.size()), sent) << "port " << g.port;
  }
}

// Only the port last programmed is answered inline. A second port programmed
// behind the open one (as the driver puts a mouse's UART back) takes that
// over; the open port goes the slow way and still sends and receives, and
// once the second is closed (MCR := 0) neither is published, both still work.
TEST_F(VirtualLineTest, ThePortProgrammedLastIsTheInlineOneAndTheOtherStillWorks) {
  PtyPair two;
  Fd peer2 = OpenRawTty(two.b());
  session.reset();  // again, with COM2 on the second pair
  session = std::make_unique<VirtualPcSession>(pair->a(), two.a());
  session->Open();
  const int peer1 = peer.get();
  platform::pc::Machine& pc = platform::pc::ThePc();
  const uint16_t com2 = pc.BiosComBase(1);
  ASSERT_NE(com2, 0);
  for (const auto& [port, value] : {std::pair{3, 0x80}, {0, 12}, {1, 0}, {3, 0x03}, {4, 0x0B}}) {
    pc.Out(static_cast<uint16_t>(com2 + port), static_cast<uint8_t>(value));
  }
  SendByte('1');  // COM2 is published: COM1 goes the slow way
  pc.DisableInterrupts();
  pc.Out(com2, '2');
  pc.EnableInterrupts();
  EXPECT_EQ(testsupport::ReadFor(peer1, 1), "1");
  EXPECT_EQ(testsupport::ReadFor(peer2.get(), 1), "2");
  std::string sent = Pattern(300, 2);
  ASSERT_TRUE(testsupport::WriteAll(peer1, sent));
  EXPECT_EQ(ReadBytes(sent.size()), sent);

  pc.Out(static_cast<uint16_t>(com2 + 4), 0);  // COM2 closed: no port is published
  SendByte('1');
  EXPECT_EQ(testsupport::ReadFor(peer1, 1), "1");
  sent = Pattern(300, 0);
  ASSERT_TRUE(testsupport::WriteAll(peer1, sent));
  EXPECT_EQ(ReadBytes(sent.size()), sent);
  session.reset();  // before COM2's pair goes
}

TEST_F(VirtualLineTest, ClosingDrainsWhatWasWritten) {
  session->Open();
  const std::string sent = Pattern(3000, 9);
  std::string got;
  std::thread reader([&] { got = testsupport::ReadFor(peer.get(), sent.size()); });
  for (char c : sent) SendByte(static_cast<uint8_t>(c));
  ClosePort(app::settings.PortIndex);
  reader.join();
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
}

TEST_F(VirtualLineTest, WaitsSleepOnALiveIdleLine) {
  session->Open();
  const int64_t cpu = CpuMs();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadByteTimed(kTicks1s), -1);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(990));
  EXPECT_LT(CpuMs() - cpu, 100) << "a second's wait must cost next to no CPU";
}

// How often the virtual PC's receive thread has slept and woken so far.
int64_t ReceiveThreadWakeUps() {
  namespace fs = std::filesystem;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "uart-receive") continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atoll(line.c_str() + 24);
    }
  }
  return -1;
}

// An idle program waits without a time limit; the receive thread must then
// sleep too (it looks once, then until the wait ends), the wait still ends
// with the peer's byte, and its end wakes the thread, which takes the line
// over while the program is busy.
TEST_F(VirtualLineTest, AWaitWithoutLimitPutsTheReceiveThreadToSleep) {
  session->Open();
  ASSERT_TRUE(testsupport::WriteAll(peer.get(), "a"));
  EXPECT_EQ(ReadByteTimed(kTicks1s), 'a');  // the thread woke with it, and now sees the program wait
  const int64_t before = ReceiveThreadWakeUps();
  ASSERT_GE(before, 0);
  std::thread later([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    testsupport::WriteAll(peer.get(), "b");
  });
  const auto start = std::chrono::steady_clock::now();
  while (!ByteAvailable() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    platform::dos::TheClock().WaitForInput(-1, platform::dos::kWakeSerial);
  }
  later.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1100));
  ASSERT_TRUE(ByteAvailable());
  EXPECT_EQ(ReadByte(), 'b');
  EXPECT_LE(ReceiveThreadWakeUps() - before, 4) << "the receive thread kept looking while the program slept";
  ASSERT_TRUE(testsupport::WriteAll(peer.get(), "c"));
  EXPECT_EQ(TakeWithoutWaiting(1), "c");
}

TEST_F(VirtualLineTest, OutputNobodyReadsDoesNotHangTheProgram) {
  session->Open();
  // The peer never reads: the pty buffers fill, then each byte would wait.
  const std::string sent = Pattern(300000, 1);
  for (char c : sent) SendByte(static_cast<uint8_t>(c));
  // Reported once a stall, not once a dropped hand-over: socat's own buffer
  // may take one more hand-over whole after the first stall, which ends it,
  // and the next stall is reported again.
  const int stalls = CountReports("nobody reads");
  EXPECT_GE(stalls, 1);
  EXPECT_LE(stalls, 2);
  // What got through before the stall came in order. (Where it starts is
  // the pty pair's business: socat's side of a full pty may drop what it
  // could not pass on, so the first bytes are not always the first sent.)
  const std::string got = testsupport::ReadFor(peer.get(), sent.size(), 500);
  ASSERT_GE(got.size(), 4096u);
  EXPECT_NE(sent.find(got.substr(0, 4096)), std::string::npos) << "the bytes that came are out of order";
}

// A busy program that never waits (terminal mode showing what a peer that
// never stops talking sends) still gets what it types out at once: the
// receive thread, which runs the line meanwhile, hands it over. Every byte
// the peer sent meanwhile comes in, in order.
TEST_F(VirtualLineTest, TypingGetsOutWhileAChattyPeerKeepsTheProgramBusy) {
  session->Open();
  std::atomic<bool> stop{false};
  std::string flood;  // what the peer sent, in order
  std::thread talker([&] {
    for (int seed = 0; !stop.load(); ++seed) {
      const std::string chunk = Pattern(512, seed);
      if (!testsupport::WriteAll(peer.get(), chunk, 1000)) break;
      flood += chunk;
    }
  });
  std::string got;
  auto take = [&](int ms) {  // takes what comes, never waiting
    const int64_t end = platform::dos::MonotonicMs() + ms;
    while (platform::dos::MonotonicMs() < end) {
      while (ByteAvailable()) got.push_back(static_cast<char>(ReadByte()));
      std::this_thread::yield();
    }
  };
  take(200);  // long past the program's last wait: the receive thread runs the line
  ASSERT_FALSE(got.empty());
  std::string typed;
  int64_t typed_after = -1;
  std::thread reader([&] {
    const int64_t start = platform::dos::MonotonicMs();
    typed = testsupport::ReadFor(peer.get(), 3, 3000);
    typed_after = platform::dos::MonotonicMs() - start;
  });
  for (char c : std::string("AT\r")) SendByte(static_cast<uint8_t>(c));
  take(400);
  reader.join();
  stop.store(true);
  talker.join();
  while (got.size() < flood.size()) {
    const int16_t b = ReadByteTimed(kTicks1s);
    if (b < 0) break;
    got.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(typed, "AT\r");
  EXPECT_LT(typed_after, 300) << "typing waited for the program's next wait";
  EXPECT_TRUE(got == flood) << "received " << got.size() << " of " << flood.size() << " bytes, or out of order";
}

TEST_F(VirtualLineTest, CommandOnThePeerEnd) {
  session->Open();
  peer = Fd();  // the command alone holds the peer's end
  testsupport::TtyCommand cmd(pair->b(), {"sh", "-c", "printf 'hello'; read line; printf \"<%s>\" \"$line\""});
  EXPECT_EQ(ReadBytes(5), "hello");
  SendText("abc");
  EXPECT_EQ(cmd.Wait(5000), 0);
  EXPECT_EQ(ReadBytes(5), "<abc>");
}

// ---- line settings --------------------------------------------------------

struct Snapshot {
  tcflag_t iflag, oflag, cflag, lflag;
  speed_t ispeed, ospeed;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(int fd) {
  termios t{};
  EXPECT_EQ(tcgetattr(fd, &t), 0);
  return Snapshot{t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, cfgetispeed(&t), cfgetospeed(&t)};
}

int Exclusive(int fd) {
  int excl = -1;
  ioctl(fd, TIOCGEXCL, &excl);
  return excl;
}

class VirtualLineSettingsTest : public VirtualLineTest {
 protected:
  // Gives COM1's device settings of its own (cooked, echo, 2400 baud) before
  // the virtual PC opens it, so that putting them back can be seen.
  void SetUp() override {
    pair = std::make_unique<PtyPair>();
    peer = OpenRawTty(pair->b());
    probe = Fd(open(pair->a().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    ASSERT_GE(probe.get(), 0);
    termios t{};
    ASSERT_EQ(tcgetattr(probe.get(), &t), 0);
    t.c_lflag |= ICANON | ECHO;
    t.c_iflag |= ICRNL | IXON;
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS8;
    cfsetispeed(&t, B2400);
    cfsetospeed(&t, B2400);
    ASSERT_EQ(tcsetattr(probe.get(), TCSANOW, &t), 0);
    own = Take(probe.get());
    session = std::make_unique<VirtualPcSession>(pair->a());
  }
  void TearDown() override {
    VirtualLineTest::TearDown();
    probe = Fd();
  }
  Fd probe;
  Snapshot own{};
};

TEST_F(VirtualLineSettingsTest, RegistersSetTheTtyAndClosingPutsItsSettingsBack) {
  session->Open(4 /* 1200 */, app::kParityEven, 2 /* 7 bits */, 1 /* 2 stop */);
  termios t{};
  ASSERT_EQ(tcgetattr(probe.get(), &t), 0);
  // A pty keeps the speed, the stop bits and the parity kind, but forces 8
  // data bits and no parity enable (LineFlags is tested for those).
  EXPECT_EQ(cfgetospeed(&t), B1200);
  EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR | CSTOPB), static_cast<tcflag_t>(CSTOPB));
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL));
  EXPECT_FALSE(t.c_oflag & OPOST);
  EXPECT_EQ(Exclusive(probe.get()), 1) << "held exclusively while open";

  ClosePort(app::settings.PortIndex);
  EXPECT_EQ(Take(probe.get()), own);
  EXPECT_EQ(Exclusive(probe.get()), 0);

  // A change of settings is a close and an open with the new codes.
  session->Open(9 /* 38400 */, app::kParityMark, 2, 0);
  ASSERT_EQ(tcgetattr(probe.get(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B38400);
  EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR | CSTOPB), static_cast<tcflag_t>(PARODD | CMSPAR));
  ClosePort(app::settings.PortIndex);
  session->Open(11 /* 115200 */, app::kParitySpace, 2, 0);
  ASSERT_EQ(tcgetattr(probe.get(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B115200);
  EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(CMSPAR));
  ClosePort(app::settings.PortIndex);
  EXPECT_EQ(Take(probe.get()), own);
}

TEST_F(VirtualLineSettingsTest, EndByRunTimeErrorPutsTheTtySettingsBack) {
  session->Open(7);
  ASSERT_NE(Take(probe.get()), own);
  platform::dos::SetHaltHandler(platform::dos::ThrowHaltCalled);
  EXPECT_THROW(platform::dos::RunError(201), platform::dos::HaltCalled);
  platform::dos::SetHaltHandler(nullptr);
  EXPECT_EQ(Take(probe.get()), own);
  EXPECT_EQ(app::settings.PortIndex, app::kNoPort);
}

// ---- a line that goes away ------------------------------------------------

TEST_F(VirtualLineTest, PeerGoingAwaySilencesTheLineOnceAndItComesBack) {
  session->Open();
  pair->Kill();
  const std::string gone = WaitForReport("went away");
  ASSERT_NE(gone, "");
  EXPECT_EQ(gone.rfind("COM1: " + pair->a(), 0), 0u) << gone;
  // The driver sees it in the modem status register, and has the words.
  EXPECT_TRUE(LineLost());
  EXPECT_EQ(LineLostReason(), gone.substr(0, gone.find(';')));

  const int64_t cpu = CpuMs();
  EXPECT_EQ(ReadByteTimed(kTicks1s), -1);
  SendByte('x');  // into the void, harmlessly
  EXPECT_LT(CpuMs() - cpu, 100) << "the receive thread must not spin on a dead line";
  EXPECT_EQ(CountReports("went away"), 1);

  // A harness that starts the pair again gets the line back. The report
  // wakes a program that waits for the line without a time limit, as an
  // idle main loop does.
  pair->Restart();
  peer = OpenRawTty(pair->b());
  const int64_t start = platform::dos::MonotonicMs();
  while (CountReports("is back") == 0 && platform::dos::MonotonicMs() - start < 5000) {
    platform::dos::TheClock().WaitForInput(static_cast<int>(5000 - (platform::dos::MonotonicMs() - start)),
                                           platform::dos::kWakeSerial);
  }
  ASSERT_EQ(CountReports("is back"), 1);
  EXPECT_LT(platform::dos::MonotonicMs() - start, 2500) << "the report did not end the wait";
  EXPECT_FALSE(LineLost());
  ASSERT_TRUE(testsupport::WriteAll(peer.get(), "again"));
  EXPECT_EQ(ReadBytes(5), "again");
  SendByte('!');
  EXPECT_EQ(testsupport::ReadFor(peer.get(), 1), "!");
}

// ---- the virtual PC's own pseudo-terminal ---------------------------------

TEST(VirtualPtyTest, CreatedPtyCarriesBytesAndSurvivesItsPeer) {
  VirtualPcSession session("pty");
  const std::string made = WaitForReport("is the pseudo-terminal", 0);
  ASSERT_NE(made, "");
  const std::string slave = made.substr(made.rfind(' ') + 1);
  EXPECT_EQ(made, "COM1 is the pseudo-terminal " + slave);
  session.Open();
  {
    Fd peer = OpenRawTty(slave);
    ASSERT_TRUE(testsupport::WriteAll(peer.get(), "ping"));
    EXPECT_EQ(ReadBytes(4), "ping");
    SendText("pong");
    EXPECT_EQ(testsupport::ReadFor(peer.get(), 5), "pong\n");
  }
  ASSERT_NE(WaitForReport("the peer closed"), "");
  EXPECT_TRUE(LineLost());
  EXPECT_EQ(LineLostReason(), "COM1: the peer closed " + slave);
  const int64_t cpu = CpuMs();
  EXPECT_EQ(ReadByteTimed(kTicks1s), -1);
  EXPECT_LT(CpuMs() - cpu, 100);
  EXPECT_EQ(CountReports("the peer closed"), 1);

  Fd again = OpenRawTty(slave);
  ASSERT_NE(WaitForReport("the line is back"), "");
  EXPECT_FALSE(LineLost());
  ASSERT_TRUE(testsupport::WriteAll(again.get(), "back"));
  EXPECT_EQ(ReadBytes(4), "back");
}

// ---- devices that cannot be opened ----------------------------------------

TEST(VirtualPcDevicesTest, UnopenableDevicesAreReportedAndHaveNoBaseWord) {
  char dir_template[] = "/tmp/quolan-dev-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string plain = std::string(dir_template) + "/plain";
  std::ofstream(plain) << "not a tty";
  VirtualPcSession session("/nonexistent/quolan-com1");
  platform::pc::Machine& pc = platform::pc::ThePc();
  EXPECT_EQ(pc.BiosComBase(0), 0);
  EXPECT_NE(WaitForReport("COM1: cannot open /nonexistent/quolan-com1: No such file or directory", 0), "");
  EXPECT_EQ(CountReports("cannot open"), 4);
  app::settings.PortIndex = 0;
  OpenPort(0, 7, app::kParityNone, 3, 0);
  EXPECT_FALSE(PortIsOpen());

  setenv("QUOLAN_COM3", plain.c_str(), 1);
  auto other = platform::pc::MakeVirtualPc(false, Collect);
  EXPECT_EQ(other->BiosComBase(2), 0);
  EXPECT_NE(WaitForReport("COM3: cannot open " + plain + ": not a terminal device", 0), "");
  other.reset();
  unlink(plain.c_str());
  rmdir(dir_template);
}

}  // namespace
}  // namespace serial
