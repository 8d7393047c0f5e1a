// Received files under a temporary name: nothing under the real name until
// Commit, the target untouched by Discard, what may not be replaced, exact
// names, the permissions kept, and the exit hook and SIGXFSZ of start-up;
// the temporaries' pattern and the removal of leftovers; whole files
// written under a fixed name.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/dos/temporary_file.h"
#include "tests/server/temp_dir.h"

namespace platform::dos {
namespace {

namespace fs = std::filesystem;

// Exercises TemporaryFile on real files in a scratch directory, so the relative names given to
// Create, Names and Content all resolve there. A typical test plants files with Make, goes through
// Create and Write to Commit or Discard, then compares both the contents and the whole directory
// listing, where a leftover temporary would show as an extra name. The last test writes in a
// forked child, because it lowers a process limit and ends the program.
class TemporaryFileTest : public ::testing::Test {
 protected:
  static void Make(const std::string& name, const std::string& content) {
    // The unnamed stream dies at the end of the statement, so the content is flushed and the file
    // closed before Make returns.
    std::ofstream(name, std::ios::binary) << content;
  }
  static std::string Content(const std::string& name) { return server_test::ReadWhole(name); }
  // The names in `dir`, sorted.
  static std::vector<std::string> Names(const std::string& dir = ".") {
    std::vector<std::string> names;
    // directory_iterator leaves out "." and ".." but promises no order, hence the sort before
    // whole lists are compared.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static mode_t Mode(const std::string& name) {
    struct stat st {};
    // The mask keeps the set-id bits, so one that survived a Commit would show. A failed stat
    // gives 0, which matches no mode expected here.
    return stat(name.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  server_test::TempDir dir_;  // fresh, and the current directory
};

TEST_F(TemporaryFileTest, NothingUnderTheNameUntilCommit) {
  Make("old.txt", "old contents");
  TemporaryFile f;
  ASSERT_EQ(f.Create("old.txt"), kOk);
  EXPECT_TRUE(f.replaces_file());
  EXPECT_EQ(f.Write("new", 3), kOk);
  const std::vector<std::string> during = Names();
  // An assert, since the next lines index the list; '.' sorts before 'o', which puts the temporary
  // first.
  ASSERT_EQ(during.size(), 2u);  // the temporary beside the file, hidden
  EXPECT_EQ(during[0].substr(0, 4), ".QLN");
  EXPECT_EQ(during[0].substr(during[0].size() - 4), ".$$$");
  EXPECT_EQ(Content("old.txt"), "old contents");
  EXPECT_EQ(f.Commit(), kOk);
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(Content("old.txt"), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"old.txt"});

  TemporaryFile g;
  ASSERT_EQ(g.Create("fresh"), kOk);
  EXPECT_FALSE(g.replaces_file());
  EXPECT_EQ(g.Commit(), kOk);  // an empty file
  EXPECT_EQ(Content("fresh"), "");
}

TEST_F(TemporaryFileTest, DiscardAndTheDestructorLeaveTheTargetAsItWas) {
  Make("kept", "precious");
  {
    // Goes out of scope with seven bytes written and neither Commit nor Discard called, which
    // leaves the clean-up to the destructor.
    TemporaryFile f;
    ASSERT_EQ(f.Create("kept"), kOk);
    EXPECT_EQ(f.Write("partial", 7), kOk);
  }
  TemporaryFile g;
  ASSERT_EQ(g.Create("kept"), kOk);
  g.Discard();
  g.Discard();  // twice is harmless
  EXPECT_EQ(g.Commit(), kFileNotOpen);
  EXPECT_EQ(Content("kept"), "precious");
  EXPECT_EQ(Names(), std::vector<std::string>{"kept"});
}

TEST_F(TemporaryFileTest, OnlyARegularWritableFileIsReplaced) {
  Make("target", "outside");
  ASSERT_EQ(symlink("target", "link"), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  ASSERT_EQ(mkdir("dir", 0755), 0);
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  Make("locked", "read-only");
  // POSIX lets a rename replace a read-only file in a writable directory, so this refusal has to
  // come from Create itself.
  ASSERT_EQ(chmod("locked", 0444), 0);
  struct Case {
    const char* name;
    int want;
  } cases[] = {
      {"link", kAccessDenied},  {"dangling", kAccessDenied}, {"dir", kAccessDenied},
      {"fifo", kAccessDenied},  {"locked", kAccessDenied},   {"nodir/x", kPathNotFound},
      {"dir/..", kPathNotFound}, {"", kPathNotFound},
  };
  // Each refusal comes at Create, before a byte is written, and must leave no temporary: the
  // listing below holds only what the test made.
  for (const Case& c : cases) {
    TemporaryFile f;
    EXPECT_EQ(f.Create(c.name), c.want) << c.name;
    EXPECT_FALSE(f.is_open()) << c.name;
  }
  EXPECT_EQ(Content("target"), "outside");
  EXPECT_FALSE(fs::exists("nowhere"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"dangling", "dir", "fifo", "link", "locked", "target"}));
}

TEST_F(TemporaryFileTest, TheNameIsExactAndTheDirectoryIsLookedUp) {
  ASSERT_EQ(mkdir("Sub", 0755), 0);
  Make("Sub/README", "upper");
  Make("Sub/LONGFILENAME.TXT", "long");
  // The directory part is matched without regard to case and with either slash, but the last part
  // is taken literally: "readme" does not find README, and LONGFI~1.TXT is not resolved to the
  // long name it could abbreviate.
  for (const char* name : {"sub\\readme", "SUB/LONGFI~1.TXT"}) {
    TemporaryFile f;
    ASSERT_EQ(f.Create(name), kOk) << name;
    EXPECT_FALSE(f.replaces_file()) << name;
    EXPECT_EQ(f.Write("new", 3), kOk);
    EXPECT_EQ(f.Commit(), kOk);
  }
  EXPECT_EQ(Names("Sub"), (std::vector<std::string>{"LONGFILENAME.TXT", "LONGFI~1.TXT", "README", "readme"}));
  EXPECT_EQ(Content("Sub/README"), "upper");
  EXPECT_EQ(Content("Sub/LONGFILENAME.TXT"), "long");
}

TEST_F(TemporaryFileTest, TheReplacedFilesPermissionsStayWithoutSetIdBits) {
  Make("private", "secret");
  ASSERT_EQ(chmod("private", 0600), 0);
  Make("tool", "#!/bin/sh");
  ASSERT_EQ(chmod("tool", 04755), 0);
  for (const char* name : {"private", "tool"}) {
    TemporaryFile f;
    ASSERT_EQ(f.Create(name), kOk);
    // Nothing was written, so both files end up empty; only their modes matter here.
    EXPECT_EQ(f.Commit(), kOk);
  }
  EXPECT_EQ(Mode("private"), 0600u);
  EXPECT_EQ(Mode("tool"), 0755u);
}

TEST_F(TemporaryFileTest, CommitRefusesWhatAppearedUnderTheNameMeanwhile) {
  Make("elsewhere", "outside");
  TemporaryFile f;
  ASSERT_EQ(f.Create("late"), kOk);
  // Create saw a free name, so Commit has to look again. Following the link would overwrite
  // "elsewhere", and replacing it would make read_symlink below fail.
  ASSERT_EQ(symlink("elsewhere", "late"), 0);
  EXPECT_EQ(f.Commit(), kAccessDenied);
  EXPECT_EQ(Content("elsewhere"), "outside");
  EXPECT_EQ(fs::read_symlink("late"), "elsewhere");
  EXPECT_EQ(Names(), (std::vector<std::string>{"elsewhere", "late"}));
}

TEST(TemporaryName, OnlyThisProgramsOwnPattern) {
  const std::pair<const char*, bool> cases[] = {
      {".QLN3c44b3.$$$", true},  {".QLN000000.$$$", true}, {".QLN3C44B3.$$$", false},
      {".QLN3c44b.$$$", false},  {"QLN3c44b3.$$$", false}, {".QLN3c44b3.$$", false},
      {".QLN3c44bg.$$$", false}, {"QLN.$$$", false},       {".QLN3c44b3.$$$x", false},
  };
  for (const auto& [name, temporary] : cases) EXPECT_EQ(IsTemporaryName(name), temporary) << name;
}

// A crash leaves temporaries: those older than the program's start and
// held by no running receive go at start; everything else stays.
TEST_F(TemporaryFileTest, LeftoversOfACrashAreRemovedAndNothingElse) {
  Make(".QLN0000a1.$$$", "left by a crash");
  Make(".QLN0000a2.$$$", "newer than the start");
  Make(".QLN0000a3.$$$", "held by a running receive");
  Make("ordinary.$$$", "not ours");
  Make(".QLN0000a4.$$$x", "not ours either");
  ASSERT_EQ(mkdir(".QLN0000a5.$$$", 0755), 0);
  ASSERT_EQ(symlink("ordinary.$$$", ".QLN0000a6.$$$"), 0);
  const int held = open(".QLN0000a3.$$$", O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  timespec start{};
  clock_gettime(CLOCK_REALTIME, &start);
  const timespec before[2] = {{start.tv_sec - 60, 0}, {start.tv_sec - 60, 0}};
  for (const char* old : {".QLN0000a1.$$$", ".QLN0000a3.$$$", ".QLN0000a5.$$$", "ordinary.$$$"}) {
    ASSERT_EQ(utimensat(AT_FDCWD, old, before, 0), 0);
  }
  ASSERT_EQ(utimensat(AT_FDCWD, ".QLN0000a6.$$$", before, AT_SYMLINK_NOFOLLOW), 0);
  const timespec after[2] = {{start.tv_sec + 1, 0}, {start.tv_sec + 1, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, ".QLN0000a2.$$$", after, 0), 0);

  EXPECT_EQ(RemoveLeftoverTemporaries(".", start), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{".QLN0000a2.$$$", ".QLN0000a3.$$$", ".QLN0000a4.$$$x",
                                               ".QLN0000a5.$$$", ".QLN0000a6.$$$", "ordinary.$$$"}));
  close(held);
}

// A temporary being written is locked until it is in place, so that a
// second instance starting meanwhile leaves it alone.
TEST_F(TemporaryFileTest, ATemporaryIsHeldUntilItIsInPlace) {
  TemporaryFile f;
  ASSERT_EQ(f.Create("coming"), kOk);
  ASSERT_EQ(f.Write("data", 4), kOk);
  const std::string temp = Names().front();
  timespec later{};
  clock_gettime(CLOCK_REALTIME, &later);
  later.tv_sec += 60;  // as if this program had started long after it
  EXPECT_EQ(RemoveLeftoverTemporaries(".", later), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{temp});
  EXPECT_EQ(f.Commit(), kOk);
  EXPECT_EQ(Content("coming"), "data");
}

// A fixed-name file replaces what stands under its name without writing
// through it: a hard link keeps its other name's data; a symbolic link, a
// directory or a read-only file refuse it, unchanged.
TEST_F(TemporaryFileTest, AWholeFileIsNeverWrittenThroughALink) {
  Make("victim", "outside data");
  ASSERT_EQ(link("victim", "DIR.LST"), 0);
  EXPECT_TRUE(WriteWholeFile("DIR.LST", "listing"));
  EXPECT_EQ(Content("victim"), "outside data");
  EXPECT_EQ(Content("DIR.LST"), "listing");
  EXPECT_EQ(fs::hard_link_count("victim"), 1u);

  ASSERT_EQ(symlink("victim", "FREE.SPC"), 0);
  EXPECT_FALSE(WriteWholeFile("FREE.SPC", "report"));
  ASSERT_EQ(mkdir("QLN.$$$", 0755), 0);
  EXPECT_FALSE(WriteWholeFile("QLN.$$$", "object"));
  EXPECT_EQ(Content("victim"), "outside data");
  EXPECT_EQ(Names(), (std::vector<std::string>{"DIR.LST", "FREE.SPC", "QLN.$$$", "victim"}));
}

TEST(WriteFailures, TheReasonsATransferReports) {
  EXPECT_EQ(WriteFailureReason(ENOSPC), "Disk full");
  EXPECT_EQ(WriteFailureReason(EDQUOT), "Disk quota exceeded");
  EXPECT_EQ(WriteFailureReason(EFBIG), "File too large");
  EXPECT_EQ(WriteFailureReason(EIO), "Disk write error");
  EXPECT_EQ(WriteFailureReason(EBADF), "");
}

// In a child: after start-up, a write past the file-size limit fails with
// EFBIG (SIGXFSZ no longer ends the process), and the end of the program
// removes the temporary that was being written.
TEST_F(TemporaryFileTest, StartUpIgnoresSigxfszAndTheEndRemovesTheTemporary) {
  Make("kept", "old");
  const pid_t pid = fork();
  if (pid == 0) {
    // Clears the inherited exit procedure before start-up adds its own; in the other order the
    // hook under test would be lost.
    SetExitProc(nullptr);
    StartFileServices();
    rlimit small{1000, RLIM_INFINITY};
    // Fetches the hard limit so that only the soft one is lowered, to 1000 bytes; the 4000 written
    // below cannot fit.
    getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    TemporaryFile f;
    // The child reports by exit code, as a failed expectation there would not reach the parent: 10
    // for Create, 11 for Write, 7 for success. _exit skips the exit chain.
    if (f.Create("kept") != kOk) _exit(10);
    const std::string data(4000, 'x');
    if (f.Write(data.data(), data.size()) == kOk || f.error_number() != EFBIG) _exit(11);
    Halt(7);  // the exit chain runs; the destructor does not
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Fails if a signal such as SIGXFSZ killed the child instead of the write returning an error.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(Content("kept"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace platform::dos
