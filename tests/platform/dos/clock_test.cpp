// The fake clock's rules, and the system clock's wait on real descriptors:
// it wakes on a registered eventfd, drains it, leaves keyboard input alone
// and does not spin on a descriptor that hung up; what it reports of a
// descriptor is what poll would, and a number that comes to name another
// file is watched as that file, though waits keep their descriptors
// registered from one to the next.
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/dos/clock.h"

namespace platform::dos {
namespace {

TEST(FakeClock, RunsEventsInTimeOrderAndSameTimeInScheduleOrder) {
  FakeClock clock;
  std::string log;
  clock.Schedule(30, [&] { log += "c"; });
  clock.Schedule(10, [&] { log += "a"; });
  clock.Schedule(30, [&] { log += "d"; });
  clock.Schedule(10, [&] { log += "b"; });
  clock.Advance(29);
  EXPECT_EQ(log, "ab");
  EXPECT_EQ(clock.Millis(), 29);
  clock.Advance(1);
  EXPECT_EQ(log, "abcd");
  EXPECT_FALSE(clock.HasScheduled());
}

TEST(FakeClock, EventSeesItsOwnMomentAndMayScheduleMore) {
  FakeClock clock;
  std::vector<int64_t> seen;
  clock.Schedule(10, [&] {
    seen.push_back(clock.Millis());
    clock.Schedule(5, [&] { seen.push_back(clock.Millis()); });
  });
  clock.Advance(100);
  EXPECT_EQ(seen, (std::vector<int64_t>{10, 15}));
  EXPECT_EQ(clock.Millis(), 100);
}

TEST(FakeClock, WaitReturnsRightAfterAnEventOrAtItsTimeOut) {
  FakeClock clock;
  int fired = 0;
  clock.Schedule(500, [&] { ++fired; });
  clock.WaitForInput(200, kWakeSerial);  // nothing due within the limit
  EXPECT_EQ(clock.Millis(), 200);
  EXPECT_EQ(fired, 0);
  clock.WaitForInput(1000, kWakeSerial);  // wakes at the event, not at 1200
  EXPECT_EQ(clock.Millis(), 500);
  EXPECT_EQ(fired, 1);
  clock.Schedule(0, [&] { ++fired; });  // due at the next wait, time stands
  clock.WaitForInput(-1, kWakeKeyboard);
  EXPECT_EQ(clock.Millis(), 500);
  EXPECT_EQ(fired, 2);
  clock.Delay(50);
  EXPECT_EQ(clock.Millis(), 550);
  EXPECT_EQ(clock.waits(), 4);
}

TEST(FakeClock, DelayRunsEveryEventInItsSpan) {
  FakeClock clock;
  int fired = 0;
  clock.Schedule(10, [&] { ++fired; });
  clock.Schedule(20, [&] { ++fired; });
  clock.Delay(25);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(clock.Millis(), 25);
}

TEST(FakeClock, UnlimitedWaitWithNothingScheduledIsStalled) {
  FakeClock clock;
  EXPECT_THROW(clock.WaitForInput(-1, kWakeSerial | kWakeKeyboard), FakeClock::Stalled);
  clock.Schedule(10, [] {});
  clock.ClearSchedule();
  EXPECT_THROW(clock.WaitForInput(-1, kWakeSerial), FakeClock::Stalled);
  EXPECT_NO_THROW(clock.WaitForInput(10, kWakeSerial));  // a limited wait is fine
}

TEST(FakeClock, TimeOfDayWrapsAtMidnightAndCanBeSet) {
  FakeClock clock({23, 59, 59, 50});
  TimeOfDay t = clock.Now();
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.hundredths, 50);
  clock.Advance(520);
  t = clock.Now();
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.hundredths, 2);

  const int64_t before = clock.Millis();
  clock.SetTimeOfDay({8, 30, 15, 99});
  EXPECT_EQ(clock.Millis(), before);  // intervals are not disturbed
  clock.Advance(10);
  t = clock.Now();
  EXPECT_EQ(t.hour, 8);
  EXPECT_EQ(t.minute, 30);
  EXPECT_EQ(t.second, 16);
  EXPECT_EQ(t.hundredths, 0);
}

