// The listing files: the columns of an entry line, the whole directory
// listing of a real directory with chosen sizes, times and permissions, the
// free-space report, line ends, and files that cannot be written whole.
#include "server/listing.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "app/settings.h"
#include "platform/dos/files.h"
#include "tests/server/temp_dir.h"

namespace server {
namespace {

using server_test::ReadWhole;
using server_test::TempDir;
using server_test::UtcTime;

// Packs a date and time the DOS way: years since 1980 from bit 25 up, month from bit 21, day from
// bit 16, hour from bit 11, minute from bit 5. The low five bits, the seconds, stay zero. For 7
// March 1995, 14:05, the fields are 15, 3, 7, 14 and 5, giving 0x1E6770A0. Years before 1980 would
// shift a negative number, and those after 2043 no longer fit a positive int.
uint32_t DosStamp(int year, int month, int day, int hour, int minute) {
  return static_cast<uint32_t>((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 |
                               minute << 5);
}

// A long entry line from its columns, as the layout numbers them: 1-12,
// 13-21, 23-30, 32-37 and 39-44, one blank between the last four.
std::string Columns(const std::string& name, const std::string& size, const std::string& date,
                    const std::string& time, const std::string& attrs) {
  // No blank goes between name and size, because the nine-wide size field brings its own padding.
  // The callers must pad each piece to its full width; nothing is padded here.
  return name + size + " " + date + " " + time + " " + attrs;
}

// One row of the table: the four middle fields are the arguments of EntryLine in their order, and
// `what` is printed when the row fails.
struct EntryCase {
  const char* what;
  std::string name;
  uint8_t attr;
  uint32_t stamp;
  uint32_t size;
  std::string expected;
};

// The rows pin down the edges of each column. Hour 0 prints as 0 with "a", not as 12; hour 12
// keeps its 12 and turns to "p"; hour 13 becomes 1. The N stands in the first attribute column
// only when no attribute is set, and 0x27 lights A, R, H and S together.
TEST(EntryLine, LongFormColumns) {
  const EntryCase cases[] = {
      {"plain file with archive bit", "AUTOEXEC.BAT", 0x20, DosStamp(1995, 3, 7, 14, 5), 1234,
       Columns("AUTOEXEC BAT", "     1234", "03-07-95", " 2:05p", "-A----")},
      {"directory", "DOS", 0x10, DosStamp(1994, 12, 1, 9, 30), 0,
       Columns("DOS         ", "        0", "12-01-94", " 9:30a", "-----D")},
      {"no extension, no attribute, noon", "README", 0, DosStamp(2001, 11, 30, 12, 0), 98765,
       Columns("README      ", "    98765", "11-30-01", "12:00p", "N-----")},
      {"read-only hidden system archive", "IO.SYS", 0x27, DosStamp(1993, 5, 31, 6, 0), 40566,
       Columns("IO       SYS", "    40566", "05-31-93", " 6:00a", "-ARHS-")},
      {"a quarter past midnight", "A.B", 0, DosStamp(1999, 1, 2, 0, 15), 1,
       Columns("A        B  ", "        1", "01-02-99", " 0:15a", "N-----")},
      {"one minute to midnight", "A.B", 0, DosStamp(1999, 1, 2, 23, 59), 1,
       Columns("A        B  ", "        1", "01-02-99", "11:59p", "N-----")},
      {"one in the afternoon", "A.B", 0, DosStamp(1999, 1, 2, 13, 0), 1,
       Columns("A        B  ", "        1", "01-02-99", " 1:00p", "N-----")},
      {"a year of this century", "NEW.TXT", 0, DosStamp(2005, 10, 9, 8, 7), 77,
       Columns("NEW      TXT", "       77", "10-09-05", " 8:07a", "N-----")},
      {"dot entry", ".", 0x10, DosStamp(2000, 1, 1, 0, 0), 0,
       Columns(".           ", "        0", "01-01-00", " 0:00a", "-----D")},
      {"dot-dot entry", "..", 0x10, DosStamp(2000, 1, 1, 0, 0), 0,
       Columns("..          ", "        0", "01-01-00", " 0:00a", "-----D")},
      {"ten-digit size keeps its first nine", "BIG.IMG", 0, DosStamp(2020, 2, 29, 12, 30),
       4294967295u, Columns("BIG      IMG", "429496729", "02-29-20", "12:30p", "N-----")},
      {"hidden file", "SECRET~1", 0x02, DosStamp(2010, 6, 5, 4, 3), 5,
       Columns("SECRET~1    ", "        5", "06-05-10", " 4:03a", "---H--")},
  };
  for (const EntryCase& c : cases) {
    std::string line = EntryLine(c.name, c.attr, c.stamp, c.size, true);
    EXPECT_EQ(line, c.expected) << c.what;
    // The widths add up as 12 + 9 + 1 + 8 + 1 + 6 + 1 + 6 = 44. Checking the sum apart from the
    // text also catches a row whose expected columns were typed with the wrong padding. The
    // ten-digit size keeps to it by losing its last digit: 4294967295 becomes 429496729.
    EXPECT_EQ(line.size(), 44u) << c.what;
  }
}

// With the last argument false, the attribute, stamp and size leave no trace in the result. The
// dots of ".." are not taken as a separator before an extension.
TEST(EntryLine, ShortFormIsTheNameFieldAlone) {
  EXPECT_EQ(EntryLine("AUTOEXEC.BAT", 0x20, 0, 1234, false), "AUTOEXEC BAT");
  EXPECT_EQ(EntryLine("README", 0, 0, 1, false), "README      ");
  EXPECT_EQ(EntryLine("..", 0x10, 0, 0, false), "..          ");
}

// The field is eight columns of name, a blank and three of extension. "A.B.C" gives the name "A.B"
// and the extension "C"; "X." has an empty extension, so its dot vanishes and blanks fill the
// rest.
TEST(EntryLine, NameFieldSplitsAtTheLastDot) {
  EXPECT_EQ(NameField("A.B.C"), "A.B      C  ");
  EXPECT_EQ(NameField("X."), "X           ");
}

// ---- the listing of a real directory -----------------------------------

std::vector<std::string> SplitLines(const std::string& text, const std::string& eol) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A text that ends with `eol` stops the loop exactly at its end, so no empty line is added after
  // it; an empty text gives no lines.
  while (start < text.size()) {
    std::size_t end = text.find(eol, start);
    if (end == std::string::npos) {
      // The marker keeps an unterminated tail from passing for a proper line: "a\nb" gives "a" and
      // "b<no line end>".
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + eol.size();
  }
  return lines;
}

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This setting is global to the program, and List() splits at "\n", so both must agree before
    // a test starts.
    app::settings.LineTerminator = "\n";
    // The listing goes into a directory of its own, so that writing it
    // changes the time of neither "." nor "..".
    std::filesystem::create_directory("work");
    std::filesystem::create_directory("out");
    listing_ = tmp_.path() + "/out/DIR.LST";
  }
  // Runs even when an ASSERT leaves a test early, so a "\r\n" set there cannot leak into the next
  // test.
  void TearDown() override { app::settings.LineTerminator = "\n"; }

