// The file dialogs on the headless screen, in a temporary directory of their
// own: the file pathname screen and its fall-back to the System Directory
// Listing, the listing's windows and colours, the change-directory dialog
// (typed, picked, refused, and ":" after Esc in the picker), the file mask,
// and the erase dialog with its confirmation and its refusals.
#include "ui/file_dialogs.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/settings.h"
#include "tests/ui/screen_script.h"
#include "tests/ui/toolkit/widget_fixture.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/windows.h"

namespace widget_test {
namespace {

namespace fs = std::filesystem;
namespace tk = ui::toolkit;
using dialog_test::ScreenScript;
using dialog_test::ScreenShows;

const std::string kPressF1 = "Press <F1> for Help";
const std::string kPathnameTitle = " File Pathname Input Screen ";
const std::string kListing = "System Directory Listing";
const std::string kChangeDirTitle = " Change Directory Input Screen ";
const std::string kConfirmTitle = " Are you sure you want to ERASE this? ";
const std::string kInvalid = "Invalid Drive or Path was entered!";

// Each test runs inside a temporary directory of its own, made the current directory, so relative
// names typed into the dialogs and the entries of the listing depend only on the three files and
// the "sub" directory made in SetUp. The shared application state is reset before and after, so no
// file name, mask or colour setting passes from one test to the next.
class FileDialogsTest : public WidgetTest {
 public:
  void SetUp() override {
    WidgetTest::SetUp();
    app::ResetSharedState();
    old_cwd_ = fs::current_path();
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quolan_dialogs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // canonical resolves symbolic links. current_path() reports the resolved path, so without this
    // the comparisons with dir_ would fail wherever /tmp is itself a link.
    dir_ = fs::canonical(tmpl);
    fs::current_path(dir_);
    fs::create_directory(dir_ / "sub");
    Write(dir_ / "NOTES.TXT", "notes");
    Write(dir_ / "DATA.BIN", "data");
    Write(dir_ / "sub" / "INSUB.TXT", "in sub");
  }
  void TearDown() override {
    // The process has to leave the directory before it is deleted, or the next call of
    // current_path() would fail.
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
    app::ResetSharedState();
    WidgetTest::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the text is on disk when Write
  // returns. An existing file is overwritten, which the erase test uses to bring its file back.
  static void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

  // When the input screen titled `title` waits, checks that its field shows
  // `shown`, then feeds `keys`.
  void AtScreen(const std::string& title, const std::string& shown, std::vector<int> keys) {
    // The callback runs later, from inside the dialog, when the arguments of this call are gone.
    // It therefore captures copies.
    script.When(title, [shown, keys] {
      EXPECT_NE(Row(21).find(shown), std::string::npos) << Row(21);
      for (int k : keys) Keys({k});
    });
  }
  // When the text is shown, feeds `keys`.
  void At(const std::string& text, std::vector<int> keys) {
    script.When(text, [keys] {
      for (int k : keys) Keys({k});
    });
  }

  fs::path dir_;
  ScreenScript script{clock_};

 private:
  fs::path old_cwd_;
};

TEST_F(FileDialogsTest, AFileNameTypedIsTakenAsItStands) {
  // UP.BIN does not exist in the directory. The dialog still accepts it and adds no directory in
  // front.
  At(kPressF1, {'U', 'P', '.', 'B', 'I', 'N', tk::kKeyEnter});
  // The flag starts at the opposite of the expected result, so the test fails if the dialog never
  // sets it.
  bool aborted = true;
  ui::AskFileName(aborted);
  EXPECT_FALSE(aborted);
  EXPECT_EQ(app::FileSpec, "UP.BIN");
}

TEST_F(FileDialogsTest, ABlankNameFallsBackToTheListingAndThePickIsShownForConfirming) {
  AtScreen(kPathnameTitle, "", {tk::kKeyEnter});
  // The second AtScreen is registered only once the listing is up. The first and the second input
  // screen share a title, so registering both at the start would not tell them apart.
  script.When(kListing, [this] {
    Keys({'n', tk::kKeyEnter});
    AtScreen(kPathnameTitle, (dir_ / "NOTES.TXT").string(), {tk::kKeyEnter});
  });
  bool aborted = true;
  ui::AskFileName(aborted);
  EXPECT_FALSE(aborted);
  EXPECT_EQ(app::FileSpec, (dir_ / "NOTES.TXT").string());
}

TEST_F(FileDialogsTest, EscInTheListingAsksAgainAndEscThereEndsIt) {
  At(kPressF1, {tk::kKeyEnter});
  script.When(kListing, [this] {
    Keys({tk::kKeyEsc});
    At(kPressF1, {tk::kKeyEsc});
  });
  bool aborted = false;
  ui::AskFileName(aborted);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(app::FileSpec, "");
}

TEST_F(FileDialogsTest, TheListingWindowsColoursAndMask) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "mono");
    app::settings.Colour = colour;
    app::settings.FileMask = "*.TXT";
    app::FileSpec = "KEPT";
    FillScreen('.');
    script.When(kListing, [colour] {
      // The title window over rows 1-3, the picker's box from row 4.
      EXPECT_EQ(Cols(2, 28, 51), kListing);
      EXPECT_EQ(Fore(28, 2), 15);
      EXPECT_EQ(Fore(1, 1), colour ? 11 : 15);
      EXPECT_NE(Cols(3, 1, 1), ".");
      EXPECT_EQ(Cols(4, 3, 3), ".");   // the box is narrower than the screen
      EXPECT_NE(Cols(4, 8, 8), ".");
      // The mask "*.TXT" applies to files only: the directory "sub" stays in the list. From row 5
      // down the box holds the header, "..", "sub" and NOTES.TXT.
      EXPECT_NE(Row(7).find("sub"), std::string::npos);
      EXPECT_NE(Row(8).find("NOTES.TXT"), std::string::npos);
      EXPECT_EQ(Row(9).find("DATA.BIN"), std::string::npos) << "the mask leaves it out";
      // find counts from 0 and screen columns from 1, hence the + 1. The same column then serves
      // to sample the colours of the header, the bar and the directory row.
      const int name_col = static_cast<int>(Row(8).find("NOTES.TXT")) + 1;
      EXPECT_EQ(Fore(name_col, 8), 15);                // a file
      EXPECT_EQ(Back(name_col, 8), colour ? 4 : 0);
      EXPECT_EQ(Fore(name_col, 7), colour ? 14 : 7);   // a directory
      EXPECT_EQ(Fore(name_col, 6), 0);                 // the bar on ".."
      EXPECT_EQ(Back(name_col, 6), colour ? 3 : 7);
      EXPECT_EQ(Fore(name_col, 5), colour ? 12 : 15);  // the header
      Keys({tk::kKeyEsc});
    });
    ui::ShowSystemDirectory();
    // Browsing and leaving with Esc must not touch a file name chosen earlier.
    EXPECT_EQ(app::FileSpec, "KEPT");
    EXPECT_EQ(Row(2), std::string(80, '.')) << "the screen is put back";
    EXPECT_EQ(Row(8), std::string(80, '.'));
  }
}

