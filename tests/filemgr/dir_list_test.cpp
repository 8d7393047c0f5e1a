// The directory list model: listing files written by hand in the listing
// layout and by the server's own writer on a real directory, the synthetic
// entries of a peer's listing, the 255-entry limit, the 40-character rule,
// the free-space text, entry file names, tag marks and the sort orders.
#include "filemgr/dir_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/settings.h"
#include "server/listing.h"
#include "tests/server/temp_dir.h"

namespace filemgr {
namespace {

using server_test::TempDir;
using server_test::UtcTime;

// A long-form entry line of 44 characters.
std::string Line(const std::string& name_field, const std::string& size, const std::string& attrs) {
  // Right-aligns the size in nine columns, so it must have at most nine characters; a longer one
  // would make the unsigned subtraction wrap. With a 12-character name field the line comes to 12
  // + 9 + 17 + 6 = 44 characters, which puts the last attribute at index 43 and leaves index 44
  // for the tag mark.
  std::string sized = std::string(9 - size.size(), ' ') + size;
  return name_field + sized + " 03-07-95  2:05p " + attrs;
}

// The name field is eight columns of name, a blank, then three of extension, padded to 12. The
// reader adds a blank as a 45th character, so expected values are written as these constants plus
// " ".
const std::string kAutoexec = Line("AUTOEXEC BAT", "1234", "-A----");
const std::string kDos = Line("DOS         ", "0", "-----D");
const std::string kReadme = Line("README      ", "98765", "N-----");
const std::string kFile1 = Line("FILE1       ", "1", "N-----");

// A listing file in the layout of the server's writer.
std::string Listing(const std::vector<std::string>& entries, const std::string& eol = "\n",
                    const std::string& volume = " Volume in drive  has no label",
                    const std::string& directory = " Directory of  /work",
                    const std::string& summary_free = "1457664") {
  // Five header lines come first: marker, empty, volume, directory, empty. The volume and
  // directory texts are the third and fourth lines, so dropping an empty one would shift both.
  std::string text = "$QUOLAN$.DIR" + eol + eol + volume + eol + directory + eol + eol;
  for (const std::string& e : entries) text += e + eol;
  // The empty line ends the entries. The count is the number of lines passed in, not the number
  // the reader accepts, so a listing of 300 still says "300 File(s)" when fewer are kept.
  text += eol + "        " + std::to_string(entries.size()) + " File(s)   " + summary_free +
          " bytes free" + eol;
  return text;
}

class DirListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::ResetSharedState();
    // Set after the reset so that the value holds whatever the reset does to the settings.
    // ReadDirList gets no path from the tests; with this folder it opens DIR.LST there, the file
    // that listing_ names.
    app::settings.WorkPath = tmp_.path() + "/";
    listing_ = tmp_.path() + "/DIR.LST";
  }

  void Write(const std::string& text) {
    // Binary mode keeps the line ends under test as they are given. The stream closes when the
    // function returns, so the text is on disk before ReadDirList opens it.
    std::ofstream out(listing_, std::ios::binary | std::ios::trunc);
    out << text;
  }
  bool Read(const std::string& text, bool remote = false) {
    Write(text);
    // Assigned on each call, because ReadDirList takes local or remote from this global and an
    // earlier remote read would otherwise carry over.
    app::RemoteListing = remote;
    return ReadDirList();
  }
  std::vector<std::string> Entries() const {
    // Slots are numbered from 1 through DirList[i] but stored from items.begin(), so DirList[1] is
    // the first element here. Slots past count are left out.
    return {DirList.items.begin(), DirList.items.begin() + DirList.count};
  }
  // Puts `entries` into the list directly.
  static void SetEntries(const std::vector<std::string>& entries) {
    // Clears the old slots first, so a shorter list leaves no text behind its end. Entries go in
    // exactly as given, without the reader's trailing blank, and AnyTagged is not touched.
    for (std::string& slot : DirList.items) slot.clear();
    DirList.count = static_cast<int>(entries.size());
    std::copy(entries.begin(), entries.end(), DirList.items.begin());
  }

