// String and path utilities, the file test and the warning sound.
#include "ui/toolkit/strings.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/ui/toolkit/base_fixture.h"

namespace base_test {
namespace {

using namespace ui::toolkit;

using StringsTest = BaseTest;

// The width is a minimum, so a text already that long comes back whole, and a negative width adds
// nothing.
TEST_F(StringsTest, PaddingFillsToTheWidthAndNeverCuts) {
  EXPECT_EQ(PadRight("ab", 5), "ab   ");
  EXPECT_EQ(PadLeft("ab", 5), "   ab");
  EXPECT_EQ(PadRight("", 3), "   ");
  EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
  EXPECT_EQ(PadLeft("abcdef", 3), "abcdef");
  EXPECT_EQ(PadLeft("ab", -1), "ab");
}

TEST_F(StringsTest, UpperCaseChangesOnlyLetters) {
  EXPECT_EQ(UpperCase("x t game.lib 1\\a"), "X T GAME.LIB 1\\A");
  EXPECT_EQ(UpperCase("\x84\xE1"), "\x84\xE1");  // bytes above 127 stay
}

// Words count from 1 and come back joined by single spaces, whatever the spacing was. A range may
// reach past either end: start 0, take 2 covers words 0 and 1, and only word 1 exists, giving
// "one".
TEST_F(StringsTest, WordsAreSplitBySpacesOnly) {
  struct Case {
    std::string text;
    int count;
    int start, take;
    std::string words;
  } cases[] = {
      {"X T GAME.LIB", 3, 2, 2, "T GAME.LIB"},
      {"  X   T  ", 2, 1, 2, "X T"},
      {"a\tb c", 2, 1, 1, "a\tb"},
      {"", 0, 1, 1, ""},
      {"   ", 0, 1, 3, ""},
      {"one two", 2, 2, 5, "two"},
      {"one two", 2, 3, 1, ""},
      {"one two", 2, 1, 0, ""},
      {"one two three", 3, 0, 2, "one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.text + "]");
    EXPECT_EQ(WordCount(c.text), c.count);
    EXPECT_EQ(ExtractWords(c.start, c.take, c.text), c.words);
  }
}

// Positions are 1-based so that 0 can mean not found: the last backslash in a\b\c is the fourth
// character.
TEST_F(StringsTest, LastPosAndIntToText) {
  EXPECT_EQ(LastPos('\\', "a\\b\\c"), 4);
  EXPECT_EQ(LastPos('x', "abc"), 0);
  EXPECT_EQ(LastPos('a', "a"), 1);
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-42), "-42");
  EXPECT_EQ(IntToText(4294967295LL), "4294967295");
}

// The last slash or backslash ends the directory, and the last dot after it starts the extension.
// That is why the dot in dir.x/README does not count and b.tar stays whole. A separator that is
// the whole directory part is kept, so a root path does not turn into an empty one.
TEST_F(StringsTest, PathParts) {
  struct Case {
    std::string path, dir, name, ext;
  } cases[] = {
      {"a/b/c.txt", "a/b", "c", "txt"},
      {"a\\b\\c.txt", "a\\b", "c", "txt"},
      {"/home/u\\x.y/GAME.LIB", "/home/u\\x.y", "GAME", "LIB"},
      {"c.txt", "", "c", "txt"},
      {"/c.txt", "/", "c", "txt"},
      {"\\c.txt", "\\", "c", "txt"},
      {"a/b.tar.gz", "a", "b.tar", "gz"},
      {"dir.x/README", "dir.x", "README", ""},
      {"name.", "", "name", ""},
      {"C:GAME.LIB", "", "C:GAME", "LIB"},  // a colon is part of the name
      {"a/b/", "a/b", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DrivePart(c.path), "");
    EXPECT_EQ(DirPart(c.path), c.dir);
    EXPECT_EQ(NamePart(c.path), c.name);
    EXPECT_EQ(ExtPart(c.path), c.ext);
  }
}

TEST_F(StringsTest, FileExistsMatchesWildcards) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/quolan-strings-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::filesystem::path dir(tmpl);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first lookup. Its mixed-case name makes both matches below depend on ignoring case.
  std::ofstream(dir / "Game.Lib") << "x";
  EXPECT_TRUE(FileExists((dir / "*.lib").string()));
  EXPECT_TRUE(FileExists((dir / "GAME.LIB").string()));
  EXPECT_FALSE(FileExists((dir / "*.txt").string()));
  // A directory that does not exist counts as no match, not as an error.
  EXPECT_FALSE(FileExists((dir / "missing" / "*.*").string()));
  std::filesystem::remove_all(dir);
}

// The beep counter is compared with its earlier value. The fake clock's 250 ms is the length of
// both tones together, so the call returns only after the sound's full time.
TEST_F(StringsTest, WarningSoundPlaysTwoTonesForTheirLength) {
  int beeps = screen::BeepCount();
  WarningSound();
  EXPECT_EQ(screen::BeepCount() - beeps, 2);
  EXPECT_EQ(clock_.Millis(), 250);
}

}  // namespace
}  // namespace base_test
