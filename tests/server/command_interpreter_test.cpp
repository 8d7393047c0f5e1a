// The command interpreter on a scripted peer (the FakePc) and the fake
// clock: field splitting and the protocol table, the error texts, CD,
// DELETE, HANDSHAKE and its EOT, T, the byte read after every line, the
// echo, and the listing and free-space replies received by a scripted
// XMODEM/YMODEM receiver.
#include "server/command_interpreter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include "app/settings.h"
#include "platform/dos/clock.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/pc/fake_pc.h"
#include "platform/screen/screen.h"
#include "serial/serial_port.h"
#include "tests/server/fake_receiver.h"
#include "tests/server/temp_dir.h"
#include "ui/messages.h"
#include "xymodem/packet.h"
#include "xymodem/wire.h"

namespace server {
namespace {

namespace dos = platform::dos;
namespace screen = platform::screen;
using server_test::TempDir;

const std::string kField1Error = "Error Command Field #1: \"X\",\"Y\",\"C\" or \"D\" expected!";
const std::string kField2Error = "Error Command Field #2: \"T\", \"R\", \"D\" or \"S\" expected!";
const std::string kField3Error = "Error Command Field #3: \"S\" or \"L\" expected!";
const std::string kSyntaxError = "Syntax Error: No Command Fields to Process!";
const std::string kHandshakeError = "HANDSHAKE Error Command Field #2: E or O expected!";

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dos::SetClock(&clock_);
    platform::pc::SetMachine(&pc_);
    screen::StartHeadless();
    app::ResetSharedState();
    ui::InitDialogs();
    screen::SetTextWindow(1, 1, 80, 24);
    screen::ClearTextWindow();
    serial::InitVectorTable();
    serial::InitSerial();
    serial::OpenPort(0, 7, 4, 3, 0);
    app::settings.PortIndex = 0;
    app::settings.WorkPath = tmp_.path() + "/";
    dos::SetHaltHandler(dos::ThrowHaltCalled);
    pc_.on_transmit = [this](uint8_t b) {
      sent_.push_back({clock_.Millis(), b});
      receiver_.OnByte(b);
    };
    StartListening();  // as the program starts: no line of an earlier test's is in the making
    Sample();
  }

  void TearDown() override {
    clock_.ClearSchedule();
    serial::ClosePort(app::settings.PortIndex);
    serial::UnhookAllVectors();
    dos::SetExitProc(nullptr);
    dos::SetHaltHandler(nullptr);
    pc_.on_transmit = nullptr;
    platform::pc::SetMachine(nullptr);
    screen::Stop();
    dos::SetClock(nullptr);
    app::ResetSharedState();
  }

  // Row 17 (the text row of a message window at row 15) every 100 ms of
  // fake time, as long as the test runs.
  void Sample() {
    std::string row = screen::RowText(17);
    if (row.find_first_not_of(' ') != std::string::npos && (rows_.empty() || rows_.back() != row)) {
      rows_.push_back(row);
    }
    clock_.Schedule(100, [this] { Sample(); });
  }

  // The peer sends `bytes`; the main loop serves until the ring is empty.
  void Serve(const std::string& bytes) {
    rows_.clear();
    sent_.clear();
    start_ms_ = clock_.Millis();
    pc_.Receive(bytes);
    while (serial::ByteAvailable()) RunServerCommand();
  }