  // Writes the listing of the current directory and returns its lines.
  std::vector<std::string> List(const std::string& mode) {
    // EXPECT and not ASSERT, since a gtest ASSERT returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(WriteDirListing(listing_, mode));
    return SplitLines(ReadWhole(listing_), "\n");
  }

  // The entry lines of a listing (lines 6 .. 5+n), sorted, and checks of the
  // lines around them.
  std::vector<std::string> Entries(const std::vector<std::string>& lines) {
    EXPECT_GE(lines.size(), 7u);
    // Five heading lines, a blank and the summary make seven. With fewer, the unsigned subtraction
    // below would wrap to a huge count and the indexing would run past the end.
    if (lines.size() < 7) return {};
    // The entry count comes from the number of lines and is then held against the count printed in
    // the summary: nine lines mean two entries.
    std::size_t n = lines.size() - 7;
    EXPECT_EQ(lines[0], "$QUOLAN$.DIR");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], " Volume in drive  has no label");
    EXPECT_EQ(lines[3], " Directory of  " + platform::dos::GetCurrentDir());
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5 + n], "");
    const std::string& summary = lines[6 + n];
    // Eight blanks stand before the count however many digits it has; it is not right-aligned in a
    // fixed width.
    std::string head = "        " + std::to_string(n) + " File(s)   ";
    EXPECT_EQ(summary.substr(0, head.size()), head);
    std::string tail = " bytes free";
    EXPECT_GT(summary.size(), head.size() + tail.size());
    EXPECT_EQ(summary.substr(summary.size() - tail.size()), tail);
    std::string bytes = summary.substr(head.size(), summary.size() - head.size() - tail.size());
    // Finding no other character means the number is bare digits, with no sign and no thousands
    // separators.
    EXPECT_EQ(bytes.find_first_not_of("0123456789"), std::string::npos) << summary;
    std::vector<std::string> entries(lines.begin() + 5, lines.begin() + 5 + n);
    // A file system hands out names in no fixed order. After sorting, "." and ".." come first,
    // because a blank sorts before a dot and a dot before digits and letters; the tests rely on
    // that when they index the result.
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  TempDir tmp_;
  std::string listing_;
};

