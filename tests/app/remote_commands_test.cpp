// Get Remote and Put Remote on the headless screen with the peer's server
// scripted on the FakePc: the lines they send (protocol word, name part
// and extension only, the YMODEM form of Put), where the file lands or is
// read, the half-second pause before a Put, the remote listing browsed
// (a picked file offered for confirming, a directory entered, "." and its
// pause, Esc back to the name screen, a peer that sends no listing and the
// message that says so), the local listing browsed with the line terminator
// put back on every way out, a file picked there by its short alias put
// under its real name, the handshake, and Alt-G and Alt-P in the main loop.
#include "app/remote_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/settings.h"
#include "filemgr/dir_list.h"
#include "platform/dos/files.h"
#include "platform/screen/screen.h"
#include "tests/filemgr/browser/fixture.h"
#include "ui/toolkit/keys.h"

namespace browser_test {
namespace {

const std::string kPathnameTitle = " File Pathname Input Screen ";
const std::string kBrowser = "Esc   = Abort";

class RemoteCommandsTest : public BrowserFixture {
 public:
  // The peer's current directory: SUB, GAME.LIB and NOTES.
  void PeerSetUp() {
    peer->listing = ListingText({DirLine("SUB"), FileLine("GAME.LIB"), FileLine("NOTES")});
    peer->files["GAME.LIB"] = "game library";
    peer->files["NOTES"] = "some notes";
  }
  // Types `text` into the file-name screen once it shows, then Enter.
  void Answer(const std::string& text) {
    AtDo(kPathnameTitle, [text] {
      screen::FeedText(text);
      Feed({tk::kKeyEnter});
    });
  }
  // In the browser: the highlight to entry `n`, then `key`.
  void Pick(int n, int key = tk::kKeyEnter) {
    AtListDo([n, key] {
      Feed({tk::kKeyHome});
      for (int i = 1; i < n; ++i) Feed({tk::kKeyDown});
      Feed({key});
    });
  }
  // The field of the file-name screen, once it shows, then `keys`.
  void ExpectField(const std::string& shown, std::initializer_list<int> keys) {
    std::vector<int> k(keys);
    AtDo(kPathnameTitle, [shown, k] {
      EXPECT_NE(Row(21).find("Filename : " + shown), std::string::npos) << Row(21);
      for (int key : k) Feed({key});
    });
  }
};

TEST_F(RemoteCommandsTest, GetRemoteSendsTheNameAndExtensionOnlyAndStoresWhereTheUserSaid) {
  struct Case {
    const char* protocol;
    const char* typed;
    const char* line;
    const char* stored;  // relative to the current directory
    const char* peer_file;
  };
  const Case cases[] = {
      {"X1C", "sub\\GAME.LIB", "X1C T GAME.LIB", "sub/GAME.LIB", "GAME.LIB"},
      {"X", "NOTES", "X T NOTES", "NOTES", "NOTES"},
      {"XC", "sub/NOTES", "XC T NOTES", "sub/NOTES", "NOTES"},
  };
  fs::create_directory(here / "sub");
  PeerSetUp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    app::SelectProtocol(c.protocol);
    peer->lines.clear();
    Answer(c.typed);
    app::GetRemote();
    EXPECT_EQ(peer->lines, std::vector<std::string>{c.line});
    EXPECT_EQ(pc.transmitted.substr(pc.transmitted.find(c.line), std::string(c.line).size() + 1),
              std::string(c.line) + "\n");
    const std::string data = ReadFile(here / c.stored);
    EXPECT_EQ(data.substr(0, data.find('\x1A')), peer->files[c.peer_file]);
    EXPECT_TRUE(app::TransferOk);
    EXPECT_FALSE(app::RemoteCommandActive);
    app::FileSpec.clear();
  }
}

TEST_F(RemoteCommandsTest, AFailedGetRemoteClearsTheMessageHalfOfTheStatusLine) {
  PeerSetUp();  // the peer has no MISSING.LIB and stays silent
  screen::PutText(1, 25, "an older message", screen::Attr(0, 4));
  Answer("MISSING.LIB");
  app::GetRemote();
  EXPECT_FALSE(app::TransferOk);
  EXPECT_EQ(Row(25).substr(0, 39), std::string(39, ' '));
}

TEST_F(RemoteCommandsTest, PutRemoteSendsTheLineWaitsHalfASecondAndSendsTheFile) {
  fs::create_directory(here / "sub");
  WriteFile(here / "sub" / "INSIDE.TXT", "inside text");
  int64_t line_at = 0, first_block_at = 0;
  peer->on_line = [&](const std::string&) { line_at = clock.Millis(); };
  peer->on_byte = [&](uint8_t b) {
    if (first_block_at == 0 && line_at != 0 && (b == 1 || b == 2)) first_block_at = clock.Millis();
  };
  app::SelectProtocol("X1");
  Answer("sub/INSIDE.TXT");
  app::PutRemote();
  EXPECT_EQ(peer->lines, std::vector<std::string>{"X1 R INSIDE.TXT"});
  EXPECT_EQ(peer->received["INSIDE.TXT"], "inside text");
  EXPECT_GE(first_block_at - line_at, 500);
  EXPECT_FALSE(app::RemoteCommandActive);
}

TEST_F(RemoteCommandsTest, PutRemoteInYmodemSendsNoNameAndEveryMatchingFileInOneBatch) {
  WriteFile(here / "ONE.TXT", "first file");
  WriteFile(here / "TWO.TXT", "second file");
  WriteFile(here / "OTHER.BIN", "not sent");
  app::SelectProtocol("Y1");
  Answer("*.TXT");
  app::PutRemote();
  EXPECT_EQ(peer->lines, std::vector<std::string>{"Y1 R "});
  EXPECT_NE(pc.transmitted.find("Y1 R \n"), std::string::npos) << "one blank, then the line end";
  EXPECT_EQ(peer->received.size(), 2u);
  EXPECT_EQ(peer->received["ONE.TXT"], "first file");
  EXPECT_EQ(peer->received["TWO.TXT"], "second file");
}

TEST_F(RemoteCommandsTest, PutRemoteOfAFilePickedByItsShortAliasSendsItsRealName) {
  WriteFile(here / "upper_long_name.bin", "long named");
  const std::string alias = platform::dos::ShortName("", "upper_long_name.bin");
  struct Case {
    const char* protocol;
    const char* line;
  } cases[] = {{"X", "X R upper_long_name.bin"}, {"Y1", "Y1 R "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    app::SelectProtocol(c.protocol);
    peer->lines.clear();
    peer->received.clear();
    Answer("");
    Pick(3);  // ".", "..", the file
    ExpectField(alias, {tk::kKeyEnter});
    app::PutRemote();
    EXPECT_EQ(peer->lines, std::vector<std::string>{c.line});
    EXPECT_EQ(peer->received, (std::map<std::string, std::string>{{"upper_long_name.bin", "long named"}}))
        << "YMODEM: the name in block 0";
    app::FileSpec.clear();
  }
}

TEST_F(RemoteCommandsTest, ABlankNameBrowsesThePeerAndThePickedFileIsOfferedAgain) {
  PeerSetUp();
  Answer("");
  Pick(3);  // ".", SUB, GAME.LIB
  ExpectField("GAME.LIB", {tk::kKeyEnter});
  app::GetRemote();
  EXPECT_EQ(peer->lines, (std::vector<std::string>{"X D L", "X T GAME.LIB"}));
  EXPECT_EQ(ReadFile(here / "GAME.LIB").substr(0, 12), "game library");
  EXPECT_EQ(filemgr::EntryFileName(3), "GAME.LIB") << "the peer's listing was browsed";
}

TEST_F(RemoteCommandsTest, APickedDirectoryIsEnteredOnThePeerAndDotOnlyListsAgainAfterASecond) {
  PeerSetUp();
  std::vector<std::pair<std::string, int64_t>> lines;
  peer->on_line = [&](const std::string& line) {
    lines.push_back({line, clock.Millis()});
    if (line == "C SUB") peer->listing = ListingText({FileLine("INSUB.TXT")});
  };
  int64_t picked_dot = 0;
  Answer("");
  Pick(2);  // SUB
  AtListDo([this, &picked_dot] {
    picked_dot = clock.Millis();
    Feed({tk::kKeyEnter});  // "."
  });
  AtListDo([] {
    EXPECT_EQ(filemgr::EntryFileName(2), "INSUB.TXT");
    Feed({tk::kKeyEsc});
  });
  At(kPathnameTitle, {tk::kKeyEsc});
  app::GetRemote();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].first, "X D L");
  EXPECT_EQ(lines[1].first, "C SUB");
  EXPECT_EQ(lines[2].first, "X D L");
  EXPECT_GE(lines[2].second - lines[1].second, 1000);
  EXPECT_EQ(lines[3].first, "X D L");
  EXPECT_GE(lines[3].second - picked_dot, 1000);
  EXPECT_LE(lines[3].second - picked_dot, 1100);
  EXPECT_EQ(app::FileSpec, "");
}