  bool Shown(const std::string& text) const {
    for (const std::string& row : rows_) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Everything shown at row 17 since the last Serve, for failure reports.
  std::string ShownRows() const {
    std::string all;
    for (const std::string& row : rows_) all += "[" + row + "]\n";
    return all;
  }

  std::string Summary() { return screen::RowText(25).substr(39, 40); }

  // The bytes sent to the peer since the last Serve.
  std::string SentBytes() const {
    std::string bytes;
    for (const Sent& s : sent_) bytes += static_cast<char>(s.byte);
    return bytes;
  }

  struct Sent {
    int64_t ms;
    uint8_t byte;
  };

  dos::FakeClock clock_;
  platform::pc::FakePc pc_;
  TempDir tmp_;
  server_test::FakeReceiver receiver_{pc_, clock_};
  std::vector<std::string> rows_;
  std::vector<Sent> sent_;
  int64_t start_ms_ = 0;
};

// ---- fields, the protocol table and the error texts ----------------------

struct LineCase {
  const char* line;
  std::string protocol_before;
  std::string message;         // "" when no message may be shown
  std::string protocol_after;
  const char* file_spec;       // nullptr: FileSpec is not the line's business
};

TEST_F(ServerTest, LinesGiveTheirErrorsAndSetTheProtocolByTheTable) {
  const LineCase cases[] = {
      {"x T A\r", "Y1", kField1Error, "Y1", nullptr},
      {"X t A\r", "Y1", kField2Error, "X", "A"},
      {"XC t\r", "X", kField2Error, "XC", ""},
      {"XCRC t\r", "X", kField2Error, "XC", ""},
      {"X1 t\r", "X", kField2Error, "X1", ""},
      {"X1K t\r", "X", kField2Error, "X1C", ""},
      {"X1CC t\r", "X", kField2Error, "X1C", ""},
      {"XZ t B\r", "Y", kField2Error, "Y", "B"},
      {"Xc t\r", "X1", kField2Error, "X1", ""},
      {"Y t\r", "X", kField2Error, "Y", ""},
      {"Y1 t\r", "X", kField2Error, "Y1", ""},
      {"YMODEM t\r", "X", kField2Error, "Y1", ""},
      {"X\r", "XC", kField2Error, "X", ""},
      {"X D\r", "X", kField3Error, "X", ""},
      {"X D l\r", "X", kField3Error, "X", "l"},
      {"X D list\r", "X", kField3Error, "X", "list"},
      {"A T NAME\r", "X", kField1Error, "X", nullptr},
      {"   \r", "X", kSyntaxError, "X", nullptr},
      {"\n", "X", kSyntaxError, "X", nullptr},
      {"H O\r\n", "X", "", "X", nullptr},
      {" \tX1 t\r", "X", kField2Error, "X1", ""},  // a tab is not kept
      {"   X   t   A  \r", "X", kField2Error, "X", "A"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "line \"" << c.line << "\"");
    app::SelectProtocol(c.protocol_before);
    app::FileSpec = "unchanged";
    Serve(c.line);
    if (c.message.empty()) {
      EXPECT_TRUE(rows_.empty()) << ShownRows();
    } else {
      EXPECT_TRUE(Shown(c.message)) << ShownRows();
    }
    EXPECT_EQ(app::settings.Protocol, c.protocol_after);
    const app::ProtocolInfo* info = app::FindProtocol(c.protocol_after);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(app::settings.Use1k, info->use1k);
    EXPECT_EQ(app::settings.UseCrc, info->useCrc);
    EXPECT_EQ(app::settings.YmodemBatch, info->ymodemBatch);
    if (c.file_spec != nullptr) {
      EXPECT_EQ(app::FileSpec, c.file_spec);
    }
    EXPECT_EQ(app::CommandLine, "");
    EXPECT_TRUE(sent_.empty()) << "nothing goes to the peer";
  }
}

TEST_F(ServerTest, ProtocolChangeRedrawsTheSummary) {
  Serve("X1C t\r");
  EXPECT_EQ(Summary().substr(5, 3), "X1C");
  Serve("Y t\r");
  EXPECT_EQ(Summary().substr(5, 3), "Y C");
  EXPECT_EQ(Summary(), app::SettingsSummary);
}

TEST_F(ServerTest, BackspaceStaysInItsField) {
  Serve("X t AB\bC\r");
  EXPECT_EQ(app::FileSpec, "AB\bC");
}

TEST_F(ServerTest, EightyFirstCharacterIsDropped) {
  std::string name(100, 'N');
  Serve("X t " + name + "\r");
  EXPECT_EQ(app::FileSpec, name.substr(0, 76));
  EXPECT_TRUE(Shown(kField2Error));
}

TEST_F(ServerTest, ControlBytesOtherThanBackspaceAreNotKept) {
  Serve(std::string("X t A\x01\x7f\x1b\xffZ\r", 11));
  EXPECT_EQ(app::FileSpec, "AZ");
}

TEST_F(ServerTest, ByteAfterTheLineStartsTheNextLineUnechoed) {
  Serve("x\rH E\r");
  EXPECT_TRUE(app::settings.Handshake);
  EXPECT_EQ(screen::RowText(2).substr(0, 3), " E ") << "the H was not echoed";
}

TEST_F(ServerTest, EchoSettlesTheCursorAtTheLineEnd) {
  Serve("AB\r");
  EXPECT_EQ(screen::RowText(1).substr(0, 3), "AB ");
  EXPECT_EQ(screen::CursorCol(), 1);
  EXPECT_EQ(screen::CursorRow(), 2);

  Serve("CDE\n");  // an LF moves down; the settling CR goes to column 1
  EXPECT_EQ(screen::RowText(2).substr(0, 4), "CDE ");
  EXPECT_EQ(screen::CursorCol(), 1);
  EXPECT_EQ(screen::CursorRow(), 3);

  app::settings.AddLineFeed = false;
  Serve("FG\r");  // without the added LF the next line overwrites this one
  EXPECT_EQ(screen::CursorCol(), 1);
  EXPECT_EQ(screen::CursorRow(), 3);
}

// ---- T ends the program ---------------------------------------------------

TEST_F(ServerTest, AnyWordBeginningWithTEndsTheProgram) {
  for (const char* line : {"T\r", "TERMINATE\r", "Tx y z\r", "  T\r"}) {
    SCOPED_TRACE(line);
    app::CommandLine.clear();
    pc_.Receive(line);
    bool halted = false;
    try {
      while (serial::ByteAvailable()) RunServerCommand();
    } catch (const dos::HaltCalled& halt) {
      halted = true;
      EXPECT_EQ(halt.code, 0);
    }
    EXPECT_TRUE(halted);
    serial::FlushRx();
    // Halt ran the exit chain, which closed the port: open it again.
    serial::InitVectorTable();
    serial::InitSerial();
    serial::OpenPort(0, 7, 4, 3, 0);
    app::settings.PortIndex = 0;
  }
}

// ---- HANDSHAKE and the EOT after every executed line ----------------------

TEST_F(ServerTest, HandshakeSwitchesAndRedrawsTheSummary) {
  Serve("H E\r");
  EXPECT_TRUE(app::settings.Handshake);
  EXPECT_EQ(Summary()[11], 'H');
  ASSERT_EQ(sent_.size(), 1u) << "switching the handshake on is answered with EOT";

  Serve("HANDSHAKE O\r");
  EXPECT_FALSE(app::settings.Handshake);
  EXPECT_EQ(Summary()[11], ' ');
  EXPECT_TRUE(sent_.empty()) << "switching it off is not";

  for (const char* line : {"H\r", "H e\r", "H X\r"}) {
    SCOPED_TRACE(line);
    Serve(line);
    EXPECT_TRUE(Shown(kHandshakeError)) << ShownRows();
    EXPECT_FALSE(app::settings.Handshake);
  }
}

TEST_F(ServerTest, WithHandshakeOnEveryExecutedLineIsFollowedByEot) {
  app::settings.Handshake = true;
  struct Case {
    const char* line;
    int64_t message_ms;  // how long the line's message stays
  } cases[] = {
      {"H E\r", 0}, {"x\r", 2000}, {"   \r", 2000}, {"X t\r", 2000},
      {"C /no/such/dir\r", 2000}, {"D /no/such/file\r", 2000}, {"X D\r", 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Serve(c.line);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].byte, 4);
    // The line's work, the one-tick read for the next byte (about 55 ms),
    // then 200 ms.
    int64_t after = sent_[0].ms - start_ms_ - c.message_ms;
    EXPECT_GE(after, 200 + 55);
    EXPECT_LE(after, 200 + 130);
  }
  Serve("AB");  // no line end: nothing executed, nothing sent
  EXPECT_TRUE(sent_.empty());
}

