// The settings record, the shared state and the protocol table.
#include "app/settings.h"

#include <cstdio>

namespace app {

// Keeps the settings record and the shared state as single instances, and renders the settings as
// the 40-character summary text. SelectProtocol copies a row of the protocol table into the record
// and rewrites its summary columns. The other Summary procedures read the record as it stands, so
// a field must be set before its procedure is called. They change the text only; showing it on the
// screen is left to the caller.
Settings settings;

std::string FileSpec;
std::string CommandLine;
std::string MessageText;
bool TransferOk = false;
bool RemoteCommandActive = false;
bool RemoteListing = false;
std::string SavedTerminator = "\n";
std::string SettingsSummary = DefaultSummary();
MenuPosition MenuPick;
std::array<int, 9> MenuHighlight = {0, 1, 1, 1, 2, 6, 4, 1, 1};

// methodItem is the row's position plus one, so a row that is added or moved needs its number and
// the Method menu changed with it.
const std::array<ProtocolInfo, 6> kProtocols = {{
    {"X", false, false, false, 1},
    {"X1", true, false, false, 2},
    {"Y", false, true, true, 3},
    {"Y1", true, true, true, 4},
    {"XC", false, true, false, 5},
    {"X1C", true, true, false, 6},
}};

// The first part is 26 characters and the quoted hint 14, which makes the 40 of the summary. The
// text is fixed and does not read the record, so it has to agree with the defaults in Settings.
std::string DefaultSummary() { return std::string("COM1 X   SL   9600 8 1 N  ") + "\"ESC for menu\""; }

// Repeats the starting values given where the variables are defined; a default changed in one
// place must be changed in the other too.
void ResetSharedState() {
  settings = Settings{};
  FileSpec.clear();
  CommandLine.clear();
  MessageText.clear();
  TransferOk = false;
  RemoteCommandActive = false;
  RemoteListing = false;
  SavedTerminator = "\n";
  SettingsSummary = DefaultSummary();
  MenuPick = MenuPosition{};
  MenuHighlight = {0, 1, 1, 1, 2, 6, 4, 1, 1};
}

// The match is exact and case counts, so callers pass upper-case codes. The pointer leads into the
// constant table and stays valid for the whole run.
const ProtocolInfo* FindProtocol(const std::string& code) {
  for (const ProtocolInfo& p : kProtocols) {
    if (code == p.code) return &p;
  }
  return nullptr;
}

bool SelectProtocol(const std::string& code) {
  const ProtocolInfo* p = FindProtocol(code);
  // The lookup comes before the first write, so an unknown code leaves the record and the summary
  // as they were.
  if (p == nullptr) return false;
  settings.Protocol = p->code;
  settings.Use1k = p->use1k;
  settings.UseCrc = p->useCrc;
  settings.YmodemBatch = p->ymodemBatch;
  SummaryProtocol();
  return true;
}

void SetSummaryColumns(int col, const std::string& text) {
  // Restores the full width if the text was shortened, so that the columns written below exist.
  if (SettingsSummary.size() < 40) SettingsSummary.resize(40, ' ');
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t at = static_cast<std::size_t>(col - 1) + i;
    // Characters that would fall beyond the end are dropped, which keeps the length fixed.
    // Example: column 14 with " 9600" fills indexes 13 to 17.
    if (at < SettingsSummary.size()) SettingsSummary[at] = text[i];
  }
}

void SummaryPort() {
  // The mask keeps the digit within '1' to '4'; index 2 gives '3'.
  SetSummaryColumns(4, std::string(1, static_cast<char>('1' + (settings.PortIndex & 3))));
}

void SummaryProtocol() {
  // Starting from blanks erases the marks of the protocol shown before: X1C gives "X1C", and a
  // change to Y then gives "Y C".
  std::string cols(3, ' ');
  cols[0] = settings.Protocol.empty() ? 'X' : settings.Protocol[0];
  if (settings.Use1k) cols[1] = '1';
  if (settings.UseCrc) cols[2] = 'C';
  SetSummaryColumns(6, cols);
}

void SummaryEmulation() {
  std::string cols(3, ' ');
  cols[0] = settings.Mode;
  if (settings.AddLineFeed) cols[1] = 'L';
  if (settings.Handshake) cols[2] = 'H';
  SetSummaryColumns(10, cols);
}

void SummaryBaud() {
  char buf[16];
  // Right-aligned to five places, so that a shorter rate overwrites all digits of a longer one:
  // 300 after 19200 gives "  300".
  std::snprintf(buf, sizeof buf, "%5d", BaudRate(settings.BaudCode));
  SetSummaryColumns(14, buf);
}

void SummaryDataBits() { SetSummaryColumns(20, std::string(1, static_cast<char>('0' + settings.DataBits))); }

void SummaryStopBits() { SetSummaryColumns(22, std::string(1, static_cast<char>('0' + settings.StopBits))); }

void SummaryParity() { SetSummaryColumns(24, std::string(1, ParityLetter(settings.ParityCode))); }

int BaudRate(int baud_code) {
  static constexpr int kRates[] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  if (baud_code < 0 || baud_code > 11) return 0;
  return kRates[baud_code];
}

char ParityLetter(int parity_code) {
  switch (parity_code) {
    case kParitySpace: return 'S';
    case kParityOdd: return 'O';
    case kParityMark: return 'M';
    case kParityEven: return 'E';
    default: return 'N';
  }
}

}  // namespace app
