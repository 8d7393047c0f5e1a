// The server: the peer drives the PC with short text command lines, one per
// line. Each call takes at most one byte, echoes it, and at a line end runs
// the line: a transfer command (protocol word, then T, R, D or S), CD,
// DELETE, HANDSHAKE, or T to end the program. Nothing goes back to the peer
// but the transfers themselves (or CAN twice for one that will not come)
// and, while Handshake is on, one EOT after every executed line. Errors are
// shown on the PC, for 2 seconds.
//
// Choices made here:
//  - CD and DELETE take their path (field #2) whole, up to the line's 80
//    characters: a path cut to 20 characters names another directory or
//    another file. Field #1 and the other uses of field #2 keep only their
//    first 20 characters.
//  - There are no drive letters: a colon in a CD path is part of a name.
//  - In the YMODEM modes a listing or free-space reply closes its batch with
//    the empty header block, as every YMODEM send of the server does. A
//    standard batch receiver asks for a further header after the file; left
//    unanswered, it goes on asking (rb: eleven times over nearly two
//    minutes), then cancels and reports a failed transfer, and its request
//    bytes land in the next command line.
//  - A line runs only when it arrived whole, and what a transfer peer still
//    sends (prompts, NAK, ACK, CAN, a block sent again) never becomes part
//    of it, nor of its echo (server/line_framing). Lines that came while
//    nobody listened (during start-up, a menu action, a dialog), and a line
//    whose start was among them, are not run but answered as bad commands:
//    "Syntax Error: Incomplete Command Line!" (and the EOT while Handshake
//    is on). The byte dropped at start-up by design (a stray byte of the
//    port's opening) is dropped with them.
//  - A listing or report that cannot be written whole is not sent: the PC
//    shows "DIR Error: Unable to write listing file!" or "SPACE Error:
//    Unable to write free space file!", the peer, waiting to receive it, is
//    then told with CAN twice, and TransferOk is false.
//  - The name of an XMODEM receive ("X R name") comes from the peer and is
//    taken as a YMODEM header's name is: its last path component, in the
//    current directory; an empty one, ".", "..", a name with a control
//    character (a backspace kept in the line included), one longer than 255
//    bytes or under this program's temporaries' pattern is refused with
//    "Refused unsafe file name", and the peer's sender is told (CAN twice).
#include "server/command_interpreter.h"

#include <string>

#include "app/settings.h"
#include "app/terminate.h"
#include "platform/dos/files.h"
#include "platform/screen/screen.h"
#include "serial/line_io.h"
#include "server/batch_transfer.h"
#include "server/line_framing.h"
#include "server/listing.h"
#include "ui/messages.h"
#include "ui/toolkit/strings.h"
#include "ui/toolkit/windows.h"
#include "xymodem/header_block.h"
#include "xymodem/leftovers.h"
#include "xymodem/packet.h"
#include "xymodem/sender.h"
#include "xymodem/wire.h"