  TempDir tmp_;
  std::string listing_;
};

TEST_F(DirListTest, ReadsHeaderEntriesAndFreeLineWithEveryLineEnd) {
  for (const std::string eol : {"\r", "\r\n", "\n"}) {
    SCOPED_TRACE(testing::PrintToString(eol));
    // Raised before each read to show that reading a listing lowers it again.
    AnyTagged = true;
    ASSERT_TRUE(Read(Listing({kAutoexec, kDos, kReadme}, eol)));
    EXPECT_EQ(VolumeLine, " Volume in drive  has no label");
    EXPECT_EQ(DirectoryLine, " Directory of  /work");
    EXPECT_EQ(Entries(), (std::vector<std::string>{kAutoexec + " ", kDos + " ", kReadme + " "}));
    EXPECT_EQ(DirList[1].size(), 45u);
    EXPECT_EQ(FreeLine, "3 File(s)   1457664 bytes free");
    EXPECT_FALSE(AnyTagged);
    // The slot just past the three entries must be empty.
    EXPECT_TRUE(DirList[4].empty());
  }
}

TEST_F(DirListTest, SyntheticEntriesOfAPeersListing) {
  EXPECT_EQ(std::string(kSyntheticDot).size(), 45u);
  EXPECT_EQ(std::string(kSyntheticDotDot).size(), 45u);
  // Indexes 18 to 20 are the right end of the size field, so the synthetic entries follow the same
  // columns as a written line.
  EXPECT_EQ(std::string(kSyntheticDot).substr(18, 3), "0.0");
  EXPECT_EQ(kSyntheticDotDot[43], 'D');

  // Two things decide the head: RemoteListing, and how many words the directory line has when the
  // volume line names the calculator. "Directory of { HOME }" is five words and gets the dot entry
  // alone; "Directory of { HOME WORK }" is six and gets the parent entry too.
  struct Case {
    const char* what;
    bool remote;
    std::string volume, directory;
    std::vector<std::string> head;
  } cases[] = {
      {"peer, not a calculator", true, " Volume in drive  has no label", " Directory of  /a/b/c/d/e/f",
       {kSyntheticDot}},
      {"calculator at its home: five words", true, " Volume in drive  is HP48", " Directory of  { HOME }",
       {kSyntheticDot}},
      {"calculator below home: six words", true, " Volume in drive  is HP48",
       " Directory of  { HOME WORK }", {kSyntheticDot, kSyntheticDotDot}},
      {"local listing that reads like a calculator's", false, " Volume in drive  is HP48",
       " Directory of  { HOME WORK X }", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Read(Listing({kAutoexec}, "\r\n", c.volume, c.directory), c.remote));
    std::vector<std::string> expected = c.head;
    expected.push_back(kAutoexec + " ");
    EXPECT_EQ(Entries(), expected);
  }
}

TEST_F(DirListTest, WhichLinesAreEntriesAndWhichEndTheList) {
  // Forty is the boundary: shorter lines end the list, exactly 40 is passed over, and longer ones
  // are entries unless they contain "(".
  const std::string forty(40, 'x');
  // 44 + 28 = 72 characters, of which the first 50 are kept, up to "  EXTR".
  const std::string long_line = kAutoexec + "  EXTRA COLUMNS BEYOND FIFTY";
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> entries;
  } cases[] = {
      {"a line of exactly 40 is skipped, not an end", {kAutoexec, forty, kReadme},
       {kAutoexec + " ", kReadme + " "}},
      {"a line of 41 is an entry", {forty + "y", kReadme}, {forty + "y ", kReadme + " "}},
      {"a line of 39 ends the list", {kAutoexec, forty.substr(1), kReadme}, {kAutoexec + " "}},
      {"a line with ( ends the list", {kAutoexec, kDos + " (dir)", kReadme}, {kAutoexec + " "}},
      {"a line longer than 50 keeps its first 50, no blank added", {long_line},
       {long_line.substr(0, 50)}},
      {"short-form listing has no entries", {"AUTOEXEC BAT", "DOS         "}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Read(Listing(c.lines)));
    EXPECT_EQ(Entries(), c.entries);
    // The first character is the count, which differs from case to case. The free line must be
    // found even when the list ended early and entry-like lines still stand before the summary.
    EXPECT_EQ(FreeLine.substr(1), " File(s)   1457664 bytes free");
  }
}