// ---- CD -------------------------------------------------------------------

TEST_F(ServerTest, ChangeDirectory) {
  const std::string root = dos::GetCurrentDir();
  const std::string long_name = "abcdefghijklmnopqrstuvwxyz0123";  // 30 characters
  std::filesystem::create_directory("sub");
  std::filesystem::create_directory(long_name);
  std::filesystem::create_directory(long_name.substr(0, 20));

  Serve("CD sub\r");
  EXPECT_EQ(dos::GetCurrentDir(), root + "/sub");
  Serve("C ..\r");
  EXPECT_EQ(dos::GetCurrentDir(), root);

  // The whole path counts: its first 20 characters name another directory.
  Serve("C " + long_name + "\r");
  EXPECT_EQ(dos::GetCurrentDir(), root + "/" + long_name);
  Serve("C " + root + "\\sub\r");  // a backslash reads as a slash
  EXPECT_EQ(dos::GetCurrentDir(), root + "/sub");
  EXPECT_TRUE(rows_.empty()) << ShownRows();

  Serve("C nowhere\r");
  EXPECT_TRUE(Shown("CD Error: Unable to find directory!")) << ShownRows();
  EXPECT_EQ(dos::GetCurrentDir(), root + "/sub");
  Serve("C\r");
  EXPECT_TRUE(Shown("CD Error Command Field #2: path expected!")) << ShownRows();
  EXPECT_EQ(app::CommandLine, "");
}