TEST_F(ListingTest, LongFormOfFilesWithChosenSizesTimesAndPermissions) {
  std::filesystem::current_path("work");
  TempDir::File("AUTOEXEC.BAT", 1234, UtcTime(1995, 3, 7, 14, 5));
  TempDir::File("README", 98765, UtcTime(2001, 11, 30, 12, 0));
  TempDir::File("IO.SYS", 40566, UtcTime(1993, 5, 31, 6, 0), 0444);
  TempDir::File("NEW.TXT", 5, UtcTime(2005, 1, 2, 0, 15));
  TempDir::Dir("DOS", UtcTime(1994, 12, 1, 9, 30));
  // The directory times are set last, because creating the files above changes the time of "work".
  server_test::SetTime(".", UtcTime(2002, 2, 2, 23, 59));
  server_test::SetTime("..", UtcTime(2003, 3, 3, 12, 1));

  std::vector<std::string> expected = {
      Columns(".           ", "        0", "02-02-02", "11:59p", "-----D"),
      Columns("..          ", "        0", "03-03-03", "12:01p", "-----D"),
      Columns("AUTOEXEC BAT", "     1234", "03-07-95", " 2:05p", "N-----"),
      Columns("DOS         ", "        0", "12-01-94", " 9:30a", "-----D"),
      Columns("IO       SYS", "    40566", "05-31-93", " 6:00a", "--R---"),
      Columns("NEW      TXT", "        5", "01-02-05", " 0:15a", "N-----"),
      Columns("README      ", "    98765", "11-30-01", "12:00p", "N-----"),
  };
  EXPECT_EQ(Entries(List("L")), expected);
}

TEST_F(ListingTest, ShortFormAndTheModesThatSelectEachForm) {
  std::filesystem::current_path("work");
  TempDir::File("AUTOEXEC.BAT", 1, UtcTime(1995, 3, 7, 14, 5));
  const std::vector<std::string> short_form = {".           ", "..          ", "AUTOEXEC BAT"};
  // An unknown letter and an empty mode fall back to the short form instead of failing.
  for (const char* mode : {"S", "s", "x", ""}) {
    EXPECT_EQ(Entries(List(mode)), short_form) << "mode \"" << mode << "\"";
  }
  for (const char* mode : {"L", "l", "LONG"}) {
    std::vector<std::string> entries = Entries(List(mode));
    ASSERT_EQ(entries.size(), 3u) << mode;
    // Index 2 is AUTOEXEC.BAT, after the two dot entries; 44 columns tell the long form from the
    // 12 of the short one.
    EXPECT_EQ(entries[2].size(), 44u) << "mode \"" << mode << "\"";
  }
}