TEST(FakeClock, SetClockPutsItInForce) {
  FakeClock clock({1, 2, 3, 4});
  SetClock(&clock);
  EXPECT_EQ(GetTime().minute, 2);
  Delay(40);
  EXPECT_EQ(clock.Millis(), 40);
  SetClock(nullptr);
  EXPECT_NE(&TheClock(), &clock);
}

// A device that gathers output hands it over before every sleep, whichever
// clock is in force.
int hook_calls = 0;
void CountHook() { ++hook_calls; }

TEST(WaitHook, RunsBeforeEveryDelayAndWait) {
  FakeClock fake;
  SetWaitHook(&CountHook);
  for (Clock* clock : {static_cast<Clock*>(&fake), &TheClock()}) {
    hook_calls = 0;
    clock->Delay(0);
    clock->WaitForInput(0, 0);
    clock->Delay(1);
    EXPECT_EQ(hook_calls, 3);
  }
  SetWaitHook(nullptr);
  fake.Delay(1);
  EXPECT_EQ(hook_calls, 3);
}

// ---- the system clock ----

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

class SystemWait : public ::testing::Test {
 protected:
  void SetUp() override { SetClock(nullptr); }
  void TearDown() override {
    SetWakeFd(kWakeSerial, 0, -1);
    SetWakeFd(kWakeKeyboard, 0, -1);
    for (int fd : fds_) close(fd);
  }
  int Keep(int fd) {
    fds_.push_back(fd);
    return fd;
  }
  // Milliseconds one wait took.
  int64_t Timed(int ms, unsigned sources) {
    const int64_t start = TheClock().Millis();
    TheClock().WaitForInput(ms, sources);
    return TheClock().Millis() - start;
  }
  std::vector<int> fds_;
};

TEST_F(SystemWait, WakesOnEventfdAndDrainsIt) {
  int efd = Keep(eventfd(0, EFD_CLOEXEC));
  SetWakeFd(kWakeSerial, 0, efd);
  uint64_t one = 1;
  ASSERT_EQ(write(efd, &one, sizeof one), 8);
  EXPECT_LT(Timed(5000, kWakeSerial), 2500);
  EXPECT_FALSE(Readable(efd));
  EXPECT_GE(Timed(30, kWakeSerial), 29);  // nothing left to wake it

  // A signal from another thread ends a wait without limit.
  std::thread signaller([efd] {
    uint64_t v = 1;
    (void)!write(efd, &v, sizeof v);
  });
  TheClock().WaitForInput(-1, kWakeSerial);
  signaller.join();
}

TEST_F(SystemWait, DrainsAPipeFullerThanOneRead) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  Keep(p[0]);
  Keep(p[1]);
  SetWakeFd(kWakeSerial, 0, p[0]);
  std::string lots(3000, 'x');
  ASSERT_EQ(write(p[1], lots.data(), lots.size()), 3000);
  TheClock().WaitForInput(1000, kWakeSerial);
  EXPECT_FALSE(Readable(p[0]));
}

TEST_F(SystemWait, PollsOnlyTheRequestedSourcesAndNeverReadsTheKeyboard) {
  int efd = Keep(eventfd(0, EFD_CLOEXEC));
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  Keep(p[0]);
  Keep(p[1]);
  SetWakeFd(kWakeSerial, 0, efd);
  SetWakeFd(kWakeKeyboard, 0, p[0]);
  uint64_t one = 1;
  ASSERT_EQ(write(efd, &one, sizeof one), 8);
  EXPECT_GE(Timed(30, kWakeKeyboard), 29);  // the serial signal is not asked for
  EXPECT_TRUE(Readable(efd));               // and is left for a serial wait

  ASSERT_EQ(write(p[1], "k", 1), 1);
  EXPECT_LT(Timed(5000, kWakeKeyboard), 2500);
  EXPECT_TRUE(Readable(p[0]));  // the key is still there for the key reader
}