namespace server {
namespace {

namespace dos = platform::dos;
using app::CommandLine;
using app::FileSpec;
using app::settings;

constexpr int kCr = 13;
constexpr int kLf = 10;
constexpr int kMessageRow = 15;
constexpr double kMessageSeconds = 2.0;

const char* const kListingName = "DIR.LST";
const char* const kFreeSpaceName = "FREE.SPC";

void Report(const std::string& text) { ui::TimedMessage(kMessageRow, text, kMessageSeconds); }

// A reply or a receive that the peer asked for and that will not come:
// reported, then the peer is told (CAN twice), after the message, when its
// XMODEM/YMODEM side is prompting and no longer starting up. What it sent
// for the transfer goes, as after any give-up; the command line its client
// writes as soon as its program gave up is kept whole.
void RefusePeer(const std::string& text) {
  Report(text);
  xymodem::CancelPeer();
  xymodem::DropTransferTail();
}

// Empties CommandLine, then reports `text`.
void Reject(const std::string& text) {
  CommandLine.clear();
  Report(text);
}

const char* const kIncompleteLine = "Syntax Error: Incomplete Command Line!";

// Field `n` (1-based) of the command line, empty when there are fewer.
std::string Field(int n) {
  if (ui::toolkit::WordCount(CommandLine) < n) return "";
  return ui::toolkit::ExtractWords(n, 1, CommandLine);
}

std::string ShortField(int n) { return Field(n).substr(0, app::kShortText); }

void RedrawSummary() { serial::ShowStatus(app::SettingsSummary, 40); }

// The protocol code field #1 selects, or "" when it leaves Protocol alone.
std::string ProtocolOf(const std::string& word) {
  if (word[0] == 'Y') return word.size() == 1 ? "Y" : "Y1";
  if (word.size() == 1) return "X";
  if (word[1] == '1') return word.size() == 2 ? "X1" : "X1C";
  if (word[1] == 'C') return "XC";
  return "";
}

// Sends the reply file just written at FileSpec and deletes it; in the
// YMODEM modes the batch is then closed with the empty header block.
void SendReplyFile() {
  uint8_t* buffer = xymodem::TransferBuffer.data();
  app::TransferOk = xymodem::SendFile(FileSpec, buffer, settings.Use1k, settings.YmodemBatch);
  if (app::TransferOk && settings.YmodemBatch) {
    app::TransferOk = xymodem::SendFile("", buffer, settings.Use1k, true);
  }
  DeleteListingFile(FileSpec);
}

// `mode` is a copy: FileSpec, which it comes from, is set to the path below.
void DirectoryReply(std::string mode) {
  if (mode.empty() || (mode[0] != 'L' && mode[0] != 'S')) {
    Reject("Error Command Field #3: \"S\" or \"L\" expected!");
    return;
  }
  FileSpec = settings.WorkPath + kListingName;
  if (!WriteDirListing(FileSpec, mode)) {
    app::TransferOk = false;
    RefusePeer("DIR Error: Unable to write listing file!");
    return;
  }
  SendReplyFile();
}

void FreeSpaceReply() {
  if (FileSpec.empty()) FileSpec = "@";
  char drive = FileSpec[0];
  FileSpec = kFreeSpaceName;
  if (!WriteFreeSpace(FileSpec, drive)) {
    app::TransferOk = false;
    RefusePeer("SPACE Error: Unable to write free space file!");
    return;
  }
  SendReplyFile();
}

// "X R name": the name comes from the peer and gets the rule of a YMODEM
// name (its last component, in the current directory; nothing unsafe).
void ReceiveCommand() {
  if (!settings.YmodemBatch && !FileSpec.empty() && !xymodem::LocalFileName(FileSpec, FileSpec)) {
    app::TransferOk = false;
    RefusePeer("Refused unsafe file name");
    return;
  }
  ReceiveBatch();
}

void TransferCommand() {
  std::string code = ProtocolOf(ShortField(1));
  if (!code.empty()) {
    app::SelectProtocol(code);
    RedrawSummary();
  }
  FileSpec = Field(3);
  std::string action = ShortField(2);
  switch (action.empty() ? '\0' : action[0]) {
    case 'T':
      SendMatching();
      break;
    case 'R':
      ReceiveCommand();
      break;
    case 'D':
      DirectoryReply(FileSpec);
      break;
    case 'S':
      FreeSpaceReply();
      break;
    default:
      Reject("Error Command Field #2: \"T\", \"R\", \"D\" or \"S\" expected!");
      return;
  }
  CommandLine.clear();
}

void ChangeDirectoryCommand() {
  if (ui::toolkit::WordCount(CommandLine) < 2) {
    Reject("CD Error Command Field #2: path expected!");
    return;
  }
  std::string path = Field(2);
  CommandLine.clear();
  if (dos::ChangeDir(path) != dos::kOk) Report("CD Error: Unable to find directory!");
}

std::string DeleteErrorText(int code) {
  switch (code) {
    case dos::kFileNotFound: return "DELETE Error: File not found!";
    case dos::kPathNotFound: return "DELETE Error: Path not found!";
    case dos::kTooManyOpenFiles: return "DELETE Error: Too many files open!";
    case dos::kAccessDenied: return "DELETE Error: File access denied!";
    case dos::kInvalidAccessCode: return "DELETE Error: Bad file access code!";
    case dos::kWriteProtected: return "DELETE Error: Disk write protected!";
    case dos::kDriveNotReady: return "DELETE Error: Drive not ready!";
    default: return "DELETE Error: DOS error #" + std::to_string(code) + "!";
  }
}

void DeleteCommand() {
  if (ui::toolkit::WordCount(CommandLine) < 2) {
    Reject("DELETE Error Command Field #2: pathname expected!");
    return;
  }
  std::string path = Field(2);
  CommandLine.clear();
  if (!ui::toolkit::FileExists(path)) {
    Report("DELETE Error: Unable to find file!");
    return;
  }
  // Opened for reading and writing first: a read-only file is refused here,
  // as it would be on DOS, before anything is erased.
  int code;
  {
    dos::File file;
    code = file.Open(path, dos::OpenMode::kReadWrite);
  }
  if (code == dos::kOk) code = dos::Erase(path);
  if (code != dos::kOk) Report(DeleteErrorText(code));
}

void HandshakeCommand() {
  if (ui::toolkit::WordCount(CommandLine) < 2) {
    Reject("HANDSHAKE Error Command Field #2: E or O expected!");
    return;
  }
  char what = ShortField(2)[0];
  CommandLine.clear();
  if (what == 'E' || what == 'O') {
    settings.Handshake = what == 'E';
    app::SummaryEmulation();
  } else {
    Report("HANDSHAKE Error Command Field #2: E or O expected!");
  }
  RedrawSummary();
}

// Runs the complete command line.
void ExecuteCommandLine() {
  if (ui::toolkit::WordCount(CommandLine) == 0) {
    Reject("Syntax Error: No Command Fields to Process!");
    return;
  }
  switch (ShortField(1)[0]) {
    case 'X':
    case 'Y':
      TransferCommand();
      break;
    case 'C':
      ChangeDirectoryCommand();
      break;
    case 'H':
      HandshakeCommand();
      break;
    case 'D':
      DeleteCommand();
      break;
    case 'T':
      app::Terminate();
    default:
      Reject("Error Command Field #1: \"X\",\"Y\",\"C\" or \"D\" expected!");
      break;
  }
  CommandLine.clear();
}

// Runs the line that ended, or answers it as a bad command when it did not
// arrive whole.
void AnswerLine() {
  if (LineStartWasLost()) {
    Reject(kIncompleteLine);
  } else {
    ExecuteCommandLine();
  }
  LineDone();
}

}  // namespace

void RunServerCommand() {
  int16_t b = serial::ReadByteTimed(serial::kTicksPoll);
  if (b < 0) return;
  if (TakeByte(static_cast<uint8_t>(b), true) != Framed::kLineEnd) {
    // The next wait is on the serial line alone: draw the echo now.
    platform::screen::Refresh();
    return;
  }

  // The line end settles the screen: the next echo starts in column 1.
  if (ui::toolkit::CursorCol() > 1) platform::screen::ConsoleWrite('\r');
  if (settings.AddLineFeed && b == kCr) platform::screen::ConsoleWrite('\n');
  platform::screen::Refresh();

  AnswerLine();

  // One more byte: the LF of a CR LF pair is dropped here; a kept byte
  // starts the next line, unechoed.
  int16_t next = serial::ReadByteTimed(serial::kTicksPoll);
  if (next >= 0 && next != kCr && next != kLf) TakeByte(static_cast<uint8_t>(next), false);

  if (settings.Handshake) serial::SignalReady();
}

void StartListening() {
  for (int lines = DropWaitingLines(); lines > 0; --lines) {
    Reject(kIncompleteLine);
    if (settings.Handshake) serial::SignalReady();
  }
}

}  // namespace server