TEST_F(ListingTest, EmptySubdirectoryListsDotAndDotDotOnly) {
  std::filesystem::current_path("work");
  std::vector<std::string> lines = List("L");
  ASSERT_EQ(lines.size(), 9u);
  std::vector<std::string> entries = Entries(lines);
  ASSERT_EQ(entries.size(), 2u);
  // Only name and size, 12 + 9 columns, are compared, as the times here are those of the test run.
  EXPECT_EQ(entries[0].substr(0, 21), ".                   0");
  EXPECT_EQ(entries[1].substr(0, 21), "..                  0");
  EXPECT_EQ(lines.back().substr(0, 20), "        2 File(s)   ");
}

TEST_F(ListingTest, ListingInsideTheListedDirectoryListsItselfEmpty) {
  std::filesystem::current_path("work");
  // A relative name puts the listing into "work" itself. It is created before the directory is
  // read, so it appears as an entry, still with size 0.
  listing_ = "DIR.LST";
  std::vector<std::string> entries = Entries(List("L"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].substr(0, 21), "DIR      LST        0");
}

TEST_F(ListingTest, LongNamesAreListedByTheirShortNames) {
  std::filesystem::current_path("work");
  TempDir::File("a rather long name.text", 3, UtcTime(2001, 1, 1, 1, 1));
  platform::dos::SearchRec rec;
  // The short name is made up by the platform code, so the test asks for it instead of spelling it
  // out.
  ASSERT_EQ(platform::dos::FindFirst("a rather long name.text", 0, rec), platform::dos::kOk);
  std::vector<std::string> entries = Entries(List("S"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2], NameField(rec.short_name));
  // Without this, a short name equal to the long one would let the check above pass without
  // proving anything.
  EXPECT_NE(rec.short_name, rec.name);
}

TEST_F(ListingTest, LineEndsFollowLineTerminator) {
  std::filesystem::current_path("work");
  TempDir::File("A.TXT", 1, UtcTime(2001, 1, 1, 1, 1));
  for (const std::string eol : {"\r\n", "\n"}) {
    app::settings.LineTerminator = eol;
    ASSERT_TRUE(WriteDirListing(listing_, "L"));
    std::string text = ReadWhole(listing_);
    std::vector<std::string> lines = SplitLines(text, eol);
    // Seven fixed lines and three entries: ".", ".." and A.TXT.
    ASSERT_EQ(lines.size(), 10u) << "every line, the last one included, ends with the terminator";
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a stray line end in " << line;
    }

    ASSERT_TRUE(WriteFreeSpace(listing_, '@'));
    text = ReadWhole(listing_);
    lines = SplitLines(text, eol);
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
  }
}

// With "." and ".." there are 302 entries to choose from. Which 255 appear depends on the
// directory's order, so only the count is checked.
TEST_F(ListingTest, MoreThan255EntriesListsTheFirst255) {
  std::filesystem::current_path("work");
  for (int i = 0; i < 300; ++i) TempDir::File("F" + std::to_string(i), 0, UtcTime(2001, 1, 1, 1, 1));
  std::vector<std::string> lines = List("S");
  EXPECT_EQ(Entries(lines).size(), 255u);
  EXPECT_EQ(lines.back().substr(0, 22), "        255 File(s)   ");
}

// ---- the free-space report -----------------------------------------------

TEST_F(ListingTest, FreeSpaceReportNamesTheDriveAsAsked) {
  struct Case {
    char drive;
    bool readable;
  } cases[] = {{'@', true}, {'C', true}, {'Z', true}, {'5', false}, {'c', false}};
  // '@' and capital letters give a figure, while a digit or a small letter gives -1; the letter is
  // not folded to a capital. The write succeeds in both cases, and the name is echoed as asked.
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFreeSpace(listing_, c.drive));
    std::vector<std::string> lines = SplitLines(ReadWhole(listing_), "\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "$QUOLAN$.SPC");
    EXPECT_EQ(lines[1], "");
    std::string head = std::string("Free Space on drive ") + c.drive + ": is ";
    ASSERT_EQ(lines[2].substr(0, head.size()), head);
    std::string rest = lines[2].substr(head.size());
    if (c.readable) {
      // Position 0 would mean the text starts with something other than a digit.
      EXPECT_NE(rest.find_first_not_of("0123456789"), 0u) << lines[2];
      EXPECT_NE(rest.substr(0, 1), "-") << lines[2];
    } else {
      EXPECT_EQ(rest, "-1 bytes") << "no such drive: " << lines[2];
    }
    EXPECT_EQ(rest.substr(rest.size() - 6), " bytes");
  }
}

