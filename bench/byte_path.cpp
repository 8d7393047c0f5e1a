// The cost of the driver's per-byte paths on the virtual PC, without a peer
// or a protocol around them: 1029-byte blocks into a pseudo-terminal that a
// thread of this program drains, every other block by SendByte for each
// byte and the rest by SendBytes (as a transfer sends a block), each handed
// to the device as a transfer hands it (the clock's wait hook before a
// wait); and received bytes, written by that thread to the pty, taken from
// the ring with ReadByte. Prints the program thread's CPU nanoseconds per
// byte and, for receiving, the receive thread's too; and the time per byte
// in SendBytes alone, which a transfer spends between the receiver's answer
// and the next block's write.
//
// Usage: bench_byte_path [MiB]   (default 16)
#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "bench/peer_process.h"
#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/pc/pc.h"
#include "serial/serial_port.h"

namespace {

constexpr int kBlock = 1029;

std::string pty_path;
void Report(const std::string& line) {
  const std::string prefix = "COM1 is the pseudo-terminal ";
  if (line.rfind(prefix, 0) == 0) pty_path = line.substr(prefix.size());
}

double ThreadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU seconds of this process's thread named `name` (the virtual PC names
// its threads), from the scheduler's own account.
double NamedThreadCpu(const std::string& name) {
  double total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string n;
    std::getline(comm, n);
    if (n != name) continue;
    std::ifstream sched(task.path() / "schedstat");
    double ns = 0;
    sched >> ns;
    total += ns * 1e-9;
  }
  return total;
}

int OpenPeer() {
  const int fd = open(pty_path.c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  const long mib = argc > 1 ? std::atol(argv[1]) : 16;
  const long blocks = mib * 1024 * 1024 / 1024;
  platform::dos::SetExitProc(nullptr);
  setenv("QUOLAN_COM1", "pty", 1);
  auto machine = platform::pc::MakeVirtualPc(false, Report);
  platform::pc::SetMachine(machine.get());
  serial::InitVectorTable();
  serial::InitSerial();
  app::settings.PortIndex = 0;
  serial::OpenPort(0, 11, app::kParityNone, 3, 0);
  const int peer = OpenPeer();

  // Sending: the drain reads everything; the program sends block after block.
  std::atomic<long> drained{0};
  std::atomic<double> drain_cpu{0};
  const long send_bytes = blocks * kBlock;
  std::thread drain([&] {
    std::vector<uint8_t> buf(65536);
    while (drained < send_bytes) {
      const ssize_t n = read(peer, buf.data(), buf.size());
      if (n <= 0) break;
      drained += n;
    }
    drain_cpu = ThreadCpu();
  });
  std::array<uint8_t, kBlock> frame;
  for (int i = 0; i < kBlock; ++i) frame[i] = static_cast<uint8_t>(i);
  int64_t bytes_us = 0;  // in SendBytes alone: what lies between a receiver's ACK and the block's write
  double t0 = ThreadCpu();
  for (long b = 0; b < blocks; ++b) {
    if (b % 2 == 0) {
      for (int i = 0; i < kBlock; ++i) serial::SendByte(frame[i]);
    } else {
      const int64_t s0 = peer::NowUs();  // microseconds: the rounding evens out over the blocks
      serial::SendBytes(frame.data(), kBlock);
      bytes_us += peer::NowUs() - s0;
    }
    platform::dos::TheClock().WaitForInput(0, platform::dos::kWakeSerial);  // hands the block over
  }
  const double send_cpu = ThreadCpu() - t0;
  drain.join();
  std::printf("send:    %ld bytes, program %.1f ns a byte (SendByte or SendBytes, and the hand-over); "
              "SendBytes alone %.2f ns a byte\n",
              send_bytes, send_cpu / static_cast<double>(send_bytes) * 1e9,
              static_cast<double>(bytes_us) / static_cast<double>((blocks / 2) * kBlock) * 1e3);

  // Receiving: the peer writes blocks; the program takes them from the ring.
  std::vector<uint8_t> block(kBlock, 0x55);
  const double r0 = NamedThreadCpu("uart-receive");
  t0 = ThreadCpu();
  double writer_cpu = 0;
  std::thread writer([&] {
    for (long b = 0; b < blocks; ++b) {
      std::size_t done = 0;
      while (done < block.size()) {
        const ssize_t n = write(peer, block.data() + done, block.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
      }
    }
    writer_cpu = ThreadCpu();
  });
  long got = 0;
  while (got < send_bytes) {
    while (serial::ByteAvailable()) {
      serial::ReadByte();
      ++got;
    }
    platform::dos::TheClock().WaitForInput(100, platform::dos::kWakeSerial);
  }
  const double recv_cpu = ThreadCpu() - t0;
  writer.join();
  const double rest = NamedThreadCpu("uart-receive") - r0;
  std::printf("receive: %ld bytes, program %.1f ns a byte (ReadByte and the waits), receive thread %.1f ns a byte\n",
              got, recv_cpu / static_cast<double>(got) * 1e9, rest / static_cast<double>(got) * 1e9);
  std::printf("(drain %.3f s, writer %.3f s of CPU)\n", drain_cpu.load(), writer_cpu);
  uint8_t port = 0;
  serial::ClosePort(port);
  close(peer);
  platform::pc::SetMachine(nullptr);
  return 0;
}