TEST_F(SystemWait, DoesNotSpinOnAHungUpDescriptor) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  Keep(p[0]);
  close(p[1]);  // the read end now reports POLLHUP for ever
  SetWakeFd(kWakeKeyboard, 0, p[0]);
  EXPECT_LT(Timed(5000, kWakeKeyboard), 2500);  // the hang-up wakes once
  // From then on the waits sleep their time out: five waits of 20 ms cannot
  // end sooner than 100 ms however slow the machine is.
  int64_t total = 0;
  for (int i = 0; i < 5; ++i) total += Timed(20, kWakeKeyboard);
  EXPECT_GE(total, 95);

  // Registering the slot again polls the descriptor again.
  SetWakeFd(kWakeKeyboard, 0, p[0]);
  EXPECT_LT(Timed(5000, kWakeKeyboard), 2500);
}

// A wait server that polls one descriptor of its own and says it produced
// input when that descriptor was readable (or, with `ready`, at once).
class PipeServer : public WaitServer {
 public:
  explicit PipeServer(int fd) : fd_(fd) {}
  int BeginWait(std::span<pollfd> room, std::size_t& used) override {
    ++begun;
    room[0] = pollfd{fd_, POLLIN, 0};
    used = 1;
    return ready ? 0 : -1;
  }
  bool EndWait(const pollfd* fds, std::size_t n) override {
    ++ended;
    saw_input = n == 1 && fds[0].fd == fd_ && (fds[0].revents & POLLIN) != 0;
    return saw_input || ready;
  }
  bool ready = false;
  bool saw_input = false;
  int begun = 0, ended = 0;

 private:
  int fd_;
};

TEST_F(SystemWait, AWaitServerServesSerialWaitsOnly) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  Keep(p[0]);
  Keep(p[1]);
  PipeServer server(p[0]);
  SetWaitServer(&server);

  // Its descriptor ends a serial wait without limit, and is left to it.
  ASSERT_EQ(write(p[1], "x", 1), 1);
  TheClock().WaitForInput(-1, kWakeSerial);
  EXPECT_TRUE(server.saw_input);
  EXPECT_TRUE(Readable(p[0]));
  char c;
  ASSERT_EQ(read(p[0], &c, 1), 1);

  // A time-out still ends the wait through EndWait.
  TheClock().WaitForInput(0, kWakeSerial);
  EXPECT_EQ(server.begun, 2);
  EXPECT_EQ(server.ended, 2);
  EXPECT_FALSE(server.saw_input);

  // Input already there: a wait without limit does not sleep.
  server.ready = true;
  TheClock().WaitForInput(-1, kWakeSerial);
  EXPECT_EQ(server.ended, 3);

  // A wait that does not ask for the serial line never reaches it.
  TheClock().WaitForInput(0, kWakeKeyboard);
  EXPECT_EQ(server.begun, 3);
  SetWaitServer(nullptr);
  TheClock().WaitForInput(0, kWakeSerial);
  EXPECT_EQ(server.begun, 3);
}

// A look at the keys right after a wait that polled them and found nothing
// takes the wait's word; a wait that found a key, or another clock in
// force, leaves the look to the keyboard.
TEST_F(SystemWait, AWaitThatFoundTheKeyboardQuietAnswersTheLookRightAfter) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  Keep(p[0]);
  Keep(p[1]);
  SetWakeFd(kWakeKeyboard, 0, p[0]);
  // The answer stands for a millisecond: a slow machine may miss it now and
  // then, never ten times over.
  bool quiet = false;
  for (int i = 0; i < 10 && !quiet; ++i) {
    TheClock().WaitForInput(0, kWakeKeyboard | kWakeSerial);
    quiet = KeyboardQuietJustNow();
  }
  EXPECT_TRUE(quiet);
  FakeClock fake;
  SetClock(&fake);
  EXPECT_FALSE(KeyboardQuietJustNow());
  SetClock(nullptr);

  ASSERT_EQ(write(p[1], "k", 1), 1);
  TheClock().WaitForInput(0, kWakeKeyboard | kWakeSerial);
  EXPECT_FALSE(KeyboardQuietJustNow());
}