// ---- files that cannot be written whole ----------------------------------

TEST_F(ListingTest, ListingThatCannotBeCreatedGivesFalse) {
  EXPECT_FALSE(WriteDirListing(tmp_.path() + "/no/such/dir/DIR.LST", "L"));
  EXPECT_FALSE(WriteFreeSpace(tmp_.path() + "/no/such/dir/FREE.SPC", '@'));
}

// A link planted under the fixed name never carries the file elsewhere: a
// symbolic link refuses it, a hard link is replaced by a file of its own.
TEST_F(ListingTest, LinkPlantedUnderTheListingNameIsNotWrittenThrough) {
  const std::string target = tmp_.path() + "/precious";
  for (bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    for (bool listing : {true, false}) {
      // Made afresh each round, so the data and link count checked below do not depend on the
      // round before.
      TempDir::File(target, 7, UtcTime(2001, 1, 1, 1, 1));
      // Removes the link of the previous round, not its target; creating a link under a name still
      // in use would throw.
      std::filesystem::remove(listing_);
      if (hard) {
        std::filesystem::create_hard_link(target, listing_);
      } else {
        std::filesystem::create_symlink(target, listing_);
      }
      const bool written = listing ? WriteDirListing(listing_, "L") : WriteFreeSpace(listing_, '@');
      EXPECT_EQ(written, hard);
      EXPECT_EQ(ReadWhole(target), "xxxxxxx");
      if (hard) {
        // The count was 2 while both names shared one file. Falling to 1 shows that the listing
        // name now belongs to another file.
        EXPECT_EQ(std::filesystem::hard_link_count(target), 1u);
        EXPECT_EQ(ReadWhole(listing_).substr(0, 9), "$QUOLAN$.");
      }
    }
  }
}

// A file-size limit makes the disk refuse the rest of the listing part-way.
TEST_F(ListingTest, ListingCutShortByAFullDiskIsRemoved) {
  std::filesystem::current_path("work");
  for (int i = 0; i < 20; ++i) TempDir::File("F" + std::to_string(i), 0, UtcTime(2001, 1, 1, 1, 1));
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Passing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with an error that the code under test can handle.
  sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered, so it can be raised again afterwards. The 22 long entries
  // alone need 22 * 45 = 990 bytes, far beyond 100.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool listing = WriteDirListing(listing_, "L");
  bool listing_left = std::filesystem::exists(listing_);
  std::string spc = tmp_.path() + "/FREE.SPC";
  // The first two lines of the report take 14 bytes, so 20 cuts it inside the third.
  small.rlim_cur = 20;
  setrlimit(RLIMIT_FSIZE, &small);
  bool report = WriteFreeSpace(spc, '@');
  bool report_left = std::filesystem::exists(spc);
  // The limit holds for the whole process, so it is lifted before any EXPECT may write a report;
  // the results wait in variables until then.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(listing);
  EXPECT_FALSE(listing_left) << "half a listing was left behind";
  EXPECT_FALSE(report);
  EXPECT_FALSE(report_left);
}

TEST_F(ListingTest, DeleteListingFileRemovesIt) {
  ASSERT_TRUE(WriteFreeSpace(listing_, '@'));
  DeleteListingFile(listing_);
  EXPECT_FALSE(std::filesystem::exists(listing_));
  DeleteListingFile(listing_);  // already gone: nothing happens
}

}  // namespace
}  // namespace server
