// The program-wide settings record and the shared state that the other parts
// of the program read and write in place.
//
// Invariants every writer keeps:
//  1. WordLengthCode == DataBits - 5 and StopBitsCode == StopBits - 1.
//  2. DataBits is 8 only while ParityCode is 4 (None).
//  3. Use1k, UseCrc and YmodemBatch match Protocol by the protocol table
//     (SelectProtocol keeps it).
//  4. SettingsSummary shows the current values; each writer overwrites only
//     its own columns (the Summary* procedures below) and redraws it with
//     ShowStatus(SettingsSummary, 40).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace app {

// Lengths of the program's texts.
constexpr std::size_t kShortText = 20;   // Protocol, server fields #1 and #2
constexpr std::size_t kLineText = 80;    // FileSpec, CommandLine, WorkPath, ...
constexpr std::size_t kLongText = 255;   // the longest text the program holds

constexpr uint8_t kNoPort = 7;

// Parity codes as the UART driver takes them.
enum ParityCode : uint8_t { kParitySpace = 0, kParityOdd = 1, kParityMark = 2, kParityEven = 3, kParityNone = 4 };

struct Settings {
  // serial line
  uint8_t PortIndex = 0;       // 0..3 = COM1..COM4, kNoPort = none open
  uint8_t BaudCode = 7;        // 2 = 300 ... 7 = 9600 ... 9 = 38400
  uint8_t ParityCode = kParityNone;
  uint8_t WordLengthCode = 3;  // 0..3 = 5..8 data bits
  uint8_t StopBitsCode = 0;    // 0 = 1 stop bit, 1 = 2
  int16_t DataBits = 8;
  int16_t StopBits = 1;
  // transfer protocol
  std::string Protocol = "X";  // one ProtocolCode
  bool Use1k = false;
  bool UseCrc = false;
  bool YmodemBatch = false;
  // emulation
  char Mode = 'S';             // 'S' server, 'T' terminal
  bool AddLineFeed = true;
  bool Handshake = false;
  // user interface
  bool AnnounceChanges = true;
  bool Colour = true;
  std::string FileMask = "*.*";
  // files
  std::string SettingsFileName = "QUOLAN.CFG";
  std::string WorkPath;        // always ends in a backslash once set
  std::string LineTerminator = "\n";
};

// The one settings record.
extern Settings settings;

// Shared state, all program-wide, all single instances.
extern std::string FileSpec;          // what the next transfer, listing or erase works on
extern std::string CommandLine;       // the server's command line being received
extern std::string MessageText;       // messages and command lines being composed
extern bool TransferOk;               // result of the last transfer step
extern bool RemoteCommandActive;      // true while Get Remote or Put Remote runs
extern bool RemoteListing;            // the browser works on the peer's listing
extern std::string SavedTerminator;   // LineTerminator kept while a screen changes it
extern std::string SettingsSummary;   // exactly 40 characters, shown from column 40

struct MenuPosition {
  int menu = 1;
  int item = 1;
};
extern MenuPosition MenuPick;                 // start and result of the pull-down menu
extern std::array<int, 9> MenuHighlight;      // [1..8]: item highlighted when a menu opens

// The default summary: "COM1 X   SL   9600 8 1 N  " + "\"ESC for menu\"".
std::string DefaultSummary();

// Sets every Settings field and the shared state above to its default (the
// menu highlights at start-up: File 1, Com 1, Method 1, Emulate 2,
// Baud 6, Length 4, Parity 1).
void ResetSharedState();

// ---- the protocol table --------------------------------------------------

struct ProtocolInfo {
  const char* code;     // "X", "X1", "Y", "Y1", "XC", "X1C"
  bool use1k;
  bool useCrc;
  bool ymodemBatch;
  int methodItem;       // item of the Method menu
};
// The six codes in Method menu order (item 1 first).
extern const std::array<ProtocolInfo, 6> kProtocols;
// The row of `code`, or nullptr when it is not a protocol code.
const ProtocolInfo* FindProtocol(const std::string& code);

// Selects a protocol code: Protocol, the three flags and summary columns
// 6-8. Does not redraw the summary and does not move a menu highlight.
// False (and nothing changed) when `code` is not one of the six.
bool SelectProtocol(const std::string& code);

// ---- summary columns (1-based, as the summary layout numbers them) -------

// Puts `text` into the summary from column `col` on.
void SetSummaryColumns(int col, const std::string& text);
void SummaryPort();       // column 4 from PortIndex
void SummaryProtocol();   // columns 6-8 from Protocol, Use1k, UseCrc
void SummaryEmulation();  // columns 10-12 from Mode, AddLineFeed, Handshake
void SummaryBaud();       // columns 14-18 from BaudCode
void SummaryDataBits();   // column 20
void SummaryStopBits();   // column 22
void SummaryParity();     // column 24

// The rate of a BaudCode (0..11), 0 for an unknown code.
int BaudRate(int baud_code);
// The parity letter shown for a ParityCode: 'S', 'O', 'M', 'E', 'N'.
char ParityLetter(int parity_code);

}  // namespace app
