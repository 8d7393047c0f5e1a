// The settings file, the command line and the usage text.
#include "app/startup_options.h"

#include <cstddef>

#include "app/kept_messages.h"
#include "app/settings.h"
#include "app/terminate.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "platform/screen/screen.h"
#include "serial/line_io.h"
#include "ui/messages.h"
#include "ui/paths.h"
#include "ui/toolkit/strings.h"

namespace app {

// Sets the configuration at start, from the settings file when one is found and otherwise from the
// program's parameters; the two are not combined. A settings line is split into words and sent by
// the first letter of its key to a function that changes the record, and where they apply the
// summary text and the menu highlight too, so that the three stay in step. Parameters go through a
// smaller set of choices, and a wrong one prints a message, keeps it and calls Terminate.
// ApplyStartupOptions runs it all, sets the working directory and draws the summary once at the
// end.
std::vector<std::string> ProgramArguments;

const char* const kUsageLines[5] = {
    "USAGE: \"QUOLAN [option] ... \" ",
    "",
    "options: <Comport>      -  1,2,3 or 4 ",
    "         N or NOCOLOR   -  Monochrome ",
    "         H or HANDSHAKE -  Handshake Enable ",
};

const char* const kBadPortText = "Port must be 1,2,3 or 4";

namespace {

// Menu numbers of the pull-down menu bar.
constexpr int kComMenu = 2;
constexpr int kMethodMenu = 3;
constexpr int kEmulateMenu = 4;
constexpr int kBaudMenu = 5;
constexpr int kLengthMenu = 6;
constexpr int kParityMenu = 7;

constexpr char kCtrlZ = 0x1A;

// The words of a settings line, already upper-cased.
struct SettingsWords {
  std::string key;
  std::string value;
  std::string third;  // empty when the line has two words
  bool hasThird = false;
};

// Gives NUL beyond the end of the word, so a short word falls into the callers' default branches
// instead of being read out of range.
char At(const std::string& word, std::size_t i) { return i < word.size() ? word[i] : '\0'; }

// Writes a line on the screen at the cursor, as plain console output.
void ConsoleLine(const std::string& text) {
  platform::screen::ConsoleWrite(text);
  platform::screen::ConsoleWrite("\r\n");
}

// The Length menu holds 5 to 8 data bits with one stop bit as items 1 to 4, and with two stop bits
// as items 5 to 8. So 7 data bits give item 3 or item 7. It depends on both fields, and a change
// of either must call it.
void LengthHighlight() {
  MenuHighlight[kLengthMenu] = settings.StopBits == 1 ? settings.DataBits - 4 : settings.DataBits;
}

// Changes DataBits and WordLengthCode together, since the driver's code is always the bit count
// less 5: 7 bits give code 2.
void SetDataBits(int bits) {
  settings.DataBits = static_cast<int16_t>(bits);
  settings.WordLengthCode = static_cast<uint8_t>(bits - 5);
  SummaryDataBits();
  LengthHighlight();
}

void ApplyPort(const SettingsWords& w) {
  const char c = At(w.value, 0);
  // Only the first character counts, and anything but 1 to 4 selects COM1.
  settings.PortIndex = (c >= '1' && c <= '4') ? static_cast<uint8_t>(c - '1') : 0;
  SummaryPort();
  MenuHighlight[kComMenu] = settings.PortIndex + 1;
}

void ApplyBaud(const SettingsWords& w) {
  const char c1 = At(w.value, 0);
  const char c2 = At(w.value, 1);
  int code = 7;  // 9600
  // The first digit decides, and the second only where two rates share the first: "1200" gives
  // code 4 and "19200" code 8.
  switch (c1) {
    case '1': code = c2 == '2' ? 4 : 8; break;   // 1200 or 19200
    case '2': code = 5; break;                   // 2400
    case '3': code = c2 == '0' ? 2 : 9; break;   // 300 or 38400
    case '4': code = 6; break;                   // 4800
    case '6': code = 3; break;                   // 600
    default: code = 7; break;                    // 9600 and anything else
  }
  settings.BaudCode = static_cast<uint8_t>(code);
  SummaryBaud();
  // The menu begins at 300, which is code 2, so the item is the code less one: 9600 is code 7 and
  // item 6.
  MenuHighlight[kBaudMenu] = code - 1;
}

void ApplyLength(const SettingsWords& w) {
  const char c = At(w.value, 0);
  int bits = (c >= '5' && c <= '7') ? c - '0' : 8;
  // Eight data bits are allowed only without parity. ApplyParity makes the same correction from
  // its side, so a file asking for 8 bits and even parity ends with 7 bits whichever line comes
  // first.
  if (bits == 8 && settings.ParityCode != kParityNone) bits = 7;
  SetDataBits(bits);
}

void ApplyStopBits(const SettingsWords& w) {
  settings.StopBits = At(w.value, 0) == '2' ? 2 : 1;
  settings.StopBitsCode = static_cast<uint8_t>(settings.StopBits - 1);
  SummaryStopBits();
  // Called after StopBits is set because it reads the new value; with 7 data bits the highlight
  // moves from item 3 to item 7.
  LengthHighlight();
}

void ApplyParity(const SettingsWords& w) {
  struct Row {
    char letter;
    uint8_t code;
    int item;
  };
  static constexpr Row kRows[] = {
      {'N', kParityNone, 1}, {'O', kParityOdd, 2}, {'E', kParityEven, 3}, {'S', kParitySpace, 4}, {'M', kParityMark, 5}};
  const char c = At(w.value, 0);
  // Starting from the first row makes an unknown letter, or a word without a match, mean no
  // parity.
  Row chosen = kRows[0];
  for (const Row& r : kRows) {
    if (r.letter == c) chosen = r;
  }
  settings.ParityCode = chosen.code;
  SummaryParity();
  MenuHighlight[kParityMenu] = chosen.item;
  if (settings.DataBits == 8 && settings.ParityCode != kParityNone) SetDataBits(7);
}

void ApplyMethod(const SettingsWords& w) {
  const std::string& word = w.value;
  // Stays empty when the word is to change nothing, as with X followed by an unknown character.
  // Only the length tells some codes apart: "X1" is X1, while any longer word starting so is X1C.
  // A word that begins with neither X nor Y selects plain X.
  std::string code;
  if (At(word, 0) == 'X') {
    if (word.size() == 1) {
      code = "X";
    } else if (At(word, 1) == '1') {
      code = word.size() == 2 ? "X1" : "X1C";
    } else if (At(word, 1) == 'C') {
      code = "XC";
    }  // any other second character: unchanged
  } else if (At(word, 0) == 'Y') {
    code = word.size() == 1 ? "Y" : "Y1";
  } else {
    code = "X";
  }
  if (code.empty()) return;
  SelectProtocol(code);
  // The lookup cannot fail here, since every code assigned above is a row of the protocol table.
  MenuHighlight[kMethodMenu] = FindProtocol(code)->methodItem;
}

void ApplyEmulation(const SettingsWords& w) {
  const char c = At(w.value, 0);
  if (c == 'S' || c == 'T') {
    settings.Mode = c;
    // The mere presence of a third word turns the line feed on, whatever it says: "E T L" gives a
    // terminal with line feed and item 1, "E T" one without and item 4.
    settings.AddLineFeed = w.hasThird;
  } else {
    settings.Mode = 'S';
    settings.AddLineFeed = true;
  }
  SummaryEmulation();
  // The settings file looks at mode and line feed only, not at the handshake.
  if (settings.Mode == 'T') {
    MenuHighlight[kEmulateMenu] = settings.AddLineFeed ? 1 : 4;
  } else {
    MenuHighlight[kEmulateMenu] = settings.AddLineFeed ? 2 : 5;
  }
}

void ApplyHandshake(const SettingsWords& w) {
  const char c = At(w.value, 0);
  if (c != 'E' && c != 'O') return;
  settings.Handshake = c == 'E';
  SummaryEmulation();
}

void ApplyNoColour() {
  settings.Colour = false;
  ui::MenuColours();
  ui::ListColours();
}

void ApplyTerminator(const SettingsWords& w) {
  const char c = At(w.value, 0);
  if (c != 'C' && c != 'L') return;
  const char first = c == 'C' ? '\r' : '\n';
  const char other = c == 'C' ? '\n' : '\r';
  const char otherLetter = c == 'C' ? 'L' : 'C';
  std::string terminator(1, first);
  // The second character is added only when the third word names the opposite one: "T CR LF" gives
  // CR and LF, "T CR CR" gives CR alone.
  if (w.hasThird && At(w.third, 0) == otherLetter) terminator += other;
  settings.LineTerminator = terminator;
  SavedTerminator = terminator;
}

void ApplyCommandLineParameter(const std::string& param) {
  const char first = ui::toolkit::UpperCase(param.substr(0, 1)).c_str()[0];
  if (first >= '0' && first <= '9') {
    // The whole parameter must be the decimal number 1, 2, 3 or 4.
    bool digits = param.size() <= 4;
    for (char c : param) digits = digits && c >= '0' && c <= '9';
    const int n = digits ? std::stoi(param) : 0;
    if (n < 1 || n > 4) {
      ConsoleLine(kBadPortText);
      KeepMessage(std::string("quolan: ") + kBadPortText);
      Terminate(kUsageError);
    }
    settings.PortIndex = static_cast<uint8_t>(n - 1);
    SummaryPort();
    MenuHighlight[kComMenu] = n;
  } else if (first == 'N') {
    ApplyNoColour();
  } else if (first == 'H') {
    settings.Handshake = true;
    SummaryEmulation();
  } else {
    ShowUsage();
  }
}

}  // namespace

// Cuts the line to 80 characters and upper-cases it, so the functions above compare capitals only.
// Lines with fewer than two words are ignored, which also guarantees that the key has a first
// letter.
void ApplySettingsLine(const std::string& line) {
  const std::string text = ui::toolkit::UpperCase(line.substr(0, kLineText));
  const int count = ui::toolkit::WordCount(text);
  if (count < 2) return;
  SettingsWords w;
  w.key = ui::toolkit::ExtractWords(1, 1, text);
  w.value = ui::toolkit::ExtractWords(2, 1, text);
  if (count > 2) {
    w.third = ui::toolkit::ExtractWords(3, 1, text);
    w.hasThird = true;
  }
  // Only the first letter of the key is looked at, so "COM 2" and "C 2" do the same.
  switch (w.key[0]) {
    case 'C': ApplyPort(w); break;
    case 'B': ApplyBaud(w); break;
    case 'L': ApplyLength(w); break;
    case 'S': ApplyStopBits(w); break;
    case 'P': ApplyParity(w); break;
    case 'M': ApplyMethod(w); break;
    case 'E': ApplyEmulation(w); break;
    case 'H': ApplyHandshake(w); break;
    case 'N':
      if (At(w.value, 0) == 'C') ApplyNoColour();
      break;
    case 'Q':
      if (At(w.value, 0) == 'S') settings.AnnounceChanges = false;
      break;
    case 'T': ApplyTerminator(w); break;
    default: break;  // unknown keys are skipped
  }
}

void ReadSettingsFile() {
  platform::dos::File file;
  const std::string& name = settings.SettingsFileName;
  int rc = file.Open(name, platform::dos::OpenMode::kRead);
  if (rc != platform::dos::kOk) platform::dos::IoError(rc, "open", name);
  // Carries the unfinished line from one block to the next, since a line may cross the 512-byte
  // boundary.
  std::string pending;
  bool ended = false;  // a Ctrl-Z was read
  char buf[512];
  for (;;) {
    std::size_t got = 0;
    rc = file.Read(buf, sizeof buf, got);
    if (rc != platform::dos::kOk) platform::dos::IoError(rc, "read", name);
    if (got == 0) break;
    for (std::size_t i = 0; i < got && !ended; ++i) {
      if (buf[i] == kCtrlZ) {
        ended = true;
      } else if (buf[i] == '\n') {
        // Removes the CR of a CR LF line end, so that it does not become part of the last word.
        if (!pending.empty() && pending.back() == '\r') pending.pop_back();
        CommandLine = pending.substr(0, kLineText);
        ApplySettingsLine(CommandLine);
        pending.clear();
      } else if (pending.size() < kLineText) {
        pending += buf[i];  // the rest of a longer line is skipped
      }
    }
    if (ended) break;
  }
  if (!pending.empty() && pending.back() == '\r') pending.pop_back();
  // The last line may lack a line end, or be cut off by Ctrl-Z; it is applied all the same.
  if (!pending.empty()) {
    CommandLine = pending.substr(0, kLineText);
    ApplySettingsLine(CommandLine);
  }
}

void ApplyCommandLine(const std::vector<std::string>& params) {
  if (params.size() > 2) ShowUsage();
  // Applied from left to right, so of two port numbers the later one holds.
  for (const std::string& p : params) ApplyCommandLineParameter(p);
}

void ShowUsage() {
  for (const char* line : kUsageLines) {
    ConsoleLine(line);
    KeepMessage(line);
  }
  Terminate(kUsageError);
}

void ApplyStartupOptions() {
  // The current directory serves as the working directory unless a settings file is found, whose
  // own directory then replaces it. Both ways go through WithBackslash, as WorkPath must end in
  // one.
  std::string candidate = ui::WithBackslash(platform::dos::GetCurrentDir());
  if (ui::FindOnPath(settings.SettingsFileName)) {
    ReadSettingsFile();
    candidate = ui::WithBackslash(ui::DirectoryOf(ui::FullPathOf(settings.SettingsFileName)));
  } else {
    ApplyCommandLine(ProgramArguments);
  }
  settings.WorkPath = candidate;
  // The functions above changed only the summary text, so it is drawn here once, after the last of
  // them.
  serial::ShowStatus(SettingsSummary, 40);
}

}  // namespace app