TEST_F(RemoteCommandsTest, EscInTheBrowserGoesBackToTheNameScreenAndEscThereEndsTheCommand) {
  PeerSetUp();
  Answer("");
  AtList({tk::kKeyEsc});
  ExpectField("", {tk::kKeyEsc});
  app::GetRemote();
  EXPECT_EQ(peer->lines, std::vector<std::string>{"X D L"});
  EXPECT_FALSE(app::RemoteCommandActive);
  EXPECT_TRUE(app::TransferOk);
}

TEST_F(RemoteCommandsTest, APeerThatSendsNoListingIsToldOfAndLeadsBackToTheNameScreen) {
  peer->listing.clear();
  PlaceListing(ListingText({FileLine("STALE.LIB")}));
  bool browsed = false;
  int64_t told_at = 0, back_at = 0;
  Answer("");
  AtDo("No Remote Directory Listing received", [&] { told_at = clock.Millis(); });
  AtDo(kPathnameTitle, [&] {
    back_at = clock.Millis();
    browsed = ScreenShows(kBrowser);
    Feed({tk::kKeyEsc});
  });
  RecordMessages();
  app::GetRemote();
  EXPECT_FALSE(browsed);
  EXPECT_EQ(peer->lines, std::vector<std::string>{"X D L"});
  EXPECT_FALSE(fs::exists(work / "DIR.LST")) << "the stale listing is not left to be browsed";
  // After the receiver's own time-outs, the message for 2 seconds, then the
  // name screen again.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "No Remote Directory Listing received") << testing::PrintToString(messages);
  EXPECT_GE(back_at - told_at, 2000);
  EXPECT_LT(back_at - told_at, 2100);
}

