// The settings file and the command line: a table of settings lines and the
// settings, summary and menu highlights they leave; the file reader on real
// files; where WorkPath comes from; the command-line options and their
// refusals.
#include "app/startup_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings.h"
#include "tests/app/app_fixture.h"
#include "ui/toolkit/windows.h"

namespace app_test {
namespace {

using app::MenuHighlight;
using app::settings;

// The summary built from its fields (columns 1-26, then the menu hint).
std::string Summary(char port, const char* proto, const char* emu, const char* rate, char bits, char stop, char parity) {
  // Nothing is padded here, so callers pass proto and emu three characters wide and rate five
  // wide, right-aligned as in "  300". The result is 40 characters long. The leading std::string
  // makes each + a concatenation.
  std::string s = std::string("COM") + port + " " + proto + " " + emu + " " + rate + " " + bits + " " + stop + " " +
                  parity + "  \"ESC for menu\"";
  return s;
}

// The summary right after a reset. Rows that expect it show a line that was ignored, fell back to
// the defaults or restated them.
const std::string kDefault = Summary('1', "X  ", "SL ", " 9600", '8', '1', 'N');

// The values index MenuHighlight directly. The enum is unscoped so that they convert to int inside
// the (menu, item) pairs.
enum Menu { kCom = 2, kMethod = 3, kEmulate = 4, kBaud = 5, kLength = 6, kParity = 7 };

struct LineCase {
  std::vector<std::string> lines;
  std::string summary;
  // Only the menus named here are compared. An empty list leaves the highlights of that row
  // unchecked.
  std::vector<std::pair<int, int>> highlights;  // (menu, item)
};

class SettingsLines : public AppTest {};

// An unknown value does not act the same for every key. "B 57600" after "B 300" goes back to 9600
// and "E X" after "E T" to the default mode, but "H X" after "H E" leaves the handshake on, and "B
// 110" ends at 19200.
TEST_F(SettingsLines, EachLineSetsItsFieldsSummaryAndHighlight) {
  // The length menu covers word length and stop bits together: items 1-4 are 5 to 8 bits with one
  // stop bit, and two stop bits add 4. So 7 bits with 2 stop bits is 3 + 4 = item 7.
  const LineCase cases[] = {
      {{"b 38400"}, Summary('1', "X  ", "SL ", "38400", '8', '1', 'N'), {{kBaud, 8}}},
      {{"BAUD 3"}, Summary('1', "X  ", "SL ", "38400", '8', '1', 'N'), {{kBaud, 8}}},
      {{"B 300"}, Summary('1', "X  ", "SL ", "  300", '8', '1', 'N'), {{kBaud, 1}}},
      {{"B 600"}, Summary('1', "X  ", "SL ", "  600", '8', '1', 'N'), {{kBaud, 2}}},
      {{"B 1200"}, Summary('1', "X  ", "SL ", " 1200", '8', '1', 'N'), {{kBaud, 3}}},
      {{"B 2400"}, Summary('1', "X  ", "SL ", " 2400", '8', '1', 'N'), {{kBaud, 4}}},
      {{"B 4800"}, Summary('1', "X  ", "SL ", " 4800", '8', '1', 'N'), {{kBaud, 5}}},
      {{"B 19200"}, Summary('1', "X  ", "SL ", "19200", '8', '1', 'N'), {{kBaud, 7}}},
      {{"B 110"}, Summary('1', "X  ", "SL ", "19200", '8', '1', 'N'), {{kBaud, 7}}},
      {{"B 300", "B 57600"}, kDefault, {{kBaud, 6}}},
      {{"B 9 ANYTHING"}, kDefault, {{kBaud, 6}}},
      {{"P E", "L 8"}, Summary('1', "X  ", "SL ", " 9600", '7', '1', 'E'), {{kLength, 3}, {kParity, 3}}},
      {{"L 8", "P E"}, Summary('1', "X  ", "SL ", " 9600", '7', '1', 'E'), {{kLength, 3}, {kParity, 3}}},
      {{"S 2", "P O", "L 8"}, Summary('1', "X  ", "SL ", " 9600", '7', '2', 'O'), {{kLength, 7}, {kParity, 2}}},
      {{"L 5"}, Summary('1', "X  ", "SL ", " 9600", '5', '1', 'N'), {{kLength, 1}}},
      {{"L 6", "S 2"}, Summary('1', "X  ", "SL ", " 9600", '6', '2', 'N'), {{kLength, 6}}},
      {{"L 7", "S X"}, Summary('1', "X  ", "SL ", " 9600", '7', '1', 'N'), {{kLength, 3}}},
      {{"P S"}, Summary('1', "X  ", "SL ", " 9600", '7', '1', 'S'), {{kParity, 4}}},
      {{"P M"}, Summary('1', "X  ", "SL ", " 9600", '7', '1', 'M'), {{kParity, 5}}},
      {{"P O", "P Q"}, Summary('1', "X  ", "SL ", " 9600", '7', '1', 'N'), {{kParity, 1}}},
      {{"M XMODEM"}, kDefault, {{kMethod, 1}}},
      {{"M X1", "M XMODEM"}, Summary('1', "X1 ", "SL ", " 9600", '8', '1', 'N'), {{kMethod, 2}}},
      {{"M YMODEM"}, Summary('1', "Y1C", "SL ", " 9600", '8', '1', 'N'), {{kMethod, 4}}},
      {{"M Y"}, Summary('1', "Y C", "SL ", " 9600", '8', '1', 'N'), {{kMethod, 3}}},
      {{"M X1K"}, Summary('1', "X1C", "SL ", " 9600", '8', '1', 'N'), {{kMethod, 6}}},
      {{"METHOD X1C"}, Summary('1', "X1C", "SL ", " 9600", '8', '1', 'N'), {{kMethod, 6}}},
      {{"M XC"}, Summary('1', "X C", "SL ", " 9600", '8', '1', 'N'), {{kMethod, 5}}},
      {{"M Y1", "M Z"}, kDefault, {{kMethod, 1}}},
      {{"E T"}, Summary('1', "X  ", "T  ", " 9600", '8', '1', 'N'), {{kEmulate, 4}}},
      {{"E T LF"}, Summary('1', "X  ", "TL ", " 9600", '8', '1', 'N'), {{kEmulate, 1}}},
      {{"E S"}, Summary('1', "X  ", "S  ", " 9600", '8', '1', 'N'), {{kEmulate, 5}}},
      {{"EMULATE SERVER LF"}, kDefault, {{kEmulate, 2}}},
      {{"E T", "E X"}, kDefault, {{kEmulate, 2}}},
      {{"H E", "E T"}, Summary('1', "X  ", "T H", " 9600", '8', '1', 'N'), {{kEmulate, 4}}},
      {{"E"}, kDefault, {{kEmulate, 2}}},
      {{"# B 1200"}, kDefault, {{kBaud, 6}}},
      {{"", "   ", "COMMENT"}, kDefault, {}},
      {{"H E"}, Summary('1', "X  ", "SLH", " 9600", '8', '1', 'N'), {}},
      {{"H E", "H O"}, kDefault, {}},
      {{"H E", "H X"}, Summary('1', "X  ", "SLH", " 9600", '8', '1', 'N'), {}},
      {{"C 3"}, Summary('3', "X  ", "SL ", " 9600", '8', '1', 'N'), {{kCom, 3}}},
      {{"C 4", "COM 9"}, kDefault, {{kCom, 1}}},
      {{"  C    2  "}, Summary('2', "X  ", "SL ", " 9600", '8', '1', 'N'), {{kCom, 2}}},
      // Only the first 80 characters count: the value lies beyond them.
      {{"B" + std::string(79, ' ') + "300"}, kDefault, {{kBaud, 6}}},
      // Words are split by blanks only.
      {{"B\t300"}, kDefault, {{kBaud, 6}}},
      // The line terminator has its own key: L stays the word length.
      {{"L C"}, kDefault, {{kLength, 4}}},
      {{"COM 2", "BAUD 19200", "LENGTH 8", "STOP 1", "PARITY NONE", "METHOD X1C", "EMULATE SERVER LF", "HANDSHAKE E"},
       Summary('2', "X1C", "SLH", "19200", '8', '1', 'N'),
       {{kCom, 2}, {kBaud, 7}, {kLength, 4}, {kParity, 1}, {kMethod, 6}, {kEmulate, 2}}},
  };
  for (const LineCase& c : cases) {
    // Settings and highlights are shared state, so without this reset a row would start from what
    // the row before it left.
    app::ResetSharedState();
    std::string label;
    for (const std::string& l : c.lines) {
      // On a failure the label shows the row's lines in order, for example [P E][L 8].
      label += "[" + l + "]";
      app::ApplySettingsLine(l);
    }
    EXPECT_EQ(app::SettingsSummary, c.summary) << label;
    for (auto [menu, item] : c.highlights) EXPECT_EQ(MenuHighlight[menu], item) << label << " menu " << menu;
    // The pairs stay in step whatever the lines did.
    EXPECT_EQ(settings.WordLengthCode, settings.DataBits - 5) << label;
    EXPECT_EQ(settings.StopBitsCode, settings.StopBits - 1) << label;
    // Reads as an implication: 8 data bits are allowed only without parity. That is why "P E" and
    // "L 8" give 7 bits in either order.
    EXPECT_TRUE(settings.DataBits != 8 || settings.ParityCode == app::kParityNone) << label;
  }
}

// The lines build on one another here, as nothing is reset between them.
TEST_F(SettingsLines, FieldsBehindTheSummary) {
  // Protocol X is the default, so another one is set first. Otherwise the checks after "m z" would
  // hold even if that line did nothing.
  app::ApplySettingsLine("M Y1");
  app::ApplySettingsLine("m z");
  EXPECT_EQ(settings.Protocol, "X");
  EXPECT_FALSE(settings.Use1k || settings.UseCrc || settings.YmodemBatch);

  app::ApplySettingsLine("M Y");
  EXPECT_EQ(settings.Protocol, "Y");
  EXPECT_TRUE(!settings.Use1k && settings.UseCrc && settings.YmodemBatch);

  app::ApplySettingsLine("B 38400");
  app::ApplySettingsLine("P E");
  // BaudCode runs one ahead of the menu item: 38400 is item 8 in the table above and code 9 here.
  EXPECT_EQ(settings.BaudCode, 9);
  EXPECT_EQ(settings.ParityCode, app::kParityEven);
  // No L line was given. Setting even parity alone brought the word length down from 8 to 7.
  EXPECT_EQ(settings.DataBits, 7);

  app::ApplySettingsLine("E T");
  EXPECT_EQ(settings.Mode, 'T');
  // The line feed is on by default, so E without the word LF has to switch it off.
  EXPECT_FALSE(settings.AddLineFeed);

  // A value that Q does not know must leave the announcements on; the next call shows one that
  // turns them off.
  app::ApplySettingsLine("Q X");
  EXPECT_TRUE(settings.AnnounceChanges);
  app::ApplySettingsLine("QUIET SILENT");
  EXPECT_FALSE(settings.AnnounceChanges);

  // NO acts on its second word, so a line that names something else must leave the colour alone.
  app::ApplySettingsLine("NO SOUND");
  EXPECT_TRUE(settings.Colour);
  app::ApplySettingsLine("NO COLOR");
  EXPECT_FALSE(settings.Colour);
}

TEST_F(SettingsLines, TerminatorKeyPicksCrLfAndTheirPairs) {
  struct Case {
    const char* line;
    const char* terminator;
  };
  // Two equal words give one character, and an unknown second word is ignored, so "T CR XX" is a
  // plain CR. "T X" ends at the default, a line feed.
  const Case cases[] = {
      {"T CR", "\r"},          {"T LF", "\n"},           {"TERMINATOR CR LF", "\r\n"},
      {"T LF CR", "\n\r"},     {"T CR CR", "\r"},        {"t lf lf", "\n"},
      {"T X", "\n"},           {"T CR XX", "\r"},
  };
  for (const Case& c : cases) {
    app::ResetSharedState();
    app::ApplySettingsLine(c.line);
    EXPECT_EQ(settings.LineTerminator, c.terminator) << c.line;
    // A terminator line has to set both copies, or the saved one would still hold the earlier
    // terminator.
    EXPECT_EQ(app::SavedTerminator, c.terminator) << c.line;
  }
}

class SettingsFile : public AppTest {};

TEST_F(SettingsFile, ReadsEveryLineInOrderWithDosLineEnds) {
  // The overlong line of Z's stands before "B 1200" to show that reading picks up again at the
  // next line. The two B lines show that the later one wins.
  WriteFile(dir / "QUOLAN.CFG",
            "COM 2\r\nB 300\r\nM X1\r\n" + std::string(100, 'Z') + "\r\nB 1200\r\nE T LF");  // last line without LF
  app::ReadSettingsFile();
  // PortIndex counts from zero, so COM 2 is index 1.
  EXPECT_EQ(settings.PortIndex, 1);
  EXPECT_EQ(settings.BaudCode, 4);
  EXPECT_EQ(settings.Protocol, "X1");  // the CR is no part of the word
  EXPECT_EQ(settings.Mode, 'T');
  EXPECT_TRUE(settings.AddLineFeed);
  EXPECT_EQ(app::CommandLine, "E T LF");  // the line buffer holds the last line
}

TEST_F(SettingsFile, CtrlZEndsTheFileAndLongLinesAreCut) {
  // The 3 stands in column 92, so the cut at 80 leaves a key without a value. The newline after
  // \x1A also ends the hex escape; with a B directly behind it, the compiler would read \x1AB.
  WriteFile(dir / "QUOLAN.CFG", "B 300\n" + std::string(90, 'C') + " 3\nB 600\x1A\nB 1200\n");
  app::ReadSettingsFile();
  EXPECT_EQ(settings.BaudCode, 3);    // 600: the line before the Ctrl-Z counts, the one after it not
  EXPECT_EQ(settings.PortIndex, 0);   // the value beyond column 80 was cut off
}

TEST_F(SettingsFile, AFileThatCannotBeReadEndsTheProgramWithItsErrorNumber) {
  fs::create_directory(dir / "QUOLAN.CFG");  // found, but a directory cannot be read as a file
  settings.SettingsFileName = "QUOLAN.CFG";
  const std::optional<int> code = ExitCodeOf([] { app::ReadSettingsFile(); });
  // An empty result means that the reader returned instead of ending the program. The assertion
  // stops the test before the dereference below.
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
}

class StartupOptions : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ui::toolkit::SaveScreen(1);
  }
  void TearDown() override {
    ui::toolkit::DropScreen(1);
    // The arguments are global, so they are cleared to keep one test's options out of the next.
    app::ProgramArguments.clear();
    AppTest::TearDown();
  }
};