TEST_F(DirListTest, ListEndsWhereOnlyBlanksOrCtrlZRemain) {
  // No summary: the last entry is followed by blanks and control characters.
  ASSERT_TRUE(Read("$QUOLAN$.DIR\r\n\r\nV\r\nD\r\n\r\n" + kAutoexec + "\r\n" + kReadme +
                   "\r\n  \t \r\n"));
  // Reaching the end of the file without a summary still counts as a successful read.
  EXPECT_EQ(Entries(), (std::vector<std::string>{kAutoexec + " ", kReadme + " "}));
  // A Ctrl-Z ends the text: block padding after it is no entry.
  ASSERT_TRUE(Read(Listing({kAutoexec}) + std::string(1, '\x1A') + kReadme + "\n" + kReadme + "\n"));
  EXPECT_EQ(Entries(), std::vector<std::string>{kAutoexec + " "});
  EXPECT_EQ(FreeLine, "1 File(s)   1457664 bytes free");
}

TEST_F(DirListTest, FreeLine) {
  struct Case {
    const char* what;
    std::string tail;  // after the entries
    std::string free_line;
  } cases[] = {
      {"summary line", "\n        3 File(s)   1457664 bytes free\n", "3 File(s)   1457664 bytes free"},
      {"cut just after the first free", "\n  12 bytes free, 4 free slots\n", "12 bytes free"},
      {"found lines later", "\nsome words\nmore words\n   99 free\n", "99 free"},
      {"a summary longer than an entry", "\n        3 File(s)   " + std::string(40, '9') + " bytes free\n",
       "3 File(s)   " + std::string(40, '9') + " bytes free"},
      {"no free line at all", "\nnothing here\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last case has no free line and expects an empty string, which fails if the old text
    // survives the read.
    FreeLine = "stale from an earlier listing";
    ASSERT_TRUE(Read("$QUOLAN$.DIR\n\nV\nD\n\n" + kAutoexec + "\n" + c.tail));
    EXPECT_EQ(FreeLine, c.free_line);
  }
}

TEST_F(DirListTest, AtMost255EntriesSyntheticOnesIncluded) {
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) {
    std::string name = "F" + std::to_string(i);
    lines.push_back(Line(name + std::string(12 - name.size(), ' '), "1", "N-----"));
  }
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "remote" : "local");
    ASSERT_TRUE(Read(Listing(lines), remote));
    EXPECT_EQ(DirList.count, 255);
    // The synthetic dot entry takes one of the 255 places in a remote listing, so the last line
    // kept is lines[253] there and lines[254] in a local one.
    EXPECT_EQ(DirList[255], lines[remote ? 253 : 254] + " ");
    EXPECT_TRUE(DirList[256].empty());
    // The reader must pass over the 45 or 46 surplus entry lines to reach the summary.
    EXPECT_EQ(FreeLine, "300 File(s)   1457664 bytes free");
  }
}

TEST_F(DirListTest, ListingThatCannotBeRead) {
  std::filesystem::remove(listing_);
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "remote" : "local");
    // A list of an earlier listing is replaced.
    ASSERT_TRUE(Read(Listing({kAutoexec, kReadme}), remote));
    std::filesystem::remove(listing_);
    std::string failure;
    EXPECT_FALSE(ReadDirList(&failure));
    EXPECT_EQ(failure, "Unable to read the directory listing " + listing_);
    // A remote listing gets its dot entry even when the file cannot be read, so a failed read does
    // not imply an empty list.
    EXPECT_EQ(Entries(), remote ? std::vector<std::string>{kSyntheticDot} : std::vector<std::string>{});
    EXPECT_EQ(VolumeLine, "");
    EXPECT_EQ(DirectoryLine, "");
    EXPECT_EQ(FreeLine, "");
    // Slot 2 held an entry from the successful read just before, so this shows that old slots are
    // cleared.
    EXPECT_TRUE(DirList[2].empty());
  }
  // A directory where the listing should be is no listing either.
  std::filesystem::create_directory(listing_);
  // The failure text is optional; the result alone reports the error.
  EXPECT_FALSE(ReadDirList());
}

