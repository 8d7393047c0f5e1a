// The DOS file services on a temporary directory: the directory search's
// wildcards, masks and short names, the case-insensitive and alias lookup,
// read-only files, planted links, error codes, time stamps and free space.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/files.h"

namespace platform::dos {
namespace {

// A fresh directory that is the current one for the test's length.
class TempDir : public ::testing::Test {
 protected:
  // The current directory belongs to the whole process, so it is saved before the change and put
  // back in TearDown. Every relative name in these tests then falls inside the fresh directory.
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    // mkdtemp writes the chosen name over the X's in place, so the template has to be a writable
    // array and not a string literal.
    char tmpl[] = "/tmp/quolan_files_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    // Leave the directory before removing it. Otherwise the process would stand in a deleted
    // directory, and the next SetUp could not read its current path.
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }
  static void Make(const std::string& name, const std::string& content = "") {
    // The temporary stream is flushed and closed at the end of this statement, so the content is
    // on disk when Make returns. A file that already exists is emptied first.
    std::ofstream(name, std::ios::binary) << content;
  }
  static std::string Content(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every real name a search of `pattern` reports.
  static std::set<std::string> Found(const std::string& pattern, uint8_t mask = kAttrAnyFile) {
    // A set drops order and duplicates, and an error code from FindFirst looks the same as no
    // match. Tests that care about the code or the order call FindFirst and FindNext themselves.
    std::set<std::string> names;
    SearchRec rec;
    for (int rc = FindFirst(pattern, mask, rec); rc == kOk; rc = FindNext(rec)) names.insert(rec.name);
    return names;
  }
  static SearchRec Entry(const std::string& pattern) {
    SearchRec rec;
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. After a
    // failure the caller still gets a record, so its own checks may fail as well.
    EXPECT_EQ(FindFirst(pattern, kAttrAnyFile, rec), kOk) << pattern;
    return rec;
  }

  // The short name the search of the whole directory gives `name`.
  static std::string ShortOf(const std::string& name) {
    SearchRec rec;
    // Searching for "*" and comparing the real name exactly keeps the alias and case rules out of
    // this helper. An empty result means that the listing did not hold the name.
    for (int rc = FindFirst("*", kAttrAnyFile, rec); rc == kOk; rc = FindNext(rec)) {
      if (rec.name == name) return rec.short_name;
    }
    return "";
  }

  std::filesystem::path old_cwd_;
  std::string dir_;
};

using Names = std::set<std::string>;

TEST_F(TempDir, WildcardsMatchAsOnALongNameVolume) {
  for (const char* n : {"README", "notes.txt", "NOTES.BAK", "a.b.c", "x", "xy", "game.lib"}) Make(n);
  const Names all = {"README", "notes.txt", "NOTES.BAK", "a.b.c", "x", "xy", "game.lib"};
  struct Case {
    std::string pattern;
    Names found;
  };
  // "*.*" also takes names without a dot, and "README.*" takes README itself. "*." takes just the
  // names with no dot, while each "?" here stands for exactly one character. A star may span dots:
  // in "a*c" it covers ".b." of a.b.c.
  const Case cases[] = {
      {"*.*", all},
      {"*", all},
      {"*.TXT", {"notes.txt"}},
      {"notes.*", {"notes.txt", "NOTES.BAK"}},
      {"README.*", {"README"}},
      {"*.", {"README", "x", "xy"}},
      {"?", {"x"}},
      {"??", {"xy"}},
      {"x?", {"xy"}},
      {"?.b.?", {"a.b.c"}},
      {"*.c", {"a.b.c"}},
      {"a*c", {"a.b.c"}},
      {"GAME.LIB", {"game.lib"}},
      {"g?me.l*", {"game.lib"}},
      {"nothing*", {}},
  };
  for (const Case& c : cases) {
    // Mask 0 keeps "." and ".." out; with the default mask "*" would report them too and `all`
    // would not match.
    Names found = Found(c.pattern, 0);
    EXPECT_EQ(found, c.found) << c.pattern;
  }
  SearchRec rec;
  // Found would give an empty set for all three of these, so the codes are checked directly: no
  // match in a directory that exists differs from a directory that is missing.
  EXPECT_EQ(FindFirst("nothing*", 0, rec), kNoMoreFiles);
  EXPECT_EQ(FindFirst("missing/*.*", 0, rec), kPathNotFound);
  EXPECT_EQ(FindFirst("MISSING\\x", 0, rec), kPathNotFound);
}

TEST_F(TempDir, AttributeMaskLetsSpecialEntriesThroughOnlyByTheirBit) {
  Make("plain");
  Make("locked");
  chmod("locked", 0444);
  Make(".hidden");
  mkdir("sub", 0755);
  mkdir(".git", 0755);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  const Names dots = {".", ".."};
  struct Case {
    uint8_t mask;
    Names found;
  };
  // The mask adds entries to the plain files and does not select by attribute: asking for
  // read-only still gives "plain". An entry with two special attributes needs both bits, so .git
  // appears under hidden plus directory but under neither alone. "." and ".." need the directory
  // bit only, despite their leading dot. The volume bit alone gives nothing, not even plain files.
  const Case cases[] = {
      {0, {"plain", "locked"}},
      {kAttrReadOnly | kAttrArchive, {"plain", "locked"}},
      {kAttrDirectory, {"plain", "locked", "sub", ".", ".."}},
      {kAttrHidden, {"plain", "locked", ".hidden"}},
      {kAttrSystem, {"plain", "locked", "pipe"}},
      {kAttrHidden | kAttrDirectory, {"plain", "locked", ".hidden", "sub", ".git", ".", ".."}},
      {kAttrAnyFile, {"plain", "locked", ".hidden", "sub", ".git", "pipe", ".", ".."}},
      {kAttrVolume, {}},  // there are no volume labels
  };
  // The mask is a uint8_t, which a stream would print as a character; int{} makes the failure
  // message show a number.
  for (const Case& c : cases) EXPECT_EQ(Found("*.*", c.mask), c.found) << int{c.mask};

  EXPECT_EQ(Entry("plain").attr, 0);
  EXPECT_EQ(Entry("locked").attr, kAttrReadOnly);
  EXPECT_EQ(Entry(".hidden").attr, kAttrHidden);
  EXPECT_EQ(Entry("sub").attr, kAttrDirectory);
  EXPECT_EQ(Entry(".git").attr, kAttrDirectory | kAttrHidden);
  EXPECT_EQ(Entry("pipe").attr, kAttrSystem);
  EXPECT_EQ(Entry("sub").size, 0u);
  EXPECT_EQ(GetAttributes("LOCKED"), kAttrReadOnly);
  EXPECT_EQ(GetAttributes("sub"), kAttrDirectory);
  int error = 0;
  // -1 cannot be mistaken for an attribute set, where 0 is a valid answer for a plain file. The
  // reason comes back through the optional pointer.
  EXPECT_EQ(GetAttributes("gone", &error), -1);
  EXPECT_EQ(error, kFileNotFound);
}

TEST_F(TempDir, DotEntriesInASubdirectoryButNotAtTheRoot) {
  mkdir("sub", 0755);
  SearchRec rec;
  ASSERT_EQ(FindFirst("sub\\*.*", kAttrDirectory, rec), kOk);
  EXPECT_EQ(rec.name, ".");
  EXPECT_EQ(rec.attr, kAttrDirectory);
  ASSERT_EQ(FindNext(rec), kOk);
  EXPECT_EQ(rec.name, "..");
  EXPECT_EQ(rec.short_name, "..");
  EXPECT_EQ(FindNext(rec), kNoMoreFiles);

  // This searches the machine's real root, whose content is unknown, so the test asks only that
  // something is found and that the dot entries are absent.
  Names root = Found("/*.*");
  EXPECT_FALSE(root.empty());
  EXPECT_EQ(root.count("."), 0u);
  EXPECT_EQ(root.count(".."), 0u);
}

TEST_F(TempDir, ShortNamesFitOrGetAnAlias) {
  struct Case {
    std::string name, short_name;
  };
  // Characters such as the space and "+" are dropped, the rest is upper-cased, and the base is cut
  // to make room for the number: "My Document.html" gives MYDOCU, then ~1, then HTM. Only the last
  // dot starts the extension, so x.tar.gz becomes XTAR~1.GZ. An extension that is too long forces
  // an alias even when the base fits, as in 12345678.1234.
  const Case cases[] = {
      {"README.TXT", "README.TXT"},
      {"game.lib", "GAME.LIB"},  // fits: its own name, upper-cased
      {"readme.txt", "README~1.TXT"},  // would clash with README.TXT
      {"My Document.html", "MYDOCU~1.HTM"},
      {".bashrc", "BASHRC~1"},
      {"a+b.txt", "AB~1.TXT"},
      {"x.tar.gz", "XTAR~1.GZ"},
      {"12345678.1234", "123456~1.123"},
      {"LONGNAME~1.TXT", "LONGNA~1.TXT"},
  };
  // All files must exist before the first check, because an alias depends on the neighbours:
  // readme.txt gets README~1.TXT only because README.TXT is beside it.
  for (const Case& c : cases) Make(c.name);
  for (const Case& c : cases) {
    EXPECT_EQ(ShortOf(c.name), c.short_name) << c.name;
    EXPECT_EQ(ShortName(dir_, c.name), c.short_name) << c.name;
  }
  // A name not yet on disk gets the alias it would have.
  EXPECT_EQ(ShortName(".", "My Documents.html"), "MYDOCU~2.HTM");
}

TEST_F(TempDir, AliasesAreUniqueStableAndAcceptedBack) {
  std::vector<std::string> names;
  // Twelve names share their first six letters, which pushes the numbers past 9. The base must
  // stay within eight characters, so a two-digit number costs one more letter: LONGNA~1 but
  // LONGN~10. Each file holds its own name, so a later read shows which file an alias opened.
  for (int i = 0; i <= 11; ++i) {
    names.push_back("LONGNAME" + std::to_string(i) + ".TXT");
    Make(names.back(), names.back());
  }
  std::set<std::string> aliases;
  for (const std::string& n : names) {
    std::string alias = Entry(n).short_name;
    // 12 is eight characters, a dot and three more. The next check also fails for an alias without
    // a dot, since find then returns a huge value.
    EXPECT_LE(alias.size(), 12u) << alias;
    EXPECT_LE(alias.find('.'), 8u) << alias;
    EXPECT_EQ(Entry(n).short_name, alias);  // the same on every search
    EXPECT_TRUE(aliases.insert(alias).second) << "duplicate " << alias;
  }
  EXPECT_EQ(aliases.count("LONGNA~1.TXT"), 1u);
  EXPECT_EQ(aliases.count("LONGN~10.TXT"), 1u);

  for (const std::string& n : names) {
    const std::string alias = Entry(n).short_name;
    EXPECT_EQ(ResolvePath(alias), n);
    EXPECT_EQ(ResolvePath(".\\" + alias), "./" + n);
    EXPECT_EQ(Entry(alias).name, n);  // a search of the alias finds the file
    File f;
    ASSERT_EQ(f.Open(alias, OpenMode::kRead), kOk) << alias;
    char buf[32];
    std::size_t got = 0;
    ASSERT_EQ(f.Read(buf, sizeof buf, got), kOk);
    EXPECT_EQ(std::string(buf, got), n);
  }
  // The alias is fetched while the file is still there; erasing by it must remove the file with
  // the long name.
  const std::string last = Entry(names.back()).short_name;
  EXPECT_EQ(Erase(last), kOk);
  EXPECT_FALSE(std::filesystem::exists(names.back()));
}

// A file being received, or one a crash left, is not there for the
// search: no pattern, listing or lookup finds it, and it takes no alias
// from the files beside it.
TEST_F(TempDir, ThisProgramsTemporariesAreNeverFound) {
  Make("LONGFILENAME.TXT");
  // Taken before the temporaries exist, so that the last check can show that they did not change
  // it.
  const std::string alias = ShortOf("LONGFILENAME.TXT");
  Make(".QLN3c44b3.$$$", "partial");
  Make(".QLN3C44B4.$$$", "not ours: upper-case digits");
  EXPECT_EQ(Found("*", kAttrAnyFile), (Names{".", "..", ".QLN3C44B4.$$$", "LONGFILENAME.TXT"}));
  EXPECT_EQ(Found("*.$$$"), Names{".QLN3C44B4.$$$"});
  EXPECT_FALSE(FileExists(".QLN3c44b3.$$$"));
  EXPECT_FALSE(FileExists(".qln3c44b3.$$$"));
  // The typed spelling comes back unchanged because nothing matched. A match would have returned
  // the real name, with QLN in capitals.
  EXPECT_EQ(ResolvePath(".qln3c44b3.$$$"), ".qln3c44b3.$$$") << "looked up without regard to case";
  EXPECT_EQ(ShortOf("LONGFILENAME.TXT"), alias);
}

TEST_F(TempDir, NamesAreFoundWithoutRegardToCaseAndExactWins) {
  mkdir("Sub", 0755);
  Make("Sub/game.lib", "lib");
  Make("Data.txt", "upper");
  Make("data.txt", "lower");
  struct Case {
    std::string typed, real;
  };
  // Each part of a path is matched on its own: parts that exist take their real case, and the rest
  // stay as typed with backslashes turned into slashes. For DATA.TXT both files match without
  // regard to case, and Data.txt wins because "D" sorts before "d". A trailing separator is kept.
  const Case cases[] = {
      {"SUB\\GAME.LIB", "Sub/game.lib"},
      {"sub/Game.Lib", "Sub/game.lib"},
      {"data.txt", "data.txt"},      // exact
      {"Data.txt", "Data.txt"},      // exact
      {"DATA.TXT", "Data.txt"},      // first in name order
      {"SUB\\NEW.TXT", "Sub/NEW.TXT"},  // a new file keeps its name
      {"NONE\\X.TXT", "NONE/X.TXT"},
      {dir_ + "\\sub\\", dir_ + "/Sub/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePath(c.typed), c.real) << c.typed;

  File f;
  ASSERT_EQ(f.Open("sub\\GAME.LIB", OpenMode::kRead), kOk);
  EXPECT_EQ(f.Size(), 3);
  EXPECT_TRUE(FileExists("SUB\\GAME.LIB"));
  EXPECT_TRUE(FileExists("sub/*.LIB"));
  EXPECT_FALSE(FileExists("sub/*.exe"));
  EXPECT_EQ(ChangeDir("SUB"), kOk);
  EXPECT_EQ(GetCurrentDir(), dir_ + "/Sub");
  EXPECT_EQ(ChangeDir("nowhere"), kPathNotFound);
  // Going up from here reaches the test directory only if the failed change above left the current
  // directory alone.
  EXPECT_EQ(ChangeDir(".."), kOk);
  EXPECT_EQ(GetCurrentDir(), dir_);
}

TEST_F(TempDir, ReadOnlyFileRefusesWriting) {
  Make("ro.txt", "keep");
  ASSERT_EQ(chmod("ro.txt", 0444), 0);
  File f;
  EXPECT_EQ(f.Open("RO.TXT", OpenMode::kWrite), kAccessDenied);
  EXPECT_EQ(f.Open("ro.txt", OpenMode::kReadWrite), kAccessDenied);
  EXPECT_EQ(f.Create("ro.txt"), kAccessDenied);
  // POSIX lets a file be unlinked or renamed by the permissions of its directory, so mode 0444
  // alone would not stop these two calls. The refusal has to come from the file services.
  EXPECT_EQ(Erase("ro.txt"), kAccessDenied);
  EXPECT_EQ(Rename("ro.txt", "other.txt"), kAccessDenied);
  EXPECT_EQ(Content("ro.txt"), "keep");
  EXPECT_EQ(f.Open("ro.txt", OpenMode::kRead), kOk);
}

TEST_F(TempDir, CreateWithoutFollowingRefusesAPlantedLink) {
  Make("target", "precious");
  // One link leads to an existing file, which a create that followed it would empty, and the other
  // to a missing name, which it would bring into being. The second is also typed in another case
  // below, so the refusal must hold after the lookup has found the real name.
  ASSERT_EQ(symlink("target", "DIR.LST"), 0);
  ASSERT_EQ(symlink("nowhere", "QLN.$$$"), 0);
  File f;
  EXPECT_EQ(f.Create("DIR.LST", true), kAccessDenied);
  EXPECT_EQ(f.Create("qln.$$$", true), kAccessDenied);
  EXPECT_EQ(Content("target"), "precious");
  EXPECT_FALSE(std::filesystem::exists("nowhere"));
  EXPECT_EQ(f.Create("FREE.SPC", true), kOk);  // no link: created as usual
}

TEST_F(TempDir, FileRoundTripAndErrors) {
  File f;
  ASSERT_EQ(f.Create("new.bin"), kOk);
  EXPECT_EQ(f.Write("hello world"), kOk);
  EXPECT_EQ(f.Size(), 11);
  EXPECT_EQ(f.Seek(6), kOk);
  char buf[16];
  std::size_t got = 0;
  EXPECT_EQ(f.Read(buf, sizeof buf, got), kOk);
  EXPECT_EQ(std::string(buf, got), "world");
  // The end of the file is not an error: the read succeeds and gives zero bytes.
  EXPECT_EQ(f.Read(buf, sizeof buf, got), kOk);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(f.Close(), kOk);
  EXPECT_EQ(f.Write("x"), kFileNotOpen);
  EXPECT_EQ(f.Read(buf, 1, got), kFileNotOpen);
  EXPECT_EQ(f.Size(), -1);
  ASSERT_EQ(f.Create("NEW.BIN"), kOk);  // emptied, found by its other case
  EXPECT_EQ(f.Size(), 0);
  f.Close();

  mkdir("dir", 0755);
  struct Case {
    const char* what;
    int got, want;
  };
  // The system reports a missing file and a missing directory with the same errno, so the two
  // codes here need a check of the directory. new.bin exists at this point, so "*.bin" giving
  // kFileNotFound shows that Erase does not expand wildcards.
  const Case cases[] = {
      {"open missing", File().Open("gone.txt", OpenMode::kRead), kFileNotFound},
      {"open in missing dir", File().Open("nodir/gone.txt", OpenMode::kRead), kPathNotFound},
      {"open a directory for writing", File().Open("dir", OpenMode::kReadWrite), kAccessDenied},
      {"create in missing dir", File().Create("nodir/x"), kPathNotFound},
      {"erase missing", Erase("gone.txt"), kFileNotFound},
      {"erase in missing dir", Erase("nodir\\gone.txt"), kPathNotFound},
      {"erase a wildcard", Erase("*.bin"), kFileNotFound},
      {"erase a directory", Erase("dir"), kAccessDenied},
      {"rename missing", Rename("gone.txt", "x"), kFileNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(TempDir, NamedPipeDoesNotHoldTheOpenUp) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // If the alarm fires, the child dies of SIGALRM, WIFEXITED is false and the parent's check
    // fails.
    alarm(10);  // a hung open ends the child instead of the test
    File f;
    // Starts at 1 so that a 0 afterwards proves that Read set it.
    std::size_t got = 1;
    char c;
    // The open for writing must come first: once `f` has the pipe open for reading there is a
    // reader, and kDriveNotReady would no longer be due. With no writer, the read gives end of
    // file at once.
    bool ok = File().Open("pipe", OpenMode::kWrite) == kDriveNotReady &&  // no reader
              f.Open("pipe", OpenMode::kRead) == kOk && f.Read(&c, 1, got) == kOk && got == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(TempDir, RenameNeverReplaces) {
  Make("a.txt", "a");
  Make("b.txt", "b");
  // The rename of POSIX silently replaces an existing target, so this refusal needs a check
  // beforehand. The check ignores case, as B.TXT shows.
  EXPECT_EQ(Rename("a.txt", "b.txt"), kAccessDenied);
  EXPECT_EQ(Rename("a.txt", "B.TXT"), kAccessDenied);
  EXPECT_EQ(Content("b.txt"), "b");
  EXPECT_EQ(Rename("A.TXT", "c.txt"), kOk);
  EXPECT_EQ(Content("c.txt"), "a");
  // Here the lookup of the new name finds the source file itself, which must not count as a clash.
  EXPECT_EQ(Rename("c.txt", "C.TXT"), kOk);  // a change of case only
  EXPECT_EQ(Content("C.TXT"), "a");
  EXPECT_FALSE(std::filesystem::exists("c.txt"));
}

TEST(DosErrors, ErrnoTable) {
  struct Case {
    int err, code;
  };
  const Case cases[] = {
      {0, kOk},           {ENOENT, kFileNotFound},  {ENOTDIR, kPathNotFound},
      {EMFILE, kTooManyOpenFiles}, {ENFILE, kTooManyOpenFiles}, {EACCES, kAccessDenied},
      {EPERM, kAccessDenied}, {EISDIR, kAccessDenied}, {EEXIST, kAccessDenied},
      {EBADF, kInvalidHandle}, {ENOMEM, kOutOfMemory}, {ENOSPC, kDiskFull},
      {EDQUOT, kDiskFull},  {EROFS, kWriteProtected}, {ENXIO, kDriveNotReady},
      {ENOMEDIUM, kDriveNotReady}, {EIO, kGeneralFailure}, {EPROTO, kGeneralFailure},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err), c.code) << c.err;
}

TEST(DosTime, PacksLocalTimeAndShowsOldYearsAs1980) {
  // The test program runs in UTC.
  struct Case {
    int64_t unix_seconds;
    int year, month, day, hour, minute, second;
  };
  // The years before 1980 are raised to 1980 while the other fields stay, so 1979-07-05 05:20
  // becomes 1980-07-05 05:20. The seconds are all even because the packed form keeps only half of
  // them.
  const Case cases[] = {
      {794585130, 1995, 3, 7, 14, 5, 30},   // 1995-03-07 14:05:30
      {1104537600, 2005, 1, 1, 0, 0, 0},    // 2005-01-01 00:00:00
      {300000000, 1980, 7, 5, 5, 20, 0},    // 1979-07-05 05:20:00
      {0, 1980, 1, 1, 0, 0, 0},             // 1970-01-01
  };
  for (const Case& c : cases) {
    uint32_t packed = PackDosTime(c.unix_seconds);
    // From the top, the fields are the year since 1980, then month, day, hour, minute and half the
    // seconds. The first case stores year 15, month 3, day 7, hour 14, minute 5 and 15 for 30
    // seconds.
    EXPECT_EQ((packed >> 25) + 1980, static_cast<uint32_t>(c.year)) << c.unix_seconds;
    EXPECT_EQ(packed >> 21 & 15, static_cast<uint32_t>(c.month)) << c.unix_seconds;
    EXPECT_EQ(packed >> 16 & 31, static_cast<uint32_t>(c.day)) << c.unix_seconds;
    EXPECT_EQ(packed >> 11 & 31, static_cast<uint32_t>(c.hour)) << c.unix_seconds;
    EXPECT_EQ(packed >> 5 & 63, static_cast<uint32_t>(c.minute)) << c.unix_seconds;
    EXPECT_EQ((packed & 31) * 2, static_cast<uint32_t>(c.second)) << c.unix_seconds;
  }
}

TEST_F(TempDir, TimeStampAndSizeOfAnEntry) {
  Make("f.dat", std::string(1234, 'z'));
  // The pair is the access time and the modification time. It is set after the write, which would
  // otherwise stamp the file with the present time.
  struct timespec times[2] = {{794585130, 0}, {794585130, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "f.dat", times, 0), 0);
  SearchRec rec = Entry("F.DAT");
  EXPECT_EQ(rec.size, 1234u);
  EXPECT_EQ(rec.time, PackDosTime(794585130));
}

TEST_F(TempDir, FreeSpaceAndEnvironment) {
  EXPECT_GT(DiskFree(0), 0);
  EXPECT_EQ(DiskFree(3), DiskFree(0));  // every drive is this file system
  setenv("QUOLAN_TEST_VAR", "/a:/b", 1);
  EXPECT_EQ(GetEnv("QUOLAN_TEST_VAR"), "/a:/b");
  unsetenv("QUOLAN_TEST_VAR");
  // A variable that is not set reads as an empty string, so a caller cannot tell it from one that
  // is set but empty.
  EXPECT_EQ(GetEnv("QUOLAN_TEST_VAR"), "");
}

}  // namespace
}  // namespace platform::dos
