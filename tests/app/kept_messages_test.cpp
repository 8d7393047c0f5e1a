// What is printed at exit: the kept lines summarised, so that a line that
// went away and came back many times is one line with the count, a line
// kept more than once is printed once with its count, and everything else
// stays as it was, in the order it came.
#include "app/kept_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app_test {
namespace {

using Lines = std::vector<std::string>;

const std::string kClosed = "COM1: the peer closed /dev/pts/8; the line is silent until a program opens it again";
const std::string kOpened = "COM1: a program opened /dev/pts/8; the line is back";

Lines Repeated(int times, const Lines& lines) {
  Lines out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), lines.begin(), lines.end());
  return out;
}

TEST(SummariseKept, RepeatsBecomeOneLineEach) {
  const struct {
    const char* what;
    Lines kept;
    Lines printed;
  } cases[] = {
      {"nothing", {}, {}},
      {"lines that do not repeat stay as they are",
       {"COM1 is the pseudo-terminal /dev/pts/8", "USAGE: \"QUOLAN [option] ... \" ", ""},
       {"COM1 is the pseudo-terminal /dev/pts/8", "USAGE: \"QUOLAN [option] ... \" ", ""}},
      {"a peer that closed and reopened 21 times", Repeated(21, {kClosed, kOpened}),
       {"COM1: the peer closed and reopened /dev/pts/8 21 times"}},
      {"once, and closed again at the end", {kClosed, kOpened, kClosed},
       {"COM1: the peer closed and reopened /dev/pts/8 once; then: the peer closed /dev/pts/8; the line is silent "
        "until a program opens it again"}},
      {"closed once and never back: the report itself", {kClosed}, {kClosed}},
      {"a device that went away and came back, among other lines",
       {"COM1 is the pseudo-terminal /dev/pts/8", "COM2: /dev/ttyUSB0 went away (hung up); the line is silent",
        "COM2: /dev/ttyUSB0 is back", "COM2: /dev/ttyUSB0 went away (Input/output error); the line is silent",
        "COM2: /dev/ttyUSB0 is back", "the end"},
       {"COM1 is the pseudo-terminal /dev/pts/8", "COM2: /dev/ttyUSB0 went away and came back 2 times", "the end"}},
      {"two ports are counted apart",
       {kClosed, "COM3: the peer closed /dev/pts/9; the line is silent until a program opens it again", kOpened,
        "COM3: a program opened /dev/pts/9; the line is back"},
       {"COM1: the peer closed and reopened /dev/pts/8 once", "COM3: the peer closed and reopened /dev/pts/9 once"}},
      {"any other repeated line: once, with its count",
       {"COM2: cannot open /dev/ttyS1: busy", "x", "COM2: cannot open /dev/ttyS1: busy",
        "COM2: cannot open /dev/ttyS1: busy"},
       {"COM2: cannot open /dev/ttyS1: busy (3 times)", "x"}},
      {"a line that only looks like a report is a plain line",
       {"COM1: a program opened the door; the line is back", "COM1: a program opened the door; the line is back"},
       {"COM1: a program opened the door; the line is back (2 times)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(app::SummariseKept(c.kept), c.printed) << c.what;
}

// A peer that closes and reopens its line for hours: every report is
// counted, none is stored twice, and the end still prints one line with
// the whole count and how the line was left.
TEST(KeepMessage, ALineKeptAgainAndAgainIsCountedNotStored) {
  app::ClearKeptMessages();
  const std::string gone = "COM1: /dev/ttyUSB0 went away (hung up); the line is silent until it is back";
  const std::string gone_other = "COM1: /dev/ttyUSB0 went away (no such device); the line is silent until it is back";
  const std::string back = "COM1: /dev/ttyUSB0 is back";
  for (int i = 0; i < 5000; ++i) {
    app::KeepMessage(i % 2 ? gone_other : gone);
    app::KeepMessage(back);
  }
  app::KeepMessage(gone);
  app::KeepMessage("the end");
  EXPECT_EQ(app::KeptMessages(), (Lines{gone, back, gone_other, "the end"}));

  testing::internal::CaptureStderr();
  app::PrintKeptMessages();
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed,
            "COM1: /dev/ttyUSB0 went away and came back 5000 times; then: /dev/ttyUSB0 went away (hung up); "
            "the line is silent until it is back\nthe end\n");
  // Printed once: a second call has nothing new to say.
  testing::internal::CaptureStderr();
  app::PrintKeptMessages();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  app::ClearKeptMessages();
}

}  // namespace
}  // namespace app_test