TEST_F(DirListTest, ReadsWhatTheServerWritesForARealDirectory) {
  std::filesystem::create_directory(tmp_.path() + "/work");
  // The files below are created by relative name, so the working directory must change first. The
  // listing itself goes to the parent folder and so does not appear among its own entries.
  ASSERT_EQ(chdir((tmp_.path() + "/work").c_str()), 0);
  TempDir::File("AUTOEXEC.BAT", 1234, UtcTime(1995, 3, 7, 14, 5));
  TempDir::File("FILE1", 1, UtcTime(2001, 11, 30, 12, 0));
  TempDir::Dir("DOS", UtcTime(1994, 12, 1, 9, 30));
  TempDir::File("a long name.text", 5, UtcTime(2005, 1, 1, 0, 15));

  for (const std::string eol : {"\r", "\r\n", "\n"}) {
    SCOPED_TRACE(testing::PrintToString(eol));
    app::settings.LineTerminator = eol;
    ASSERT_TRUE(server::WriteDirListing(listing_, "L"));
    app::RemoteListing = false;
    ASSERT_TRUE(ReadDirList());
    std::vector<std::string> names;
    for (int i = 1; i <= DirList.count; ++i) names.push_back(EntryFileName(i));
    // The long name comes back as its 8.3 form: six characters without blanks, "~1", and three of
    // the extension. The order is the writer's; nothing is sorted here.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "AUTOEXEC.BAT", "DOS", "FILE1", "ALONGN~1.TEX"}));
    EXPECT_TRUE(IsDirectoryEntry(1) && IsDirectoryEntry(2) && IsDirectoryEntry(4));
    EXPECT_FALSE(IsDirectoryEntry(3) || IsDirectoryEntry(5) || IsDirectoryEntry(6));
    EXPECT_TRUE(IsDotEntry(1) && IsDotEntry(2));
    EXPECT_FALSE(IsDotEntry(3));
    for (int i = 1; i <= DirList.count; ++i) EXPECT_EQ(DirList[i].size(), 45u) << i;
    EXPECT_EQ(DirectoryLine, " Directory of  " + tmp_.path() + "/work");
    // The count includes the two dot entries and the directory. The free space depends on the
    // disk, so the test checks just the text around it.
    EXPECT_EQ(FreeLine.substr(0, 12), "6 File(s)   ");
    EXPECT_EQ(FreeLine.substr(FreeLine.size() - 10), "bytes free");
  }
}

TEST_F(DirListTest, EntryFileName) {
  SetEntries({kAutoexec + " ", kFile1 + " ", kDos + " ", kSyntheticDot, kSyntheticDotDot,
              Line("A        B  ", "7", "N-----") + " ", Line("BIGFILE     ", "123456789", "N-----") + " ",
              "   ", ""});
  // The name and extension are joined by a dot only when the extension columns hold something.
  // "BIGFILE" has a nine-digit size that touches the name field, and no digit may leak into the
  // name. Blank and empty entries give an empty name, as do the numbers 0 and count + 1.
  const char* expected[] = {"AUTOEXEC.BAT", "FILE1", "DOS", ".", "..", "A.B", "BIGFILE", "", ""};
  for (int i = 1; i <= DirList.count; ++i) EXPECT_EQ(EntryFileName(i), expected[i - 1]) << i;
  EXPECT_EQ(EntryFileName(0), "");
  EXPECT_EQ(EntryFileName(DirList.count + 1), "");
}