// ---- DELETE ---------------------------------------------------------------

TEST_F(ServerTest, DeleteAndItsErrors) {
  const std::string long_name = "abcdefghijklmnopqrstuvwxyz.txt";
  TempDir::File("GONE.TXT", 3, 0);
  TempDir::File("KEEP.TXT", 3, 0, 0444);
  TempDir::File(long_name, 3, 0);
  TempDir::File(long_name.substr(0, 20), 3, 0);

  struct Case {
    std::string line;
    std::string message;      // "" for none
    std::string gone;         // a file that must be gone afterwards
  } cases[] = {
      {"D GONE.TXT\r", "", "GONE.TXT"},
      {"DELETE " + long_name + "\r", "", long_name},
      {"D GONE.TXT\r", "DELETE Error: Unable to find file!", ""},
      {"D KEEP.TXT\r", "DELETE Error: File access denied!", ""},
      {"D *.txt\r", "DELETE Error: File not found!", ""},
      {"D nodir/x.txt\r", "DELETE Error: Unable to find file!", ""},
      {"D\r", "DELETE Error Command Field #2: pathname expected!", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Serve(c.line);
    if (c.message.empty()) {
      EXPECT_TRUE(rows_.empty()) << ShownRows();
    } else {
      EXPECT_TRUE(Shown(c.message)) << ShownRows();
    }
    if (!c.gone.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.gone));
    }
    EXPECT_EQ(app::CommandLine, "");
  }
  EXPECT_TRUE(std::filesystem::exists("KEEP.TXT")) << "a read-only file is kept";
  EXPECT_TRUE(std::filesystem::exists(long_name.substr(0, 20))) << "the 20-character namesake is kept";
}

// ---- the listing and free-space replies -----------------------------------

