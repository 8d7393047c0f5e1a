// The path operations: taking paths apart, the PATH search and changing
// directory, on a real temporary directory tree.
#include "ui/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/dos/files.h"

namespace fs = std::filesystem;

namespace {

struct Case {
  const char* in;
  const char* out;
};

// An empty path has to stay empty: a separator added to it would turn "no directory" into the
// root.
TEST(PathsTest, WithBackslashEndsEveryNonEmptyPathInOneSeparator) {
  const Case cases[] = {
      {"", ""},
      {"/", "/"},
      {"/work", "/work/"},
      {"/work/", "/work/"},
      {"\\work\\", "\\work\\"},  // a typed backslash already ends it
      {"tools", "tools/"},
      {"c:", "c:/"},  // a colon is an ordinary character
  };
  for (const Case& c : cases) EXPECT_EQ(ui::WithBackslash(c.in), c.out) << c.in;
}

// Cutting "/QUOLAN.CFG" at its separator would leave "", the answer for a bare name, so the root
// is kept to tell the two apart. Backslashes come back as slashes here, while WithBackslash leaves
// them as typed.
TEST(PathsTest, DirectoryOfCutsAtTheLastSeparatorAndKeepsTheRoot) {
  const Case cases[] = {
      {"/work/QUOLAN.CFG", "/work"},
      {"/work/tools/QUOLAN.CFG", "/work/tools"},
      {"/QUOLAN.CFG", "/"},
      {"QUOLAN.CFG", ""},
      {"", ""},
      {"\\work\\tools\\QUOLAN.CFG", "/work/tools"},
      {"\\QUOLAN.CFG", "/"},
      {"C:QUOLAN.CFG", ""},  // no drive part: the colon belongs to the name
      {"/work/", "/work"},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::DirectoryOf(c.in), c.out) << c.in;
}

TEST(PathsTest, FullPathOfPutsTheCurrentDirectoryInFrontOfRelativeNames) {
  const std::string cwd = platform::dos::GetCurrentDir();
  // At the root the current directory already ends in a separator, and adding another would make
  // the expected text start with "//".
  const std::string prefix = cwd == "/" ? "/" : cwd + "/";
  EXPECT_EQ(ui::FullPathOf("/etc/QUOLAN.CFG"), "/etc/QUOLAN.CFG");
  EXPECT_EQ(ui::FullPathOf("\\etc\\QUOLAN.CFG"), "/etc/QUOLAN.CFG");
  EXPECT_EQ(ui::FullPathOf("QUOLAN.CFG"), prefix + "QUOLAN.CFG");
  EXPECT_EQ(ui::FullPathOf("sub\\QUOLAN.CFG"), prefix + "sub/QUOLAN.CFG");
  EXPECT_EQ(ui::FullPathOf("C:QUOLAN.CFG"), prefix + "C:QUOLAN.CFG");
}

// A temporary tree as the current directory, with PATH under the test's
// control; both are put back afterwards.
class PathsOnDisk : public ::testing::Test {
 protected:
  // The old directory and PATH are saved before the first assertion because TearDown runs even
  // when SetUp fails, and it restores from them.
  void SetUp() override {
    old_cwd_ = fs::current_path();
    if (const char* p = std::getenv("PATH")) old_path_ = p;
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/quolan_paths_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = fs::path(tmpl);
    fs::create_directories(root_ / "cwd");
    fs::create_directories(root_ / "bin1");
    fs::create_directories(root_ / "bin2");
    fs::current_path(root_ / "cwd");
  }
  void TearDown() override {
    // Leave the tree before it is removed, or the process would be left in a deleted directory.
    fs::current_path(old_cwd_);
    // No value means PATH was unset, which is kept distinct from set but empty.
    if (old_path_) {
      setenv("PATH", old_path_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    fs::remove_all(root_);
  }
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  static void Touch(const fs::path& p) { std::ofstream(p) << "x\n"; }
  std::string Dir(const char* sub) const { return (root_ / sub).string(); }

  fs::path root_;
  fs::path old_cwd_;
  std::optional<std::string> old_path_;
};

// Both directories hold the file, so only the unchanged name shows that the current directory won.
TEST_F(PathsOnDisk, FindOnPathPrefersTheNameAsTyped) {
  Touch(root_ / "cwd" / "QUOLAN.CFG");
  Touch(root_ / "bin1" / "QUOLAN.CFG");
  setenv("PATH", Dir("bin1").c_str(), 1);
  std::string name = "QUOLAN.CFG";
  EXPECT_TRUE(ui::FindOnPath(name));
  EXPECT_EQ(name, "QUOLAN.CFG");
}

TEST_F(PathsOnDisk, FindOnPathTakesTheFirstDirectoryThatHoldsTheName) {
  Touch(root_ / "bin2" / "QUOLAN.CFG");
  // Four entries: a directory that does not exist, an empty one, one without the file, and the
  // match. The match already ends in a slash, and the result must not double it.
  const std::string path = Dir("missing") + "::" + Dir("bin1") + ":" + Dir("bin2") + "/";
  setenv("PATH", path.c_str(), 1);
  std::string name = "QUOLAN.CFG";
  EXPECT_TRUE(ui::FindOnPath(name));
  EXPECT_EQ(name, Dir("bin2") + "/QUOLAN.CFG");
}

TEST_F(PathsOnDisk, FindOnPathMatchesNamesWithoutRegardToCase) {
  Touch(root_ / "bin1" / "quolan.cfg");
  setenv("PATH", Dir("bin1").c_str(), 1);
  std::string name = "QUOLAN.CFG";
  EXPECT_TRUE(ui::FindOnPath(name));
  // Only the directory is compared, which leaves open whose spelling of the file name comes back.
  EXPECT_EQ(ui::DirectoryOf(name), Dir("bin1"));
}

TEST_F(PathsOnDisk, FindOnPathLeavesTheNameAloneWhenNothingHoldsIt) {
  setenv("PATH", (Dir("bin1") + ":" + Dir("bin2")).c_str(), 1);
  std::string name = "QUOLAN.CFG";
  EXPECT_FALSE(ui::FindOnPath(name));
  EXPECT_EQ(name, "QUOLAN.CFG");
  unsetenv("PATH");
  EXPECT_FALSE(ui::FindOnPath(name));
  EXPECT_EQ(name, "QUOLAN.CFG");
}

TEST_F(PathsOnDisk, APathOfFiveCharactersIsNotSearched) {
  // "/tmp/" is exactly five characters; "/tmp//" names the same directory.
  const std::string name_only = root_.filename().string();  // our tree, in /tmp
  // The tree's own directory serves as the name sought. It lies directly in /tmp and not in the
  // current directory, so only a search of PATH can find it.
  std::string name = name_only;
  setenv("PATH", "/tmp/", 1);
  EXPECT_FALSE(ui::FindOnPath(name));
  setenv("PATH", "/tmp//", 1);
  EXPECT_TRUE(ui::FindOnPath(name));
  EXPECT_EQ(name, "/tmp//" + name_only);
}

TEST_F(PathsOnDisk, ChangeDirToAppendsTheSeparatorAndChanges) {
  fs::create_directories(root_ / "cwd" / "a" / "b");
  struct DirCase {
    std::string typed;
    std::string text_after;
    bool ok;
    fs::path cwd_after;
  };
  const fs::path start = root_ / "cwd";
  // A failed change still leaves the separator on the text: "nowhere" becomes "nowhere/" while the
  // directory stays at start.
  const DirCase cases[] = {
      {"", "", true, start},
      {"a", "a/", true, start / "a"},
      {"a\\b\\", "a\\b\\", true, start / "a" / "b"},
      {"nowhere", "nowhere/", false, start},
      {"/", "/", true, "/"},
      {"\\", "\\", true, "/"},
      {start.string(), start.string() + "/", true, start},
  };
  for (const DirCase& c : cases) {
    // Relative cases resolve against the current directory, so each begins at start: from inside
    // "a", the next case's "a\b\" would not exist.
    fs::current_path(start);
    std::string path = c.typed;
    EXPECT_EQ(ui::ChangeDirTo(path), c.ok) << c.typed;
    EXPECT_EQ(path, c.text_after) << c.typed;
    // The system reports the directory with symbolic links resolved, so the expected path is
    // resolved too, in case the temporary directory is reached through a link.
    EXPECT_EQ(fs::current_path(), fs::canonical(c.cwd_after)) << c.typed;
  }
}

}  // namespace