TEST_F(RemoteCommandsTest, TheHandshakeWaitsForThePeerAfterTheTransferAndAfterADirectoryChange) {
  PeerSetUp();
  app::settings.Handshake = true;
  for (bool peer_answers : {true, false}) {
    SCOPED_TRACE(peer_answers ? "the peer sends EOT" : "no EOT");
    peer->handshake = peer_answers;
    peer->lines.clear();
    Answer("");
    Pick(2);  // SUB: "C SUB", then the listing again
    Pick(3);  // GAME.LIB
    ExpectField("GAME.LIB", {tk::kKeyEnter});
    const int64_t start = clock.Millis();
    app::GetRemote();
    EXPECT_EQ(peer->lines, (std::vector<std::string>{"X D L", "C SUB", "X D L", "X T GAME.LIB"}));
    EXPECT_EQ(app::TransferOk, peer_answers);
    if (!peer_answers) {
      EXPECT_GE(clock.Millis() - start, 3 * 100000) << "100 s after each transfer";
    }
    app::FileSpec.clear();
  }
}

TEST_F(RemoteCommandsTest, TheLocalScreenPutsTheLineTerminatorBackOnEveryWayOut) {
  WriteFile(here / "ALPHA.TXT", "alpha");
  struct Case {
    const char* what;
    std::string configured;
    std::string while_open;
    std::function<void(RemoteCommandsTest&)> script;
  };
  const Case cases[] = {
      {"a typed name, LF", "\n", "\r", [](RemoteCommandsTest& t) { t.Answer("ALPHA.TXT"); }},
      {"Esc at once, LF CR", "\n\r", "\r\n",
       [](RemoteCommandsTest& t) { t.At(kPathnameTitle, {tk::kKeyEsc}); }},
      {"the browser, then Esc twice, CR LF", "\r\n", "\r\n",
       [](RemoteCommandsTest& t) {
         t.Answer("");
         t.AtList({tk::kKeyEsc});
         t.At(kPathnameTitle, {tk::kKeyEsc});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::settings.LineTerminator = c.configured;
    std::string seen;
    AtDo(kPathnameTitle, [&seen] { seen = app::settings.LineTerminator; });
    c.script(*this);
    app::FileSpec.clear();
    app::LocalPathnameScreen();
    EXPECT_EQ(seen, c.while_open);
    EXPECT_EQ(app::settings.LineTerminator, c.configured);
  }
  // A Get Remote line afterwards ends with the configured terminator again.
  PeerSetUp();
  app::settings.LineTerminator = "\r\n";
  Answer("NOTES");
  app::GetRemote();
  EXPECT_NE(pc.transmitted.find("X T NOTES\r\n"), std::string::npos);
}

TEST_F(RemoteCommandsTest, TheLocalListingEntersAPickedDirectoryOrSaysItCannot) {
  fs::create_directory(here / "SUB");
  fs::create_directory(here / "GONE");
  WriteFile(here / "SUB" / "INSIDE.TXT", "inside text");
  Answer("");
  AtListDo([] {
    // ".", "..", GONE, SUB: GONE goes away before it is picked.
    fs::remove("GONE");
    Feed({tk::kKeyDown, tk::kKeyDown, tk::kKeyEnter});
  });
  At("Invalid Drive or Path was entered!", {tk::kKeyEsc});
  Pick(3);  // SUB, now that GONE is gone
  Pick(3);  // INSIDE.TXT in SUB
  ExpectField("INSIDE.TXT", {tk::kKeyEnter});
  app::PutRemote();
  EXPECT_EQ(fs::current_path(), here / "SUB");
  EXPECT_EQ(peer->lines, std::vector<std::string>{"X R INSIDE.TXT"});
  EXPECT_EQ(peer->received["INSIDE.TXT"], "inside text");
  EXPECT_EQ(app::settings.LineTerminator, "\n");
}

TEST_F(RemoteCommandsTest, ALocalListingThatCannotBeWrittenIsReportedAndNotBrowsed) {
  app::settings.WorkPath = (root / "missing").string() + "/";
  const std::string message = "Unable to Write ==> " + app::settings.WorkPath + "DIR.LST";
  bool browsed = true;
  Answer("");
  At(message.substr(0, 40), {});
  AtDo(kPathnameTitle, [&browsed] {
    browsed = ScreenShows(kBrowser);
    Feed({tk::kKeyEsc});
  });
  EXPECT_EQ(app::LocalPathnameScreen(), app::kScreenEscaped);
  EXPECT_FALSE(browsed);
}

TEST_F(RemoteCommandsTest, AltGAndAltPInTheMainLoopOpenTheirScreens) {
  for (int key : {tk::kKeyAltG, tk::kKeyAltP}) {
    bool shown = false;
    AtDo(kPathnameTitle, [&shown] {
      shown = true;
      Feed({tk::kKeyEsc});
    });
    Feed({key});
    app::KeyboardStep();
    EXPECT_TRUE(shown) << key;
  }
  EXPECT_TRUE(peer->lines.empty());
}

}  // namespace
}  // namespace browser_test