TEST_F(ServerTest, DirectoryListingReplyIsSentAndDeleted) {
  TempDir::File("AUTOEXEC.BAT", 1234, server_test::UtcTime(1995, 3, 7, 14, 5));
  receiver_.Start(/*crc=*/false, /*ymodem=*/false);
  Serve("X D L\r");
  EXPECT_TRUE(app::TransferOk);
  ASSERT_EQ(receiver_.files.size(), 1u);
  const std::string& listing = receiver_.files[0].data;
  EXPECT_EQ(listing.substr(0, 14), "$QUOLAN$.DIR\n\n");
  EXPECT_NE(listing.find("\nAUTOEXEC BAT     1234 03-07-95  2:05p N-----\n"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("\nDIR      LST        0 "), std::string::npos) << "the listing lists itself";
  EXPECT_EQ(app::FileSpec, app::settings.WorkPath + "DIR.LST");
  EXPECT_FALSE(std::filesystem::exists("DIR.LST"));

  receiver_.Start(/*crc=*/true, /*ymodem=*/false);
  Serve("XC D S\r");
  ASSERT_EQ(receiver_.files.size(), 1u);
  EXPECT_NE(receiver_.files[0].data.find("\nAUTOEXEC BAT\n"), std::string::npos);
}

TEST_F(ServerTest, FreeSpaceReplyNamesTheDriveAsAsked) {
  for (const char* line : {"X S\r", "X S C:\r"}) {
    SCOPED_TRACE(line);
      receiver_.Start(/*crc=*/false, /*ymodem=*/false);
    Serve(line);
    EXPECT_TRUE(app::TransferOk);
    ASSERT_EQ(receiver_.files.size(), 1u);
    std::string expected = std::string("$QUOLAN$.SPC\n\nFree Space on drive ") +
                           (line[4] == 'C' ? 'C' : '@') + ": is ";
    EXPECT_EQ(receiver_.files[0].data.substr(0, expected.size()), expected);
    EXPECT_EQ(app::FileSpec, "FREE.SPC");
    EXPECT_FALSE(std::filesystem::exists("FREE.SPC"));
  }
}

// In YMODEM the reply is a batch of one file, closed with the empty header,
// so a standard batch receiver ends cleanly and no request byte of it is
// left to land in the next command line.
TEST_F(ServerTest, YmodemRepliesCloseTheirBatch) {
  for (const char* line : {"Y D L\r", "Y1 S\r"}) {
    SCOPED_TRACE(line);
      receiver_.Start(/*crc=*/true, /*ymodem=*/true);
    Serve(line);
    EXPECT_TRUE(app::TransferOk);
    ASSERT_EQ(receiver_.files.size(), 1u);
    EXPECT_EQ(receiver_.files[0].name, line[2] == 'D' ? "DIR.LST" : "FREE.SPC");
    EXPECT_EQ(receiver_.files[0].data.substr(0, 9), "$QUOLAN$.");
    EXPECT_TRUE(receiver_.batch_closed);
    clock_.Advance(1000);
    EXPECT_FALSE(serial::ByteAvailable());
    EXPECT_EQ(app::CommandLine, "");
  }
}

// The peer asked for a reply and waits for it: it is told (CAN twice) that
// none comes, once the message has been shown.
TEST_F(ServerTest, ListingThatCannotBeWrittenIsReportedNotSentAndThePeerTold) {
  app::settings.WorkPath = tmp_.path() + "/no/such/dir/";
  Serve("X D L\r");
  EXPECT_TRUE(Shown("DIR Error: Unable to write listing file!")) << ShownRows();
  EXPECT_FALSE(app::TransferOk);
  EXPECT_EQ(SentBytes(), "\x18\x18");
  EXPECT_GE(sent_.front().ms - start_ms_, 2000);

  // FREE.SPC goes into the current directory: make its name unusable.
  std::filesystem::create_symlink(tmp_.path() + "/elsewhere", "FREE.SPC");
  app::TransferOk = true;
  Serve("X S\r");
  EXPECT_TRUE(Shown("SPACE Error: Unable to write free space file!")) << ShownRows();
  EXPECT_FALSE(app::TransferOk);
  EXPECT_EQ(SentBytes(), "\x18\x18");
  EXPECT_FALSE(std::filesystem::exists(tmp_.path() + "/elsewhere"));
}

TEST_F(ServerTest, TransmitCommandSendsTheNamedFile) {
  TempDir::File("DATA.BIN", 300, 0);
  receiver_.Start(/*crc=*/true, /*ymodem=*/false);
  Serve("X1C T DATA.BIN\r");
  EXPECT_TRUE(app::TransferOk);
  ASSERT_EQ(receiver_.files.size(), 1u);
  EXPECT_EQ(receiver_.files[0].data, std::string(300, 'x'));
  EXPECT_EQ(receiver_.blocks, 1) << "one 1k block";
}

// "X R name": a name from the peer gets the rule a YMODEM header's name
// gets: its last component, in the current directory, nothing unsafe. A
// refused one is refused before anything is asked of the sender, which is
// told (CAN twice) after the message.
TEST_F(ServerTest, ReceiveNamesFollowTheRuleOfEveryNameFromThePeer) {
  std::filesystem::create_directory("sub");
  struct Case {
    std::string line;
    std::string file;  // where the file lands; "" when refused
  } cases[] = {
      {"XC R q\bw\r", ""},
      {"XC R .QLN3c44b3.$$$\r", ""},
      {"XC R sub/..\r", ""},
      {"XC R sub/into.txt\r", "into.txt"},
      {"XC R ..\\up.txt\r", "up.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A sender that answers the first prompt with one block, then EOT.
    uint8_t data[128];
    std::fill(std::begin(data), std::end(data), 'd');
    uint8_t frame[xymodem::kMaxBlockBytes];
    const std::string block(reinterpret_cast<char*>(frame), xymodem::FrameBlock(1, 128, data, true, frame));
    int step = 0;
    pc_.on_transmit = [&](uint8_t b) {
      sent_.push_back({clock_.Millis(), b});
      if (b == xymodem::kCrcRequest && step == 0) {
        ++step;
        clock_.Schedule(10, [&] { pc_.Receive(block); });
      } else if (b == xymodem::kAck && step == 1) {
        ++step;
        clock_.Schedule(10, [&] { pc_.Receive("\x04"); });
      }
    };
    Serve(c.line);
    if (c.file.empty()) {
      EXPECT_TRUE(Shown("Refused unsafe file name")) << ShownRows();
      EXPECT_FALSE(app::TransferOk);
      EXPECT_EQ(SentBytes(), "\x18\x18");
    } else {
      EXPECT_TRUE(app::TransferOk);
      EXPECT_EQ(server_test::ReadWhole(c.file), std::string(128, 'd'));
      std::filesystem::remove(c.file);
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"sub"}) << "nothing left, nothing under another name";
    EXPECT_TRUE(std::filesystem::is_empty("sub"));
  }
}

// A refusal is a give-up like any other: what the peer sends for the
// transfer (its prompts while the message shows, its own cancel once told)
// goes, and the command its client writes as soon as its program gave up
// is carried out whole, without a quiet second first.
TEST_F(ServerTest, TheCommandRightAfterARefusalIsCarriedOutWhole) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  const std::string root = dos::GetCurrentDir();
  app::settings.WorkPath = tmp_.path() + "/no/such/dir/";  // DIR.LST cannot be written
  std::filesystem::create_symlink(tmp_.path() + "/elsewhere", "FREE.SPC");  // nor FREE.SPC
  const std::string lrzsz_cancel = std::string(10, '\x18') + std::string(10, '\b');
  struct Case {
    const char* what;
    const char* line;
    const char* prompts;  // the peer's, while the message shows
    std::string answer;   // the peer's, right after the server's CAN CAN
    bool changes;         // the next command (CD sub) was carried out; else H E
  } cases[] = {
      {"an unsafe X R name, sx", "XC R ..\r", "", lrzsz_cancel + "H E\r", false},
      {"an unsafe X R name, CD next", "XC R ..\r", "", lrzsz_cancel + "C sub\r", true},
      {"a listing that cannot be written, rx", "X D L\r", "CCC", lrzsz_cancel + "H E\r", false},
      {"a listing, python3-xmodem's last prompt, then CD", "X D L\r", "CC", "CC sub\r", true},
      {"a listing, a prompt, then CD", "XC D L\r", "\x15\x15", "CD sub\r", true},
      {"a free-space report that cannot be written", "X S\r", "\x15", "\x15H E\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(dos::ChangeDir(root), dos::kOk);
    app::settings.Handshake = false;
    for (int i = 0; c.prompts[i] != '\0'; ++i) {
      const char prompt = c.prompts[i];
      clock_.Schedule(300 + 600 * i, [this, prompt] { pc_.Receive(std::string(1, prompt)); });
    }
    int cans = 0;
    pc_.on_transmit = [&](uint8_t b) {
      sent_.push_back({clock_.Millis(), b});
      if (b == xymodem::kCan && ++cans == 2) clock_.Schedule(5, [&] { pc_.Receive(c.answer); });
    };
    Serve(c.line);
    EXPECT_FALSE(app::TransferOk);
    EXPECT_EQ(cans, 2);
    EXPECT_EQ(dos::GetCurrentDir(), c.changes ? root + "/sub" : root);
    EXPECT_EQ(app::settings.Handshake, !c.changes);
    EXPECT_EQ(app::CommandLine, "");
  }
}

// ---- bad input ------------------------------------------------------------

TEST_F(ServerTest, RandomBytesAreSurvived) {
  std::mt19937 random(5);
  std::string junk;
  while (junk.size() < 500) {
    char c = static_cast<char>(random() & 0xFF);
    if (c != '\r' && c != '\n') junk += c;
  }
  // The first kept character must not start a command that acts on the disk
  // or ends the program.
  for (char& c : junk) {
    if (c == '\b' || (c > ' ' && c <= '~')) {
      c = '#';
      break;
    }
  }
  Serve(junk + "\r");
  EXPECT_EQ(app::CommandLine, "");
  Serve("H E\r");
  EXPECT_TRUE(app::settings.Handshake) << "the next command is served";
}

// ---- what a line is: a transfer's leftovers, lines not received whole -----

const std::string kIncomplete = "Syntax Error: Incomplete Command Line!";

// A block as a sender sends it again, its data a text with line ends and
// command-like lines in it.
std::string RepeatedBlock(bool crc) {
  std::string data = "notes\r\nD victim\r\nT\r\n";
  data.resize(128, ' ');
  uint8_t frame[xymodem::kMaxBlockBytes];
  const int n = xymodem::FrameBlock(9, 128, reinterpret_cast<const uint8_t*>(data.data()), crc, frame);
  return std::string(reinterpret_cast<char*>(frame), static_cast<std::size_t>(n));
}

TEST_F(ServerTest, ATransfersLeftoversNeverBecomePartOfTheNextLine) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  const std::string root = dos::GetCurrentDir();
  const char* const kRefused = "X T missing.bin\r";
  const char* const kGood = "X T there.bin\r";
  const std::string lrzsz_cancel = std::string(10, '\x18') + std::string(10, '\b');
  struct Case {
    const char* what;
    const char* before;  // a get the line follows: "", a refused one, one that works
    std::string bytes;
    bool deletes;    // the line deleted "victim"
    bool changes;    // the line changed into "sub"
    bool handshake;  // the line switched the handshake on
  } cases[] = {
      {"prompts before C path", "", "CCCCC sub\r", false, true, false},
      {"CD spelled out", "", "CD sub\r", false, true, false},
      {"prompts, NAKs and CANs before H E", "", "CCC\x15\x15\x18\x18H E\r", false, false, true},
      {"C before H at other times: a CD word (CHDIR)", "", "CCCCCCCCH E\r", false, false, false},
      {"lrzsz's cancel before D", "", lrzsz_cancel + lrzsz_cancel + "D victim\r", true, false, false},
      {"a prompt before D, after a refused get: CD, which fails", kRefused, "CD victim\r", false, false, false},
      {"CD, after a refused get", kRefused, "CD sub\r", false, true, false},
      {"CD, after a get that worked", kGood, "CD sub\r", false, true, false},
      {"a block sent again, CRC", "", RepeatedBlock(true) + "C sub\r", false, true, false},
      {"a block sent again, checksum", "", RepeatedBlock(false) + "C sub\r", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(dos::ChangeDir(root), dos::kOk);
    TempDir::File("victim", 3, 0);
    app::settings.Handshake = false;
    if (c.before == kGood) {
      TempDir::File("there.bin", 300, 0);
      receiver_.Start(/*crc=*/true, /*ymodem=*/false);
    }
    if (*c.before != '\0') Serve(c.before);
    Serve(c.bytes);
    EXPECT_EQ(!std::filesystem::exists(root + "/victim"), c.deletes);
    EXPECT_EQ(dos::GetCurrentDir(), c.changes ? root + "/sub" : root);
    EXPECT_EQ(app::settings.Handshake, c.handshake);
    EXPECT_EQ(app::CommandLine, "");
  }
}

TEST_F(ServerTest, APromptIsToldApartByWhatFollowsItNotByWaiting) {
  // The receiver's C, then, seconds later, the client's next command: the
  // C is a prompt because of the X behind it, however long the gap.
  pc_.Receive("C");
  RunServerCommand();
  clock_.Advance(5000);
  Serve("X D\r");
  EXPECT_TRUE(Shown(kField3Error)) << ShownRows();
  EXPECT_EQ(app::settings.Protocol, "X");
  EXPECT_EQ(screen::RowText(1).substr(0, 4), "X D ") << "the prompt is not echoed";
}

TEST_F(ServerTest, WhatCameWhileNobodyListenedIsDroppedWholeAndAnswered) {
  struct Case {
    const char* what;
    std::string waiting;  // when the server starts listening
    std::string later;    // after the quiet that ends the drop
    int answers;          // lines answered as incomplete (with EOT)
    bool runs_later;      // `later` is a line of its own and runs
  } cases[] = {
      {"a whole line", "X D L\r", "", 1, false},
      {"two lines", "D L\rX T L\r", "", 2, false},
      {"a line's start; its rest comes later", "X ", "D L\r", 1, false},
      {"a line in a CR LF pair", "X D L\r\n", "H O\r", 1, true},
      {"prompts and cancels only", "CCC\x18\x18", "H O\r", 0, true},
      {"nothing", "", "H O\r", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir::File("L", 3, 0);
    app::settings.Handshake = true;
    sent_.clear();
    rows_.clear();
    auto eots = [this] {
      int n = 0;
      for (const Sent& s : sent_) n += s.byte == 4;
      return n;
    };
    pc_.Receive(c.waiting);
    StartListening();
    EXPECT_FALSE(serial::ByteAvailable());
    int answered = eots();
    if (c.answers > 0 && c.later.empty()) {
      EXPECT_TRUE(Shown(kIncomplete)) << ShownRows();
    }
    if (!c.later.empty()) {
      Serve(c.later);
      answered += eots();
      EXPECT_EQ(Shown(kIncomplete), !c.runs_later) << ShownRows();
      EXPECT_EQ(app::settings.Handshake, !c.runs_later) << "H O ran";
    }
    EXPECT_EQ(answered, c.answers);
    EXPECT_TRUE(std::filesystem::exists("L"));
    EXPECT_EQ(app::CommandLine, "");
  }
}

TEST_F(ServerTest, AHalfLineAtAMenuActionGoesWithWhatCameMeanwhile) {
  // "X T HA" came before the menu opened; "RD.TXT" and a line end came while
  // it was open: that line is answered, not run; the next one runs.
  Serve("X T HA");
  ASSERT_EQ(app::CommandLine, "X T HA");
  pc_.Receive("RD.TXT\r");
  StartListening();
  EXPECT_TRUE(Shown(kIncomplete)) << ShownRows();
  EXPECT_EQ(app::CommandLine, "");
  Serve("H E\r");
  EXPECT_TRUE(app::settings.Handshake);
}

TEST_F(ServerTest, ALineThatNeverGoesQuietIsReadAfterThreeSeconds) {
  // A peer that never stops: the drop gives up after 3 s, and the line it
  // was in the middle of is not run.
  std::function<void()> babble = [this, &babble] {
    pc_.Receive("CX");
    clock_.Schedule(100, babble);
  };
  babble();
  const int64_t start = clock_.Millis();
  StartListening();
  EXPECT_GE(clock_.Millis() - start, 3000);
  EXPECT_LT(clock_.Millis() - start, 3300);
  clock_.ClearSchedule();
  Sample();
  serial::FlushRx();
  Serve(" D L\r");
  EXPECT_TRUE(Shown(kIncomplete)) << ShownRows();
}

}  // namespace
}  // namespace server