TEST_F(DirListTest, TagMarks) {
  SetEntries({kAutoexec + " ", kReadme + " ", "short entry of forty-one characters......"});
  EXPECT_FALSE(AnyEntryTagged());
  SetTagMark(2, true);
  EXPECT_TRUE(HasTagMark(2));
  EXPECT_EQ(DirList[2], kReadme + TagMark);
  EXPECT_TRUE(AnyEntryTagged());
  // A shorter entry is filled with blanks up to the mark's column.
  SetTagMark(3, true);
  EXPECT_EQ(DirList[3].size(), 45u);
  // The entry has 41 characters, so indexes 41 to 43 are filled and the mark lands at index 44.
  EXPECT_EQ(DirList[3].substr(41, 3), "   ");
  SetTagMark(2, false);
  EXPECT_EQ(DirList[2], kReadme + " ");
  // Entry 3 still carries its mark, so clearing one entry must not report the whole list as
  // untagged.
  EXPECT_TRUE(AnyEntryTagged());
  // Only entries in use count.
  DirList.count = 2;
  EXPECT_FALSE(AnyEntryTagged());
  // Brings the marked third entry back into use, so that UntagAll has a mark to remove as well as
  // the flag to lower.
  DirList.count = 3;
  AnyTagged = true;
  UntagAll();
  EXPECT_FALSE(AnyTagged);
  EXPECT_FALSE(AnyEntryTagged());
}

TEST_F(DirListTest, SortOrders) {
  const std::string dollar = Line("$SYS        ", "0", "-----D") + " ";
  const std::string bin = Line("BIN         ", "0", "-----D") + " ";
  const std::string dos = kDos + " ";
  const std::string dot = Line(".           ", "0", "-----D") + " ";
  const std::string dotdot = Line("..          ", "0", "-----D") + " ";
  const std::string a = Line("A        B  ", "7", "N-----") + " ";
  const std::string z = Line("ZED         ", "7", "N-----") + " ";
  std::string high = Line("ZED         ", "7", "N-----") + " ";
  // The comparison must treat bytes as unsigned: as a signed char 0xE9 is -23, which would put
  // this entry before "ZED".
  high[1] = static_cast<char>(0xE9);  // a byte above ASCII sorts after every letter
  std::string tagged = kReadme + TagMark;

  const std::vector<std::string> mixed = {z, dos, tagged, dot, high, bin, a, dotdot, dollar};
  SetEntries(mixed);
  SortDirList(false);
  // Directories come first, then files, each group in byte order: "$" is below ".", which is below
  // the letters. The mark moves with its entry.
  EXPECT_EQ(Entries(), (std::vector<std::string>{dollar, dot, dotdot, bin, dos, a, tagged, z, high}));
  SetEntries(mixed);
  SortDirList(true);
  // Descending order reverses within each group but keeps directories ahead of files, so it is not
  // the ascending list read backwards.
  EXPECT_EQ(Entries(), (std::vector<std::string>{dos, bin, dotdot, dot, dollar, high, z, tagged, a}));

  // No directories, or one entry in a group.
  SetEntries({z, a, dos});
  SortDirList(false);
  EXPECT_EQ(Entries(), (std::vector<std::string>{dos, a, z}));
  SetEntries({});
  SortDirList(true);
  EXPECT_EQ(DirList.count, 0);

  // The range operations leave everything outside first..last alone; a
  // prefix sorts before the longer text.
  SetEntries({"d", "c", "bb", "b", "a"});
  SortEntries(2, 4);
  // Positions count from 1 and both ends are included: "c", "bb", "b" in 2 to 4 become "b", "bb",
  // "c", while "d" and "a" stay.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"d", "b", "bb", "c", "a"}));
  ReverseEntries(1, 4);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"c", "bb", "b", "d", "a"}));
  // A range of one entry changes nothing, and a range reaching outside the list is ignored rather
  // than clipped. Clipping 0..5 to 1..5 would sort the whole list, and clipping 4..401 to 4..5
  // would swap "d" and "a".
  ReverseEntries(3, 3);
  SortEntries(0, 5);
  ReverseEntries(4, 401);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"c", "bb", "b", "d", "a"}));
}

}  // namespace
}  // namespace filemgr
