// The file browser on the headless screen with the peer's server scripted
// on the FakePc: the panels and the list's layout and colours, the pick with
// Enter and the right button, tagging, and every tag action against the
// peer (get, text-form get, erase, change directory) and on the PC (put,
// text-form put, erase, change directory), with the refusals, the
// handshake and its pauses, the names from a peer's listing that must not
// reach a local path, and the real names that local files go under.
#include "filemgr/browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings.h"
#include "filemgr/dir_list.h"
#include "filemgr/hp48_convert.h"
#include "platform/dos/files.h"
#include "platform/screen/screen.h"
#include "tests/filemgr/browser/fixture.h"
#include "ui/toolkit/keys.h"

namespace browser_test {
namespace {

using filemgr::DirList;

// Steps wait for these titles as substrings of a single screen row, so the blanks at both ends are
// part of the match. A change to the wording in the dialog leaves such a step waiting until the
// five-minute limit, and TearDown then names it.
const std::string kGetTitle = " Are you sure you want to GET this? ";
const std::string kPutTitle = " Are you sure you want to PUT this? ";
const std::string kEraseTitle = " Are you sure you want to ERASE this? ";
const char kTag = static_cast<char>(251);

// A long-form line with a name field written as it stands (12 characters).
std::string RawLine(const std::string& name_field, bool directory = false) {
  // Unlike FileLine, this does not pass through server::EntryLine, so a test can put a name into a
  // listing exactly as a hostile or odd peer would. The field must already be padded: "/tmp/EVIL"
  // has 9 characters and takes 3 blanks. The line is then 12 + 26 + 6 = 44 characters, which
  // leaves column 45 for the tag mark.
  return name_field + "      100 03-07-95  2:05p " + (directory ? "-----D" : "-A----");
}

// An HP48 binary string object of `chars`.
std::string Hp48String(const std::string& chars) { return filemgr::BuildHp48String(chars); }

// Each test sets up a listing, queues its steps and only then calls BrowseRemote or BrowseLocal.
// That call returns when a step feeds a key that ends the browser, so a script without a final
// Esc, or a pick by Enter or the right button, would leave it running.
class BrowserTest : public BrowserFixture {
 protected:
  // The peer's listing in DIR.LST and its files: "." then SUB (a directory),
  // GAME.LIB, NOTES and PIC.GRB.
  void RemoteSetUp(const std::string& directory_line = " Directory of  { HOME }") {
    // The entries come out as 1 ".", 2 SUB, 3 GAME.LIB, 4 NOTES, 5 PIC.GRB, because the browser
    // puts "." in front by itself. A directory line of six words, such as "Directory of { HOME SUB
    // }", adds ".." as entry 2 and moves the others down by one.
    PlaceListing(ListingText({DirLine("SUB"), FileLine("GAME.LIB"), FileLine("NOTES"), FileLine("PIC.GRB")},
                             " Volume in drive  is HP48", directory_line));
    // The peer looks these up by the exact third word of "X T name" or "A T name". SUB is left
    // out, so a test that gets the directory has to add it, or the peer sends nothing.
    peer->files["GAME.LIB"] = "game library";
    peer->files["NOTES"] = "some notes";
    peer->files["PIC.GRB"] = "a picture";
  }
  // Local files in the current directory and the listing of it, as the
  // local file-name screen leaves them.
  void LocalSetUp() {
    // The files must exist before WriteLocalListing below, which lists the current directory; the
    // fixture has already made that `here`. A test that adds files later has to write the listing
    // again to see them in the browser.
    fs::create_directory(here / "SUB");
    WriteFile(here / "ALPHA.TXT", "alpha text");
    WriteFile(here / "BETA.TXT", "beta text");
    WriteFile(here / "SUB" / "INSIDE.TXT", "inside");
    // The configured terminator is saved before it is overwritten with CR. In the other order it
    // would be lost, and a Put would not end its command line with the configured LF.
    app::SavedTerminator = app::settings.LineTerminator;
    app::settings.LineTerminator = "\r";
    // A fatal failure here only leaves this helper, not the test that called it; the test goes on
    // with whatever listing there is.
    ASSERT_TRUE(filemgr::WriteLocalListing());
  }
  // Entries count from 1, so 0 can stand for a name that is not in the list. The answer holds only
  // for the listing loaded at that moment, which is why the tests ask inside a step and not before
  // the browser starts.
  int IndexOf(const std::string& name) const {
    for (int i = 1; i <= DirList.count; ++i) {
      if (filemgr::EntryFileName(i) == name) return i;
    }
    return 0;
  }
  // The keys that bring the highlight to `name`.
  void GoTo(const std::string& name) {
    // Home comes first so the result does not depend on where the highlight was. GAME.LIB as entry
    // 3 takes two Downs. For a missing name n is 0, no Down is fed and the highlight ends on entry
    // 1. The keys are only queued here, so keys fed afterwards act on the new position.
    const int n = IndexOf(name);
    Feed({tk::kKeyHome});
    for (int i = 1; i < n; ++i) Feed({tk::kKeyDown});
  }
  // FileSpec, is_dir and aborted are results: after Enter the name and its kind, after Esc an
  // empty name with aborted set. The queued steps run inside this call, as the fake clock moves
  // while the browser waits.
  void BrowseRemote() { filemgr::BrowseRemoteList(app::FileSpec, is_dir, aborted); }
  void BrowseLocal() { filemgr::BrowseLocalList(app::FileSpec, is_dir, aborted); }

