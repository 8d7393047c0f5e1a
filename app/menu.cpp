// The menu definition and the picks of the eight menus.
#include "app/menu.h"

#include "app/about.h"
#include "app/menu_hook.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/terminate.h"
#include "app/transfer_commands.h"
#include "platform/screen/screen.h"
#include "serial/line_io.h"
#include "serial/serial_port.h"
#include "ui/file_dialogs.h"
#include "ui/messages.h"
#include "ui/toolkit/menu.h"
#include "ui/toolkit/windows.h"

namespace app {

namespace tk = ui::toolkit;

std::array<std::string, kMenuEntries> MenuDefinition;

namespace {

constexpr int kMessageRow = 15;
constexpr double kConfirmSeconds = 2.0;
constexpr double kAboutSeconds = 40.0;
// The main loop cuts device reports to 39 characters and shows them from column 1, so they end
// just before the summary.
constexpr int kSummaryCol = 40;

// The entries, texts exactly as shown (trailing blanks included).
const char* const kEntries[] = {
    "\\File",
    "Receive       Alt-R",
    "Transmit      Alt-T",
    "Get Remote    Alt-G",
    "Put Remote    Alt-P",
    "Erase         Alt-E",
    "File Mask     Alt-F",
    "Directory     Alt-D",
    "Change dir    Alt-C",
    "About Quolan  Alt-A",
    "\\Com",
    "Com Port 1",
    "cOm Port 2",
    "coM Port 3",
    "com Port 4",
    "\\Method",
    "Xmodem        ",
    "xModem-1k     ",
    "Ymodem-128    ",
    "ymOdem-1k     ",
    "xmoDem     crc",
    "xmodEm-1k  crc",
    "\\Emulate",
    "Terminal + LF",
    "Server   + LF",
    "sErver   + LF/HS",
    "terMinal",
    "seRver",
    "serVer   + HS",
    "Clear CRT",
    "\\Baud",
    "A   300",
    "B   600",
    "C  1200",
    "D  2400",
    "C  4800",
    "E  9600",
    "F 19200",
    "G 38400",
    "\\Length",
    "A 5 Bits 1 Stop",
    "B 6 Bits 1 Stop",
    "C 7 Bits 1 Stop",
    "D 8 Bits 1 Stop",
    "E 5 Bits 2 Stop",
    "F 6 Bits 2 Stop",
    "G 7 Bits 2 Stop",
    "H 8 Bits 2 Stop",
    "\\Parity",
    "None ",
    "Odd  ",
    "Even ",
    "Space",
    "Mark ",
    "\\ Quit ",
    "eXit to DOS  Alt-X ",
    "\\\\",
};
// Eight titles, 48 items and the closing entry make 57. The counts in kItemsOf must follow a
// change here, because MainMenu ignores a pick beyond them.
static_assert(sizeof kEntries / sizeof kEntries[0] == 57);

// Parity codes and their names by Parity menu item.
constexpr uint8_t kParityOfItem[] = {kParityNone, kParityOdd, kParityEven, kParitySpace, kParityMark};
const char* const kParityName[] = {"None", "Odd", "Even", "Null", "Mark"};

// Items of each menu (index 0 unused).
constexpr int kItemsOf[] = {0, 9, 4, 6, 7, 8, 8, 5, 1};

// The work area's cursor as MainMenu found it; Clear CRT moves it home.
int savedCol = 1;
int savedRow = 1;

void Confirm(const std::string& text) {
  if (settings.AnnounceChanges) ui::TimedMessage(kMessageRow, text, kConfirmSeconds);
}

// Closes the port with a copy of PortIndex (ClosePort sets what it is given
// to 7, PortIndex has to keep the port number) and opens it anew with the
// five line codes.
void ReopenPort() {
  uint8_t port = settings.PortIndex;
  serial::ClosePort(port);
  OpenConfiguredPort();
}

void PickFile(int item) {
  switch (item) {
    case 1: RunReceive(); break;
    case 2: RunTransmit(); break;
    case 3: RunGetRemote(); break;
    case 4: RunPutRemote(); break;
    case 5: RunErase(); break;
    case 6: RunAskFileMask(); break;
    case 7: RunShowSystemDirectory(); break;
    case 8: RunAskChangeDirectory(); break;
    case 9: ShowAbout(kAboutSeconds); break;
    default: break;
  }
}

// The port is closed under its old number before PortIndex changes, through a copy because
// ClosePort overwrites its argument. Items count from 1 and PortIndex from 0: item 3 stores 2 and
// is announced as COM3.
void PickCom(int item) {
  uint8_t port = settings.PortIndex;
  serial::ClosePort(port);
  settings.PortIndex = static_cast<uint8_t>(item - 1);
  SummaryPort();
  OpenConfiguredPort();
  Confirm("Port is set to COM" + std::to_string(item));
}

// After a Com pick and its summary: what start-up would have said about the
// port picked, in its window (why its device could not be opened, the path
// of its pseudo-terminal) and on the status line ("COMn could not be
// opened", which the summary's redraw would otherwise wipe).
void ReportPickedPort() { ShowStartupReports(); }

// The item doubles as an index into kProtocols, so the Method entries and that table must keep the
// same order. The crc items 5 and 6 share the messages of 1 and 2.
void PickMethod(int item) {
  SelectProtocol(kProtocols[static_cast<std::size_t>(item - 1)].code);
  switch (item) {
    case 1:
    case 5: Confirm("Protocol = XMODEM"); break;
    case 2:
    case 6: Confirm("Protocol = XMODEM-1k"); break;
    case 3: Confirm("Protocol = YMODEM-128"); break;
    case 4: Confirm("Protocol = YMODEM-1k"); break;
    default: break;
  }
}

// Turns an item into mode, line feed and handshake; EmulateHighlight is the reverse, so both must
// change together. Item 3, for example, sets server mode with both flags on, for which
// EmulateHighlight gives 2 + 1 = 3.
void PickEmulate(int item) {
  switch (item) {
    case 1:
    case 4:
      settings.Mode = 'T';
      settings.AddLineFeed = item == 1;
      settings.Handshake = false;
      Confirm("Terminal Mode = Terminal");
      break;
    case 2:
    case 3:
    case 5:
    case 6:
      settings.Mode = 'S';
      CommandLine.clear();
      settings.AddLineFeed = item == 2 || item == 3;
      settings.Handshake = item == 3 || item == 6;
      Confirm("Terminal Mode = Server");
      break;
    case 7:
      CommandLine.clear();
      Confirm("Clearing the CRT");
      platform::screen::ClearTextWindow();
      // MainMenu puts the cursor back from these two at its end, so without this it would return
      // to its old place on the cleared screen.
      savedCol = 1;
      savedRow = 1;
      // Clear CRT is an action, not a mode, so the highlight goes back to the item that matches
      // the mode still in force.
      MenuHighlight[kMenuEmulate] = EmulateHighlight();
      MenuPick.item = MenuHighlight[kMenuEmulate];
      break;
    default: break;
  }
  SummaryEmulation();
}

void PickBaud(int item) {
  uint8_t port = settings.PortIndex;
  serial::ClosePort(port);
  // Item 1, 300 baud, becomes code 2 and item 8, 38400 baud, becomes code 9.
  settings.BaudCode = static_cast<uint8_t>(item + 1);
  SummaryBaud();
  OpenConfiguredPort();
  Confirm("Baud is set to " + std::to_string(BaudRate(settings.BaudCode)));
}

// The items run through 5 to 8 data bits twice, first with one stop bit, then with two: item 7
// gives 5 + 6 % 4 = 7 data bits and 2 stop bits.
void PickLength(int item) {
  settings.DataBits = static_cast<int16_t>(5 + (item - 1) % 4);
  settings.StopBits = static_cast<int16_t>(item <= 4 ? 1 : 2);
  // Eight data bits are kept only without parity. With parity set, item 8 becomes 7 bits and the
  // highlight moves to item 7, which has the same two stop bits; item 4 moves to item 3 likewise.
  const bool fallBack = settings.DataBits == 8 && settings.ParityCode != kParityNone;
  if (fallBack) {
    settings.DataBits = 7;
    MenuPick.item = item - 1;
    MenuHighlight[kMenuLength] = item - 1;
  }
  // The codes are derived after the fall-back, so that they match the length actually kept.
  settings.WordLengthCode = static_cast<uint8_t>(settings.DataBits - 5);
  settings.StopBitsCode = static_cast<uint8_t>(settings.StopBits - 1);
  SummaryDataBits();
  SummaryStopBits();
  if (fallBack) Confirm("Parity is not set to NONE! Falling back to 7-bit word length.");
  ReopenPort();
  // Read again from MenuPick, because item still holds what was asked for, not what the fall-back
  // left.
  const int shown = MenuPick.item;
  Confirm("Set " + std::to_string(5 + (shown - 1) % 4) + " Bit Word with " + std::to_string(shown <= 4 ? 1 : 2) +
          " Stop Bit");
}

void PickParity(int item) {
  settings.ParityCode = kParityOfItem[item - 1];
  SummaryParity();
  // The same rule as in PickLength, met here by giving up the eighth data bit and keeping the
  // parity just picked.
  const bool fallBack = settings.DataBits == 8 && settings.ParityCode != kParityNone;
  if (fallBack) {
    settings.DataBits = 7;
    settings.WordLengthCode = 2;
    SummaryDataBits();
    // Moves the Length menu to its 7-bit item: with one stop bit 7 - 4 = 3, with two stop bits
    // item 7 itself.
    MenuHighlight[kMenuLength] = settings.StopBits == 1 ? settings.DataBits - 4 : settings.DataBits;
    Confirm("Falling back to 7-bit word length.");
  }
  ReopenPort();
  Confirm(std::string("Parity is set to ") + kParityName[item - 1]);
}

}  // namespace

void DefineMenu() {
  // Empties the entries behind the 57 in use, which the loop does not reach.
  MenuDefinition.fill(std::string());
  for (std::size_t i = 0; i < sizeof kEntries / sizeof kEntries[0]; ++i) MenuDefinition[i] = kEntries[i];
  tk::SetMenuTitleGap(kMenuTitleGap);
  ui::MenuColours();
  ui::ListColours();
  for (int menu = kMenuFile; menu <= kMenuParity; ++menu) MenuHighlight[static_cast<std::size_t>(menu)] = 1;
}

int EmulateHighlight() {
  if (settings.Mode == 'T') return settings.AddLineFeed ? 1 : 4;
  return (settings.AddLineFeed ? 2 : 5) + (settings.Handshake ? 1 : 0);
}

void MainMenu() {
  savedCol = tk::CursorCol();
  savedRow = tk::CursorRow();
  tk::CursorOff();
  tk::PullDownMenu(MenuDefinition, MenuPick.menu, MenuPick.item, MenuHighlight);

  const int menu = MenuPick.menu;
  const int item = MenuPick.item;
  // The menu range is tested first, so kItemsOf is not indexed out of bounds; Esc leaves menu 0
  // and so counts as no pick.
  const bool picked = menu >= kMenuFile && menu <= kMenuQuit && item >= 1 && item <= kItemsOf[menu];
  switch (picked ? menu : 0) {
    case kMenuFile: PickFile(item); break;
    case kMenuCom: PickCom(item); break;
    case kMenuMethod: PickMethod(item); break;
    case kMenuEmulate: PickEmulate(item); break;
    case kMenuBaud: PickBaud(item); break;
    case kMenuLength: PickLength(item); break;
    case kMenuParity: PickParity(item); break;
    case kMenuQuit:
      if (item == 1) Terminate();
      break;
    default: break;
  }
  if (picked && menu >= kMenuCom && menu <= kMenuParity) {
    serial::ShowStatus(SettingsSummary, kSummaryCol);
  }
  if (picked && menu == kMenuCom) ReportPickedPort();

  tk::GotoCell(savedCol, savedRow);
  tk::CursorOn();
}

}  // namespace app