TEST_F(FileDialogsTest, ChangeDirectory) {
  struct Case {
    const char* what;
    // The table's functions capture nothing, so each one is handed the fixture to register its
    // keys with.
    std::function<void(FileDialogsTest&)> script;
    std::string cwd;  // relative to the test's directory
    bool refused;
  };
  const Case cases[] = {
      {"a typed directory",
       [](FileDialogsTest& t) { t.At(kPressF1, {'s', 'u', 'b', tk::kKeyEnter}); }, "sub", false},
      {"a backslash is read as a separator",
       [](FileDialogsTest& t) {
         // On a POSIX file system a backslash is an ordinary character in a name, so without the
         // conversion this would ask for a directory that does not exist.
         t.At(kPressF1, {'s', 'u', 'b', '\\', tk::kKeyEnter});
       },
       "sub", false},
      {"a missing directory",
       [](FileDialogsTest& t) { t.At(kPressF1, {'n', 'o', 'n', 'e', tk::kKeyEnter}); }, "", true},
      {"Esc changes nothing", [](FileDialogsTest& t) { t.At(kPressF1, {'s', 'u', 'b', tk::kKeyEsc}); }, "",
       false},
      {"Esc in the picker offers the colon alone",
       [](FileDialogsTest& t) {
         t.At(kPressF1, {tk::kKeyEnter});
         t.script.When(kListing, [&t] {
           EXPECT_EQ(Cols(8, 28, 51), kListing);
           Keys({tk::kKeyEsc});
           // This waits for the hint on the bottom edge, which differs from the one the dialog
           // shows at first, so it answers the screen that follows the picker.
           t.script.When(" Enter <F10> to Change Directory or <Esc> to Abort ", [] {
             EXPECT_EQ(Cols(21, 11, 20), "Path : :  ");  // the prompt, then the field at 18
             // Accepting the colon as it stands is refused like a missing directory, and the
             // current directory stays.
             Keys({tk::kKeyEnter});
           });
         });
       },
       "", true},
      {"a file picked in a subdirectory gives its directory",
       [](FileDialogsTest& t) {
         t.At(kPressF1, {tk::kKeyEnter});
         t.script.When(kListing, [&t] {
           // Picking a directory does not end the listing but opens that directory, so the next
           // step waits for INSUB to appear.
           Keys({'s', tk::kKeyEnter});
           t.script.When("INSUB", [&t] {
             Keys({'i', tk::kKeyEnter});
             t.AtScreen(kChangeDirTitle, (t.dir_ / "sub").string(), {tk::kKeyF10});
           });
         });
       },
       "sub", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have moved into "sub", so each case starts again from dir_.
    fs::current_path(dir_);
    c.script(*this);
    bool refused = false;
    script.When(kInvalid, [&refused] {
      refused = true;
      Keys({tk::kKeyEsc});
    });
    ui::AskChangeDirectory();
    EXPECT_EQ(fs::current_path(), c.cwd.empty() ? dir_ : dir_ / c.cwd);
    EXPECT_EQ(refused, c.refused);
    // A case that is not refused leaves its callback for the error box unused. It refers to
    // `refused`, which ends with this iteration, so it must be dropped here.
    clock_.ClearSchedule();
  }
}

TEST_F(FileDialogsTest, FileMaskIsEditedAndEscKeepsIt) {
  At(kPressF1, {'*', '.', 'T', 'X', 'T', tk::kKeyEnter});
  ui::AskFileMask();
  EXPECT_EQ(app::settings.FileMask, "*.TXT");
  At(kPressF1, {'*', '.', 'Z', tk::kKeyEsc});
  ui::AskFileMask();
  EXPECT_EQ(app::settings.FileMask, "*.TXT");
}

TEST_F(FileDialogsTest, EraseAsksForConfirmationAndRefusesWhatItCannotFind) {
  struct Case {
    const char* what;
    // A typed name is matched without regard to case: "notes.txt" erases NOTES.TXT. A directory
    // gets the same message as a missing file.
    std::string name;       // typed in the first screen; "" picks NOTES.TXT
    int confirm_key;        // at the confirmation
    std::string message;    // the message box, "" for none
    bool aborted;
    bool gone;              // NOTES.TXT erased
  };
  const Case cases[] = {
      {"confirmed", "NOTES.TXT", tk::kKeyEnter, "", false, true},
      {"confirmed with F10 in another case", "notes.txt", tk::kKeyF10, "", false, true},
      {"Esc at the confirmation", "NOTES.TXT", tk::kKeyEsc, "", true, false},
      {"picked from the listing", "", tk::kKeyEnter, "", false, true},
      {"a missing file", "NOFILE.TXT", tk::kKeyEnter, "Unable to find ==> NOFILE.TXT", false, false},
      {"a directory", "sub", tk::kKeyEnter, "Unable to find ==> sub", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier cases erase this file, so it is written again for each one.
    Write(dir_ / "NOTES.TXT", "notes");
    app::FileSpec.clear();
    // The confirmation shows the name as typed, but the full pathname when it was picked from the
    // listing.
    const std::string shown = c.name.empty() ? (dir_ / "NOTES.TXT").string() : c.name;
    std::vector<int> typed(c.name.begin(), c.name.end());
    typed.push_back(tk::kKeyEnter);
    At(kPathnameTitle, typed);
    if (c.name.empty()) {
      script.When(kListing, [this, shown] {
        Keys({'n', tk::kKeyEnter});
        AtScreen(" Erase File Input Screen ", shown, {tk::kKeyEnter});
      });
    }
    const int beeps = platform::screen::BeepCount();
    // A beep count cannot be below zero, so the -1 makes the later comparison fail if the
    // confirmation never appears.
    int beeps_at_confirmation = -1;
    script.When(kConfirmTitle, [&, shown] {
      beeps_at_confirmation = platform::screen::BeepCount();
      EXPECT_NE(Row(21).find(shown), std::string::npos);
      EXPECT_TRUE(ScreenShows(" <F10> or <CR> to Erase - <Esc> to Abort "));
      Keys({c.confirm_key});
    });
    std::string message;
    if (!c.message.empty()) {
      // The confirmation's own text has "<Esc> to Abort" but not "Press <Esc>", so this answers
      // the message box alone. The box comes after the confirmation: even a file that cannot be
      // found is confirmed first.
      script.When("Press <Esc>", [&message] {
        message = dialog_test::Inside(17);
        Keys({tk::kKeyEsc});
      });
    }
    // Starting from the opposite value shows that the dialog sets the flag in both outcomes. A
    // file that is not found counts as not aborted.
    bool aborted = !c.aborted;
    ui::AskEraseFile(aborted);
    EXPECT_EQ(aborted, c.aborted);
    EXPECT_GT(beeps_at_confirmation, beeps) << "the warning sounds before the confirmation";
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(fs::exists(dir_ / "NOTES.TXT"), !c.gone);
    clock_.ClearSchedule();
  }
}

TEST_F(FileDialogsTest, EscAtTheFirstEraseScreenAsksNothingMore) {
  At(kPressF1, {'N', tk::kKeyEsc});
  const int beeps = platform::screen::BeepCount();
  bool aborted = false;
  ui::AskEraseFile(aborted);
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(fs::exists(dir_ / "NOTES.TXT"));
  // The confirmation is preceded by a beep, so an unchanged count shows that it was never reached.
  EXPECT_EQ(platform::screen::BeepCount(), beeps);
}

}  // namespace
}  // namespace widget_test