// What a wait reports of a descriptor is what poll reports of it, whatever
// kind of file it is, and whatever the wait before it polled.
TEST_F(SystemWait, AWaitServerHearsOfItsDescriptorAsPollWouldTellIt) {
  struct Case {
    const char* what;
    int (*make)(std::vector<int>& keep);  // the descriptor to poll
    short expected;                       // of POLLIN | POLLHUP | POLLNVAL
  };
  const Case cases[] = {
      {"a pipe with a byte in it",
       [](std::vector<int>& keep) {
         int p[2];
         if (pipe2(p, O_CLOEXEC) != 0) return -1;
         keep.push_back(p[0]);
         keep.push_back(p[1]);
         return write(p[1], "x", 1) == 1 ? p[0] : -1;
       },
       POLLIN},
      {"a pipe whose writer has gone",
       [](std::vector<int>& keep) {
         int p[2];
         if (pipe2(p, O_CLOEXEC) != 0) return -1;
         keep.push_back(p[0]);
         close(p[1]);
         return p[0];
       },
       POLLHUP},
      {"a closed descriptor",
       [](std::vector<int>&) {
         const int fd = eventfd(0, EFD_CLOEXEC);
         close(fd);
         return fd;
       },
       POLLNVAL},
      {"a plain file, which is always ready",
       [](std::vector<int>& keep) {
         char name[] = "/tmp/quolan-clock-XXXXXX";
         const int fd = mkstemp(name);
         unlink(name);
         keep.push_back(fd);
         return fd;
       },
       POLLIN},
  };
  class OneFdServer : public WaitServer {
   public:
    int BeginWait(std::span<pollfd> room, std::size_t& used) override {
      room[0] = pollfd{fd, POLLIN, 0};
      used = 1;
      return -1;
    }
    bool EndWait(const pollfd* fds, std::size_t n) override {
      revents = n == 1 ? fds[0].revents : -1;
      return revents != 0;
    }
    int fd = -1;
    short revents = 0;
  } server;
  SetWaitServer(&server);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.fd = c.make(fds_);
    ASSERT_GE(server.fd, 0);
    server.revents = 0;
    EXPECT_LT(Timed(5000, kWakeSerial), 2500);
    EXPECT_EQ(server.revents & (POLLIN | POLLHUP | POLLNVAL), c.expected);
  }
  SetWaitServer(nullptr);
}

// A device closed and opened again may get the same number: once its server
// says so, waits watch the new file, not the old one they had registered.
TEST_F(SystemWait, ANumberThatNowNamesAnotherFileIsWatchedAsThatFile) {
  int first[2], second[2];
  ASSERT_EQ(pipe2(first, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(second, O_CLOEXEC), 0);
  Keep(second[0]);
  Keep(second[1]);
  const int number = first[0];
  PipeServer server(number);
  SetWaitServer(&server);
  EXPECT_GE(Timed(20, kWakeSerial), 19);  // registered, nothing to read

  // The old file goes; the number now names the second pipe's read end.
  close(first[1]);
  ASSERT_EQ(dup3(second[0], number, O_CLOEXEC), number);
  Keep(number);
  WaitDescriptorsChanged();
  ASSERT_EQ(write(second[1], "y", 1), 1);
  EXPECT_LT(Timed(5000, kWakeSerial), 2500);
  EXPECT_TRUE(server.saw_input);

  // The same for a wake descriptor registered again under its slot.
  SetWaitServer(nullptr);
  int efd = Keep(eventfd(0, EFD_CLOEXEC));
  SetWakeFd(kWakeSerial, 0, efd);
  EXPECT_GE(Timed(20, kWakeSerial), 19);
  SetWakeFd(kWakeSerial, 0, -1);
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  Keep(p[1]);
  ASSERT_EQ(dup3(p[0], efd, O_CLOEXEC), efd);  // the eventfd is gone, its number a pipe's
  close(p[0]);
  SetWakeFd(kWakeSerial, 0, efd);
  ASSERT_EQ(write(p[1], "z", 1), 1);
  EXPECT_LT(Timed(5000, kWakeSerial), 2500);
  EXPECT_FALSE(Readable(efd));  // drained by the wait it woke
}

}  // namespace
}  // namespace platform::dos