  bool is_dir = false;
  bool aborted = false;
};

// ---- layout ----------------------------------------------------------------

TEST_F(BrowserTest, PanelsListAndColours) {
  // The last two fields are help texts compared from column 55. The colour text for the local list
  // ends with a blank, which is compared too.
  struct Case {
    const char* what;
    bool remote;
    bool colour;
    const char* alt_a;
    const char* get_or_put;
  };
  const Case cases[] = {
      {"remote, colour", true, true, "AltA  = Ascii HP48 Get", "AltG  = Get File(s)"},
      {"local, colour", false, true, "AltA  = Ascii HP48 Put ", "AltP  = Put File(s)"},
      {"local, mono", false, false, "AltA  = Asc Put File(s)", "AltP  = Put File(s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::settings.Colour = c.colour;
    // The fixture's SetUp has already called this with the default settings, so it is called again
    // after Colour changes and before the browser draws.
    ui::ListColours();
    if (c.remote) {
      RemoteSetUp();
    } else {
      LocalSetUp();
    }
    AtListDo([&c] {
      // Header box rows 2-6 over the whole width, texts centred on rows 3-5.
      EXPECT_EQ(screen::CharAt(1, 2), 0xC9);
      EXPECT_EQ(screen::CharAt(80, 6), 0xBC);
      const std::string volume = filemgr::VolumeLine;
      // The middle of columns 3 to 78 is 40 in whole numbers, so a text of 24 characters should
      // start at 40 - 12 = 28. The check below allows one column either way for the rounding of
      // odd lengths.
      const int col = (3 + 78) / 2 - static_cast<int>(volume.size()) / 2;
      EXPECT_NE(Row(3).find(volume), std::string::npos) << Row(3);
      EXPECT_NEAR(static_cast<int>(Row(3).find(volume)) + 1, col, 1);
      EXPECT_NE(Row(5).find("bytes free"), std::string::npos) << Row(5);
      // The find gives a 0-based offset while the screen counts columns from 1. The colour is read
      // where the text really starts, so a shift of one column does not make the colour check read
      // a blank.
      const int header_col = static_cast<int>(Row(3).find(volume)) + 1;
      EXPECT_EQ(screen::AttrAt(header_col, 3), screen::Attr(c.colour ? 14 : 15, 0));
      EXPECT_EQ(screen::AttrAt(1, 2), screen::Attr(c.colour ? 3 : 15, 0));
      // Help box columns 53-80, rows 7-18; the ten texts from column 55.
      EXPECT_EQ(screen::CharAt(53, 7), 0xC9);
      EXPECT_EQ(screen::CharAt(80, 18), 0xBC);
      // Offset 54 in the row string is screen column 55.
      EXPECT_EQ(Row(8).substr(54, 13), "Esc   = Abort");
      EXPECT_EQ(Row(10).substr(54, 19), c.get_or_put);
      EXPECT_EQ(Row(11).substr(54, std::string(c.alt_a).size()), c.alt_a);
      EXPECT_EQ(Row(17).substr(54, 20), "AltR  = Reverse Sort");
      EXPECT_EQ(screen::AttrAt(55, 8), screen::Attr(c.colour ? 12 : 15, 0));
      // The list: top edge on row 7, right edge at 52 for entries of 45
      // characters, the highlight marked with an arrow on entry 1.
      EXPECT_EQ(screen::CharAt(1, 7), 0xC9);
      EXPECT_EQ(screen::CharAt(52, 7), 0xBB);
      EXPECT_EQ(screen::CharAt(2, 8), 26);
      EXPECT_EQ(screen::AttrAt(3, 8), screen::Attr(15, c.colour ? 4 : 0));
      EXPECT_EQ(screen::AttrAt(3, 9), screen::Attr(7, 0));
      Feed({tk::kKeyEsc});
    });
    c.remote ? BrowseRemote() : BrowseLocal();
    EXPECT_TRUE(aborted);
    EXPECT_EQ(app::FileSpec, "");
    EXPECT_EQ(Row(3).find(filemgr::VolumeLine), std::string::npos) << "the header box is removed";
    EXPECT_EQ(Row(8).find("Esc   = Abort"), std::string::npos) << "the help box is removed";
    // In the remote case there is no SUB and this does nothing. After a local case it makes
    // LocalSetUp start again from an absent directory.
    fs::remove_all(here / "SUB");
  }
}

TEST_F(BrowserTest, ARemoteListingOfFifteenOrMoreEntriesScrollsAndOneEntryShowsOneRow) {
  std::vector<std::string> lines;
  // Twenty lines and the "." in front make 21 entries, more than the 15 rows from 8 to 22, so
  // F19.TXT can only be reached by scrolling.
  for (int i = 0; i < 20; ++i) lines.push_back(FileLine("F" + std::to_string(i) + ".TXT"));
  PlaceListing(ListingText(lines));
  AtListDo([] {
    EXPECT_EQ(screen::CharAt(1, 23), 0xC8) << "15 item rows, bottom edge on row 23";
    Feed({tk::kKeyEnd, tk::kKeyEnter});
  });
  BrowseRemote();
  EXPECT_EQ(DirList.count, 21);
  EXPECT_EQ(app::FileSpec, "F19.TXT") << "End goes to the last of the 21";

  // This replaces DIR.LST whole. The next browse must size its window from the new listing: one
  // item on row 8 and the bottom edge on row 9.
  PlaceListing(ListingText({}));
  AtListDo([] {
    EXPECT_EQ(screen::CharAt(1, 9), 0xC8) << "one item row for the synthetic entry alone";
    Feed({tk::kKeyEsc});
  });
  BrowseRemote();
}

// ---- the pick ------------------------------------------------------------

TEST_F(BrowserTest, EnterOrTheRightButtonPicksTheHighlightedEntry) {
  RemoteSetUp(" Directory of  { HOME SUB }");  // six words: ".." too
  struct Case {
    const char* entry;
    int key;
    const char* name;
    bool directory;
  };
  // The listing is not written again between the cases, so each browse must read the same DIR.LST
  // and start afresh. The last case uses the mouse button in place of Enter.
  const Case cases[] = {
      {".", tk::kKeyEnter, ".", true},           {"..", tk::kKeyEnter, "..", true},
      {"SUB", tk::kKeyEnter, "SUB", true},       {"GAME.LIB", tk::kKeyEnter, "GAME.LIB", false},
      {"NOTES", tk::kKeyEnter, "NOTES", false},  {"PIC.GRB", tk::kMouseRightButton, "PIC.GRB", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    AtListDo([this, &c] {
      GoTo(c.entry);
      Feed({c.key});
    });
    BrowseRemote();
    EXPECT_FALSE(aborted);
    EXPECT_EQ(app::FileSpec, c.name);
    EXPECT_EQ(is_dir, c.directory);
  }
  EXPECT_TRUE(peer->lines.empty()) << "browsing alone sends nothing";
}

TEST_F(BrowserTest, EnterOnAnEmptyLocalListGivesAnEmptyNameThatIsNoDirectory) {
  // The listing is placed by hand and not by WriteLocalListing, so the flag has to say that it is
  // local. A remote listing would get a "." entry and could not be empty.
  app::RemoteListing = false;
  PlaceListing(ListingText({}, " Volume in drive  has no label", " Directory of  /"));
  AtList({tk::kKeyEnter});
  // A name put in beforehand shows that Enter on an empty list really clears FileSpec and does not
  // merely leave it alone.
  app::FileSpec = "KEPT";
  BrowseLocal();
  EXPECT_FALSE(aborted);
  EXPECT_FALSE(is_dir);
  EXPECT_EQ(app::FileSpec, "");
}

// ---- tags ----------------------------------------------------------------

TEST_F(BrowserTest, SpaceTagsAndMovesDownUntagsAllWithAltUAndWrapsOnAShortList) {
  RemoteSetUp();
  AtListDo([] {
    // "." cannot be tagged; SUB (a peer's directory) can; Space moves down.
    Feed({tk::kKeySpace, tk::kKeySpace, tk::kKeySpace});
  });
  // A step from AtListDo runs only when no key is waiting, so all three Spaces have been handled
  // before these checks. The highlight went 1, 2, 3 and now stands on NOTES, entry 4.
  AtListDo([this] {
    EXPECT_FALSE(filemgr::HasTagMark(1));
    EXPECT_TRUE(filemgr::HasTagMark(IndexOf("SUB")));
    EXPECT_TRUE(filemgr::HasTagMark(IndexOf("GAME.LIB")));
    EXPECT_TRUE(filemgr::AnyTagged);
    // Entry i is drawn on screen row 7 + i while the list is not scrolled, so NOTES is on row 11.
    // Column 2 holds the arrow and the entry text starts in column 3, which puts its 45th
    // character in column 47.
    EXPECT_EQ(screen::CharAt(2, 7 + IndexOf("NOTES")), 26) << "the highlight went down";
    EXPECT_EQ(screen::CharAt(3 + 44, 7 + IndexOf("SUB")), 251) << "the mark is drawn in column 45";
    // Untag one: AnyTagged stays; then Alt-U clears all.
    Feed({tk::kKeyUp, tk::kKeyUp, tk::kKeySpace});
  });
  AtListDo([this] {
    EXPECT_FALSE(filemgr::HasTagMark(IndexOf("SUB")));
    EXPECT_TRUE(filemgr::AnyTagged);
    // GAME.LIB is still tagged at this point, so the flag and the mark both have something to
    // clear.
    Feed({tk::kKeyAltU});
  });
  AtListDo([this] {
    EXPECT_FALSE(filemgr::AnyTagged);
    EXPECT_FALSE(filemgr::HasTagMark(IndexOf("GAME.LIB")));
    // Space on the last entry tags it and wraps to the first.
    Feed({tk::kKeyEnd, tk::kKeySpace});
  });
  AtListDo([this] {
    EXPECT_TRUE(filemgr::HasTagMark(IndexOf("PIC.GRB")));
    EXPECT_EQ(screen::CharAt(2, 8), 26);
    Feed({'x', tk::kKeyAltB, tk::kKeyAltP, tk::kKeyEsc});  // other keys do nothing
  });
  BrowseRemote();
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(peer->lines.empty());
}

TEST_F(BrowserTest, ALocalDirectoryCannotBeTaggedPutOrErasedEvenWithTaggedFiles) {
  LocalSetUp();
  RecordMessages();
  // ALPHA.TXT is tagged first, so the refusals that follow come from the highlighted directory
  // although there are tags an action could use.
  AtListDo([this] {
    GoTo("ALPHA.TXT");
    Feed({tk::kKeySpace});
    GoTo("SUB");
    Feed({tk::kKeySpace});
  });
  // Each action has a step of its own because the step waits until the window of the refusal
  // before it has closed. Fed together, the keys could reach that window and not the list.
  AtListDo([] { Feed({tk::kKeyAltP}); });
  AtListDo([] { Feed({tk::kKeyAltA}); });
  AtListDo([] { Feed({tk::kKeyAltE}); });
  AtListDo([this] {
    EXPECT_FALSE(filemgr::HasTagMark(IndexOf("SUB")));
    EXPECT_TRUE(filemgr::HasTagMark(IndexOf("ALPHA.TXT")));
    Feed({tk::kKeyEsc});
  });
  BrowseLocal();
  // Alt-P and Alt-A give the same text. Whether the sampler sees one message or two depends on
  // whether it catches the screen empty between them, so equal neighbours are merged before the
  // comparison.
  messages.erase(std::unique(messages.begin(), messages.end()), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"DOS Directory Tagging not supported",
                                                "DOS Directory Transfer not supported",
                                                "DOS Directory Erasing not supported"}));
  EXPECT_TRUE(peer->lines.empty());
  EXPECT_TRUE(fs::exists(here / "ALPHA.TXT"));
}

TEST_F(BrowserTest, SortPutsDirectoriesFirstAndReverseTurnsEachGroupRound) {
  LocalSetUp();
  std::vector<std::vector<std::string>> orders;
  // The names are only collected while the browser runs and compared after it returns, so a wrong
  // order cannot stop the script halfway and keep the Esc from being fed.
  auto take = [&orders] {
    std::vector<std::string> names;
    for (int i = 1; i <= DirList.count; ++i) names.push_back(filemgr::EntryFileName(i));
    orders.push_back(names);
  };
  // Two Downs put the highlight on entry 3, row 10. After the reversal another name stands there,
  // which shows that the position is kept and not the entry.
  AtListDo([] { Feed({tk::kKeyDown, tk::kKeyDown, tk::kKeyAltR}); });
  AtListDo([&take] {
    take();
    EXPECT_EQ(screen::CharAt(2, 10), 26) << "the highlight stays on its row";
    Feed({tk::kKeyAltS});
  });
  AtListDo([&take] {
    take();
    Feed({tk::kKeyEsc});
  });
  BrowseLocal();
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[0], (std::vector<std::string>{"SUB", "..", ".", "BETA.TXT", "ALPHA.TXT"}));
  EXPECT_EQ(orders[1], (std::vector<std::string>{".", "..", "SUB", "ALPHA.TXT", "BETA.TXT"}));
}

// ---- remote actions --------------------------------------------------------

TEST_F(BrowserTest, GetConfirmsThenSendsXTAndReceivesTheFileHere) {
  RemoteSetUp();
  AtListDo([this] {
    GoTo("GAME.LIB");
    Feed({tk::kKeyAltG});
  });
  AtDo(kGetTitle, [] {
    EXPECT_NE(Row(21).find("GAME.LIB"), std::string::npos) << Row(21);
    Feed({tk::kKeyEnter});
  });
  // This step becomes ready only after the transfer, when no window is left over the list, so the
  // Esc cannot cancel the receive.
  AtList({tk::kKeyEsc});
  BrowseRemote();
  EXPECT_EQ(peer->lines, std::vector<std::string>{"X T GAME.LIB"});
  // XMODEM sends whole blocks and no file length, so the 12 characters arrive in a block of 128
  // with padding behind them. Only the real text is compared.
  EXPECT_EQ(ReadFile(here / "GAME.LIB").substr(0, 12), "game library");
  EXPECT_EQ(app::FileSpec, "");
}

TEST_F(BrowserTest, EscInTheConfirmationGetsNothingAndKeepsTheTags) {
  RemoteSetUp();
  AtListDo([this] {
    GoTo("GAME.LIB");
    // The first Space tags GAME.LIB and moves to NOTES, the second tags NOTES. With tags set, the
    // confirmation shows "Tagged List" where a single name would stand.
    Feed({tk::kKeySpace, tk::kKeySpace, tk::kKeyAltG});
  });
  AtDo(kGetTitle, [] {
    EXPECT_NE(Row(21).find("Tagged List"), std::string::npos) << Row(21);
    Feed({tk::kKeyEsc});
  });
  AtList({tk::kKeyEsc});
  BrowseRemote();
  EXPECT_TRUE(peer->lines.empty());
  EXPECT_TRUE(filemgr::HasTagMark(IndexOf("GAME.LIB")));
  EXPECT_TRUE(filemgr::HasTagMark(IndexOf("NOTES")));
}

TEST_F(BrowserTest, ATaggedGetFetchesEveryTaggedEntryInOrderDirectoriesByNameAndKeepsTheTags) {
  RemoteSetUp();
  // The peer can send a directory as one object; its data goes into an ordinary local file called
  // SUB.
  peer->files["SUB"] = "a directory object";
  AtListDo([this] {
    Feed({tk::kKeySpace});  // "." is not tagged; SUB below it is
    Feed({tk::kKeySpace});
    // PIC.GRB is tagged before GAME.LIB on purpose. The requests must follow the order of the
    // list, not the order of the tagging.
    GoTo("PIC.GRB");
    Feed({tk::kKeySpace});
    GoTo("GAME.LIB");
    Feed({tk::kKeySpace, tk::kKeyAltG});
  });
  At(kGetTitle, {tk::kKeyEnter});
  AtList({tk::kKeyEsc});
  BrowseRemote();
  EXPECT_EQ(peer->lines, (std::vector<std::string>{"X T SUB", "X T GAME.LIB", "X T PIC.GRB"}));
  EXPECT_EQ(ReadFile(here / "PIC.GRB").substr(0, 9), "a picture");
  EXPECT_EQ(ReadFile(here / "SUB").substr(0, 18), "a directory object");
  EXPECT_TRUE(fs::exists(here / "GAME.LIB"));
  EXPECT_TRUE(filemgr::HasTagMark(IndexOf("PIC.GRB")));
  EXPECT_TRUE(filemgr::HasTagMark(IndexOf("SUB")));
}

TEST_F(BrowserTest, GetEraseOrTextGetOnTheDotEntryDoesNothing) {
  RemoteSetUp();
  // If one of these keys opened a confirmation, the browser would no longer count as waiting and
  // the next step would not run.
  AtList({tk::kKeyAltG});
  AtList({tk::kKeyAltA});
  AtList({tk::kKeyAltE});
  AtListDo([] {
    EXPECT_FALSE(ScreenShows("Are you sure"));
    Feed({tk::kKeyEsc});
  });
  BrowseRemote();
  EXPECT_TRUE(peer->lines.empty());
}

TEST_F(BrowserTest, GetRunsByXmodemEvenWhenYmodemIsSet) {
  RemoteSetUp();
  // The peer answers a T request by XMODEM whatever the setting is, so the file arrives only if
  // the browser switches to XMODEM for the transfer. The last check needs the batch setting to be
  // on again afterwards.
  app::SelectProtocol("Y1");
  AtListDo([this] {
    GoTo("NOTES");
    Feed({tk::kKeyAltG});
  });
  At(kGetTitle, {tk::kKeyEnter});
  AtList({tk::kKeyEsc});
  BrowseRemote();
  EXPECT_EQ(peer->lines, std::vector<std::string>{"X T NOTES"});
  EXPECT_EQ(ReadFile(here / "NOTES").substr(0, 10), "some notes");
  EXPECT_TRUE(app::settings.YmodemBatch) << "the setting is put back";
}

TEST_F(BrowserTest, TextGetConvertsOnlyAReceivedFile) {
  RemoteSetUp();
  peer->files["PIC.GRB"] = Hp48String("A\nB");
  // A local file of the same name that the peer will not send again.
  const std::string older = Hp48String("older");
  WriteFile(here / "NOTES", older);
  // With no entry for NOTES the peer keeps the request and sends nothing, so the receive fails
  // while a convertible file of that name lies in the directory. Converting by name alone would
  // turn the old file into text.
  peer->files.erase("NOTES");
  AtListDo([this] {
    GoTo("PIC.GRB");
    Feed({tk::kKeyAltA});
  });
  At(kGetTitle, {tk::kKeyEnter});
  AtListDo([this] {
    GoTo("NOTES");
    Feed({tk::kKeyAltA});
  });
  At(kGetTitle, {tk::kKeyEnter});
  AtList({tk::kKeyEsc});
  BrowseRemote();
  EXPECT_EQ(peer->lines, (std::vector<std::string>{"A T PIC.GRB", "A T NOTES"}));
  // The object holds its own length, so the block padding does not reach the text and the whole
  // file can be compared. The LF inside the string becomes CR LF.
  EXPECT_EQ(ReadFile(here / "PIC.GRB"), "%%HP: T(3)A(R)F(.);\r\nA\r\nB");
  EXPECT_NE(ReadFile(here / "NOTES").rfind("%%HP", 0), 0u) << "a failed transfer is not converted";
}

TEST_F(BrowserTest, EraseSendsDThenReadsTheListingAgain) {
  RemoteSetUp();
  // The peer only records "D name" and deletes nothing, so the listing it will send after the
  // erase has to be prepared here.
  peer->listing = ListingText({FileLine("NOTES")});
  AtListDo([this] {
    GoTo("GAME.LIB");
    Feed({tk::kKeyAltE});
  });
  At(kEraseTitle, {tk::kKeyEnter});
  AtListDo([] {
    EXPECT_NE(Row(9).find("NOTES"), std::string::npos) << "the new listing, highlight on entry 1";
    EXPECT_EQ(screen::CharAt(2, 8), 26);
    Feed({tk::kKeyEsc});
  });
  BrowseRemote();
  EXPECT_EQ(peer->lines, (std::vector<std::string>{"D GAME.LIB", "X D L"}));
  EXPECT_EQ(DirList.count, 2);
}

TEST_F(BrowserTest, EraseWaitsForThePeerWithTheHandshakeAndPausesWithout) {
  struct Case {
    const char* what;
    bool handshake;
    const char* entry;
    int64_t min_ms, max_ms;  // from the confirmation to the listing request
  };
  // Without the handshake a file gets a pause of one second and a directory five; the extra 100 ms
  // leave room for the command bytes. With it, the peer's EOT comes 200 ms after the D line, and a
  // directory must then be done well before its five seconds.
  const Case cases[] = {
      {"file, no handshake", false, "GAME.LIB", 1000, 1100},
      {"directory, no handshake", false, "SUB", 5000, 5100},
      {"handshake: the peer's EOT", true, "SUB", 200, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoteSetUp();
    // One peer serves all three cases, so the lines of the case before are dropped; otherwise
    // front() below would look at an old command.
    peer->lines.clear();
    peer->listing = ListingText({FileLine("NOTES")});
    peer->handshake = c.handshake;
    app::settings.Handshake = c.handshake;
    app::RemoteCommandActive = true;
    int64_t confirmed = 0, listed = 0;
    peer->on_line = [&](const std::string& line) {
      // The time is taken when the peer has the whole line, before it answers, so the transfer of
      // the listing does not count.
      if (line == "X D L") listed = clock.Millis();
    };
    AtListDo([this, &c] {
      GoTo(c.entry);
      Feed({tk::kKeyAltE});
    });
    AtDo(kEraseTitle, [this, &confirmed] {
      confirmed = clock.Millis();
      Feed({tk::kKeyEnter});
    });
    AtList({tk::kKeyEsc});
    BrowseRemote();
    EXPECT_EQ(peer->lines.front(), std::string("D ") + c.entry);
    EXPECT_GE(listed - confirmed, c.min_ms);
    EXPECT_LE(listed - confirmed, c.max_ms);
    EXPECT_TRUE(app::TransferOk);
    // The callback refers to variables of this loop pass, so it must be removed before they go out
    // of scope.
    peer->on_line = nullptr;
  }
}

TEST_F(BrowserTest, ChangeDirectorySendsCAndListsTheNewDirectoryWithoutTags) {
  RemoteSetUp();
  // on_line runs before the peer answers, so the new listing is in place by the time "X D L" asks
  // for it.
  peer->on_line = [this](const std::string& line) {
    if (line == "C SUB") peer->listing = ListingText({FileLine("INSUB.TXT")}, " Volume in drive  is HP48",
                                                     " Directory of  { HOME SUB }");
  };
  AtListDo([this] {
    GoTo("GAME.LIB");
    // The Space has moved the highlight on, so Alt-C meets the file NOTES. The tag on GAME.LIB
    // stays set and has to be gone after the change of directory.
    Feed({tk::kKeySpace, tk::kKeyAltC});  // on a file Alt-C does nothing
    Feed({tk::kKeyHome});
    GoTo("SUB");
    Feed({tk::kKeyAltC});
  });
  AtListDo([] {
    EXPECT_FALSE(filemgr::AnyTagged);
    EXPECT_EQ(filemgr::EntryFileName(2), "..");
    EXPECT_EQ(filemgr::EntryFileName(3), "INSUB.TXT");
    EXPECT_NE(Row(4).find("{ HOME SUB }"), std::string::npos) << Row(4);
    Feed({tk::kKeyAltC});  // on ".": nothing sent, the listing read again
  });
  AtList({tk::kKeyEsc});
  BrowseRemote();
  EXPECT_EQ(peer->lines, (std::vector<std::string>{"C SUB", "X D L", "X D L"}));
}

TEST_F(BrowserTest, ASilentPeerLeavesOnlyTheDotEntryNotTheOldListing) {
  RemoteSetUp();
  // An empty listing makes the peer send no block at all, so the request ends by timeout.
  peer->listing.clear();  // does not answer "X D L"
  AtListDo([this] {
    GoTo("SUB");
    Feed({tk::kKeyAltC});
  });
  AtListDo([this] {
    // The old entries must disappear even though nothing replaced them; otherwise actions would
    // name files of the directory just left.
    EXPECT_EQ(DirList.count, 1);
    EXPECT_EQ(filemgr::EntryFileName(1), ".");
    EXPECT_FALSE(ScreenShows("GAME"));
    EXPECT_FALSE(fs::exists(work / "DIR.LST"));
    peer->listing = ListingText({FileLine("BACK.LIB")});  // the peer answers again
    Feed({tk::kKeyAltC});                                 // "." reads the listing again
  });
  AtListDo([this] {
    EXPECT_EQ(IndexOf("BACK.LIB"), 2);
    Feed({tk::kKeyEsc});
  });
  BrowseRemote();
  EXPECT_EQ(peer->lines, (std::vector<std::string>{"C SUB", "X D L", "X D L"}));
}

TEST_F(BrowserTest, NamesFromThePeerThatLeaveTheCurrentDirectoryAreRefused) {
  // The literal is split because D is a hexadecimal digit and would otherwise be read as part of
  // the escape. The name is SUB, the ESC character and D, 5 characters that take 7 blanks.
  const std::string control = "SUB\x1b" "D";
  PlaceListing(ListingText({RawLine("../../EVIL  "), RawLine("/tmp/EVIL   "), RawLine("..\\X.LIB    "),
                            RawLine(control + "       ", true), FileLine("GOOD.LIB")}));
  peer->files = {{"GOOD.LIB", "good"}};
  RecordMessages();
  AtListDo([this] {
    // Space on every entry: the two beginning with "." are not tagged.
    for (int i = 1; i <= DirList.count; ++i) Feed({tk::kKeySpace});
    Feed({tk::kKeyAltG});
  });
  At(kGetTitle, {tk::kKeyEnter});
  AtListDo([this] {
    GoTo("../../EVIL");
    Feed({tk::kKeyEnter});  // refused: the browser stays
  });
  AtListDo([this] {
    GoTo("..\\X.LIB");
    Feed({tk::kKeyEnter});
  });
  AtListDo([this, control] {
    GoTo(control);
    Feed({tk::kKeyAltC});
  });
  AtList({tk::kKeyEsc});
  BrowseRemote();
  EXPECT_EQ(peer->lines, std::vector<std::string>{"X T GOOD.LIB"});
  EXPECT_EQ(ReadFile(here / "GOOD.LIB").substr(0, 4), "good");
  EXPECT_FALSE(fs::exists(root / "EVIL"));
  EXPECT_FALSE(fs::exists(root / "X.LIB"));
  std::vector<std::string> refused;
  // The recorder takes any window text on the message row, so the refusals are picked out by how
  // they begin. Five are expected: two from the tagged Get, two from Enter and one from Alt-C.
  for (const std::string& m : messages) {
    if (m.rfind("Invalid", 0) == 0) refused.push_back(m);
  }
  EXPECT_EQ(refused, (std::vector<std::string>{"Invalid File Name ==> /tmp/EVIL", "Invalid File Name ==> " + control,
                                               "Invalid File Name ==> ../../EVIL", "Invalid File Name ==> ..\\X.LIB",
                                               "Invalid File Name ==> " + control}));
}

// ---- local actions ---------------------------------------------------------

TEST_F(BrowserTest, PutSendsXRWithTheConfiguredLineEndAndTheFile) {
  LocalSetUp();
  AtListDo([this] {
    GoTo("BETA.TXT");
    Feed({tk::kKeyAltP});
  });
  AtDo(kPutTitle, [] {
    EXPECT_NE(Row(21).find("BETA.TXT"), std::string::npos) << Row(21);
    Feed({tk::kKeyEnter});
  });
  AtList({tk::kKeyEsc});
  BrowseLocal();
  EXPECT_EQ(peer->lines, std::vector<std::string>{"X R BETA.TXT"});
  // Nothing was transmitted before this command, so its 13 bytes, 12 of text and the line end,
  // stand at the very start.
  EXPECT_EQ(pc.transmitted.substr(0, 13), "X R BETA.TXT\n") << "the configured LF";
  // The peer strips the padding from what it receives, so the data can be compared whole, unlike a
  // file received by the PC.
  EXPECT_EQ(peer->received["BETA.TXT"], "beta text");
  EXPECT_EQ(app::settings.LineTerminator, "\r\n") << "CR LF after a command";
}

TEST_F(BrowserTest, AFileShownByItsShortAliasIsNamedToThePeerByItsRealName) {
  LocalSetUp();
  WriteFile(here / "upper_long_name.bin", "long named");
  WriteFile(here / "prog_source.txt", "%%HP: T(3)A(R)F(.);\r\n\"\\[]\"");
  // LocalSetUp wrote the listing before these two files existed.
  ASSERT_TRUE(filemgr::WriteLocalListing());
  const std::string bin_alias = platform::dos::ShortName("", "upper_long_name.bin");
  const std::string txt_alias = platform::dos::ShortName("", "prog_source.txt");
  AtListDo([this, bin_alias] {
    EXPECT_NE(IndexOf(bin_alias), 0) << "the listing shows the alias";
    GoTo(bin_alias);
    Feed({tk::kKeyAltP});
  });
  At(kPutTitle, {tk::kKeyEnter});
  AtListDo([this, txt_alias] {
    GoTo(txt_alias);
    Feed({tk::kKeyAltA});
  });
  At(kPutTitle, {tk::kKeyEnter});
  AtList({tk::kKeyEsc});
  BrowseLocal();
  EXPECT_EQ(peer->lines, (std::vector<std::string>{"X R upper_long_name.bin", "A R prog_source.txt"}));
  EXPECT_EQ(peer->received["upper_long_name.bin"], "long named");
  std::string chars;
  ASSERT_TRUE(filemgr::ParseHp48String(peer->received["prog_source.txt"], chars));
  // The three characters \[] of the text form become the single HP48 character 0x9E; the quotes
  // belong to the program and stay.
  EXPECT_EQ(chars, "\"\x9E\"");
}

TEST_F(BrowserTest, PeerNameOfGivesTheRealNameForAnAliasOnly) {
  fs::create_directory(here / "sub");
  WriteFile(here / "upper_long_name.bin", "");
  WriteFile(here / "sub" / "another_long_one.txt", "");
  WriteFile(here / "with blank.txt", "");
  WriteFile(here / "GAME.LIB", "");
  const std::string alias = platform::dos::ShortName("", "upper_long_name.bin");
  const std::string sub_alias = platform::dos::ShortName("sub", "another_long_one.txt");
  const std::string blank_alias = platform::dos::ShortName("", "with blank.txt");
  // If the alias were the name itself, the first case below would pass without any translation.
  ASSERT_NE(alias, "upper_long_name.bin");
  // An alias is translated only in its last part, and the directory and its separator stay as
  // typed. Names that are no alias go out unchanged, as do wildcards, missing files and an alias
  // whose real name has a blank.
  struct Case {
    std::string name, sent;
  } cases[] = {
      {alias, "upper_long_name.bin"},
      {"sub/" + sub_alias, "sub/another_long_one.txt"},
      {"sub\\" + sub_alias, "sub\\another_long_one.txt"},
      {"upper_long_name.bin", "upper_long_name.bin"},
      {"game.lib", "game.lib"},  // the user's case is kept
      {"GAME.LIB", "GAME.LIB"},
      {blank_alias, blank_alias},  // a blank would end the name at the peer
      {"*.bin", "*.bin"},
      {"MISSING.BIN", "MISSING.BIN"},
  };
  for (const Case& c : cases) EXPECT_EQ(filemgr::PeerNameOf(c.name), c.sent) << c.name;
}

TEST_F(BrowserTest, AnEditedNameIsPutAndANameEditedToNothingDoesNothing) {
  LocalSetUp();
  // This file is made after the listing, so it is not in the list and can be chosen only by typing
  // its name.
  WriteFile(here / "OTHER.TXT", "other text");
  AtListDo([this] {
    GoTo("ALPHA.TXT");
    Feed({tk::kKeyAltP});
  });
  AtDo(kPutTitle, [] {
    screen::FeedText("OTHER.TXT");
    Feed({tk::kKeyEnter});
  });
  AtListDo([] { Feed({tk::kKeyAltP}); });
  AtDo(kPutTitle, [] {
    Feed({tk::kKeyAltD /* delete the field */, tk::kKeyEnter});
  });
  AtList({tk::kKeyEsc});
  BrowseLocal();
  EXPECT_EQ(peer->lines, std::vector<std::string>{"X R OTHER.TXT"});
  EXPECT_EQ(peer->received["OTHER.TXT"], "other text");
}

TEST_F(BrowserTest, ATaggedPutSendsEachFileAndPausesASecondBetweenWithoutTheHandshake) {
  LocalSetUp();
  std::vector<int64_t> at;
  peer->on_line = [&](const std::string&) { at.push_back(clock.Millis()); };
  AtListDo([this] {
    GoTo("ALPHA.TXT");
    // The second Space tags the last entry and wraps to the first, a directory, where Put is
    // refused even with tags. Up brings the highlight back to a file.
    Feed({tk::kKeySpace, tk::kKeySpace, tk::kKeyUp, tk::kKeyAltP});
  });
  At(kPutTitle, {tk::kKeyEnter});
  AtList({tk::kKeyEsc});
  BrowseLocal();
  EXPECT_EQ(peer->lines, (std::vector<std::string>{"X R ALPHA.TXT", "X R BETA.TXT"}));
  EXPECT_EQ(peer->received["ALPHA.TXT"], "alpha text");
  EXPECT_EQ(peer->received["BETA.TXT"], "beta text");
  ASSERT_EQ(at.size(), 2u);
  EXPECT_GE(at[1] - at[0], 1000);
}

TEST_F(BrowserTest, TextPutConvertsSendsTheObjectAndRemovesTheTemporaryFile) {
  LocalSetUp();
  WriteFile(here / "PROG.TXT", "%%HP: T(3)A(R)F(.);\r\n\"A\\GSB\"");
  // A file left under the temporary name must be overwritten by the conversion; if it were sent as
  // it is, the object check below would fail.
  WriteFile(here / "QLN.$$$", "stale object");
  ASSERT_TRUE(filemgr::WriteLocalListing());
  RecordMessages();
  AtListDo([this] {
    GoTo("PROG.TXT");
    Feed({tk::kKeyAltA});
  });
  At(kPutTitle, {tk::kKeyEnter});
  AtListDo([] { Feed({tk::kKeyAltA}); });
  AtDo(kPutTitle, [] {
    screen::FeedText("MISSING.TXT");
    Feed({tk::kKeyEnter});
  });
  AtList({tk::kKeyEsc});
  BrowseLocal();
  EXPECT_EQ(peer->lines, std::vector<std::string>{"A R PROG.TXT"});
  std::string chars;
  ASSERT_TRUE(filemgr::ParseHp48String(peer->received["PROG.TXT"], chars));
  // The text \GS becomes the character 0x85 and the B after it stays. The literal is split because
  // B is a hexadecimal digit.
  EXPECT_EQ(chars, "\"A\x85" "B\"");
  EXPECT_FALSE(fs::exists(here / "QLN.$$$"));
  // The window has closed by now, so the message can be found only among the recorded ones. The
  // single command line above shows that the missing file was not announced to the peer.
  EXPECT_NE(std::find(messages.begin(), messages.end(), "No file found to match MISSING.TXT"), messages.end())
      << testing::PrintToString(messages);
}

TEST_F(BrowserTest, EraseRemovesTheTaggedFilesAndReportsOneThatIsGone) {
  LocalSetUp();
  WriteFile(here / "GAMMA.TXT", "gamma");
  ASSERT_TRUE(filemgr::WriteLocalListing());
  AtListDo([this] {
    GoTo("ALPHA.TXT");
    Feed({tk::kKeySpace, tk::kKeySpace, tk::kKeyAltE});
  });
  At(kEraseTitle, {tk::kKeyEnter});
  AtListDo([this] {
    EXPECT_EQ(IndexOf("ALPHA.TXT"), 0) << "the listing is read again";
    EXPECT_EQ(IndexOf("BETA.TXT"), 0);
    GoTo("GAMMA.TXT");
    Feed({tk::kKeyAltE});
  });
  AtDo(kEraseTitle, [] {
    // The name in the field decides what is erased, not the highlighted entry, so GAMMA.TXT must
    // still be there at the end.
    screen::FeedText("GONE.TXT");
    Feed({tk::kKeyEnter});
  });
  At("Unable to find ==> GONE.TXT", {tk::kKeyEnter, tk::kKeyEsc});
  AtList({tk::kKeyEsc});
  BrowseLocal();
  EXPECT_FALSE(fs::exists(here / "ALPHA.TXT"));
  EXPECT_FALSE(fs::exists(here / "BETA.TXT"));
  EXPECT_TRUE(fs::exists(here / "GAMMA.TXT"));
  EXPECT_TRUE(fs::exists(here / "SUB" / "INSIDE.TXT"));
  EXPECT_TRUE(peer->lines.empty());
}

TEST_F(BrowserTest, ChangeDirectoryEntersTheLocalDirectoryOrSaysItCannot) {
  LocalSetUp();
  AtListDo([this] {
    GoTo("SUB");
    Feed({tk::kKeyAltC});
  });
  AtListDo([this] {
    // The change is to the directory of the whole process. TearDown goes back to the old one
    // before it deletes the temporary tree.
    EXPECT_EQ(fs::current_path(), here / "SUB");
    EXPECT_NE(IndexOf("INSIDE.TXT"), 0) << "the listing of the new directory";
    // LATER is not in the listing already read; Alt-C on "." brings it in. The next step deletes
    // it again, so the list then shows a directory that no longer exists.
    fs::create_directory(here / "SUB" / "LATER");
    Feed({tk::kKeyAltC});  // on ".": stays, lists again
  });
  AtListDo([this] {
    ASSERT_NE(IndexOf("LATER"), 0);
    fs::remove(here / "SUB" / "LATER");
    GoTo("LATER");
    Feed({tk::kKeyAltC});
  });
  At("Invalid Drive or Path was entered!", {tk::kKeyEsc});
  AtListDo([this] {
    // A failed change leaves the current directory as it was, yet the listing is read again and
    // the stale entry goes.
    EXPECT_EQ(fs::current_path(), here / "SUB");
    EXPECT_EQ(IndexOf("LATER"), 0);
    Feed({tk::kKeyEsc});
  });
  BrowseLocal();
}

}  // namespace
}  // namespace browser_test