TEST_F(StartupOptions, WithoutFileTheWorkPathIsTheCurrentDirectoryAndTheOptionsApply) {
  // The lower-case n must work like N, which is checked below by the colour being off.
  app::ProgramArguments = {"2", "n"};
  app::ApplyStartupOptions();
  EXPECT_EQ(settings.WorkPath, DirWithSlash());
  EXPECT_EQ(settings.PortIndex, 1);
  EXPECT_EQ(MenuHighlight[kCom], 2);
  EXPECT_FALSE(settings.Colour);
  EXPECT_EQ(SummaryOnScreen(), Summary('2', "X  ", "SL ", " 9600", '8', '1', 'N'));
}

TEST_F(StartupOptions, HandshakeOptionSwitchesTheHandshakeOn) {
  app::ProgramArguments = {"HANDSHAKE"};
  app::ApplyStartupOptions();
  EXPECT_TRUE(settings.Handshake);
  EXPECT_EQ(SummaryOnScreen(), Summary('1', "X  ", "SLH", " 9600", '8', '1', 'N'));
}

TEST_F(StartupOptions, AFileInTheCurrentDirectoryWinsOverAnyOption) {
  WriteFile(dir / "QUOLAN.CFG", "B 2400\n");
  // These would end the program, so getting as far as the checks below shows that the options were
  // not applied.
  app::ProgramArguments = {"X", "Y", "Z"};  // would show the usage
  app::ApplyStartupOptions();
  EXPECT_EQ(settings.BaudCode, 5);
  EXPECT_EQ(settings.WorkPath, DirWithSlash());
  EXPECT_EQ(SummaryOnScreen(), Summary('1', "X  ", "SL ", " 2400", '8', '1', 'N'));
}

TEST_F(StartupOptions, AFileFoundAlongPathGivesItsDirectoryAsWorkPath) {
  // The file lies below the current directory but not in it, so only the search along PATH can
  // find it.
  fs::create_directories(dir / "elsewhere" / "tools");
  WriteFile(dir / "elsewhere" / "tools" / "quolan.cfg", "E T\n");
  // canonical needs an existing path, so it comes after the directories are made. It resolves
  // symbolic links, and the expected WorkPath is built from its result.
  const std::string tools = fs::canonical(dir / "elsewhere" / "tools").string();
  // The first entry does not exist, and the search has to go on past it to the second.
  setenv("PATH", ("/nonexistent-quolan-dir:" + tools).c_str(), 1);
  app::ApplyStartupOptions();
  EXPECT_EQ(settings.Mode, 'T');
  EXPECT_EQ(settings.WorkPath, tools + "/");
  // The file on disk has a lower-case name, yet the settings name ends in upper case. Mode T above
  // proves that the file was read all the same.
  EXPECT_EQ(settings.SettingsFileName, tools + "/QUOLAN.CFG");
}

TEST_F(StartupOptions, BadOptionsEndTheProgramWithTheirTextOnScreenAndStatusTwo) {
  struct Case {
    std::vector<std::string> params;
    std::string first_line;  // what the screen shows at the top
  };
  // A port needs more than a leading digit: "2X" is refused as a bad port, not taken as port 2.
  // The eleven-digit number does not fit in 32 bits and must be refused too, not wrapped round to
  // some valid port. An empty argument gets the usage.
  const Case cases[] = {
      {{"5"}, app::kBadPortText},
      {{"2X"}, app::kBadPortText},
      {{"0"}, app::kBadPortText},
      {{"1", "99999999999"}, app::kBadPortText},
      {{"X"}, app::kUsageLines[0]},
      {{""}, app::kUsageLines[0]},
      {{"1", "N", "H"}, app::kUsageLines[0]},
  };
  for (const Case& c : cases) {
    // Screen and kept messages are emptied for each case, since several cases expect the same text
    // and a leftover would let the next one pass.
    platform::screen::ClearTextWindow();
    app::ClearKeptMessages();
    std::string seen;
    // The text is on the screen while the closing message shows.
    clock.Schedule(1000, [&seen] { seen = platform::screen::RowText(1); });
    app::ProgramArguments = c.params;
    const std::optional<int> code = ExitCodeOf([] { app::ApplyStartupOptions(); });
    ASSERT_TRUE(code.has_value()) << c.params.size();
    EXPECT_EQ(*code, 2) << "a wrong command line ends as Linux programs end on one";
    // Only the beginning is compared, because RowText returns the row with its trailing blanks.
    EXPECT_EQ(seen.substr(0, c.first_line.size()), c.first_line);
    // ... and it is kept, to be printed again once the terminal is back.
    const std::vector<std::string> kept = app::KeptMessages();
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(kept.front().find(c.first_line), std::string::npos);
    // The callback holds a reference to seen, which goes away at the end of this pass, so a
    // callback that has not run must not stay scheduled.
    clock.ClearSchedule();
  }
}

TEST_F(StartupOptions, UsageTextHasItsFiveLines) {
  app::ProgramArguments = {"-h"};
  std::string rows[5];
  clock.Schedule(1000, [&rows] {
    // Screen rows count from 1 and the array from 0. The rows are copied while the program is
    // still running, before it ends.
    for (int i = 0; i < 5; ++i) rows[i] = platform::screen::RowText(i + 1);
  });
  ASSERT_TRUE(ExitCodeOf([] { app::ApplyStartupOptions(); }).has_value());
  for (int i = 0; i < 5; ++i) {
    const std::string want = app::kUsageLines[i];
    // The padding also checks that the rest of the row is blank. A usage line longer than 80
    // characters would make the unsigned subtraction wrap, and building the string would throw.
    EXPECT_EQ(rows[i], want + std::string(80 - want.size(), ' ')) << i;
  }
  // The loop compares the screen with the table the text comes from, so a changed wording would
  // pass there. This literal pins the first line, with its trailing blank.
  EXPECT_EQ(std::string(app::kUsageLines[0]), "USAGE: \"QUOLAN [option] ... \" ");
}

}  // namespace
}  // namespace app_test
