// The pull-down menu bar and every pick of its eight menus: File, Com,
// Method, Emulate, Baud, Length, Parity and Quit.
//
// The File menu runs the file commands and dialogs; the other menus change
// the settings, the settings summary and, for Com, Baud, Length and Parity,
// reopen the serial port at once. While AnnounceChanges is on each change is
// confirmed by a timed message at row 15 for 2 seconds; the order of a
// settings pick is: the fields, the fall-back message when there is one, the
// port reopened, the confirmation, the summary redrawn.
//
// MenuPick and MenuHighlight carry the menu's place from one MainMenu call
// to the next, so the menu comes back where it was left.
//
// Choices: Get Remote and Put Remote (File items 3 and 4) go through the
// same hooks as their Alt keys (app/menu_hook.h), so the menu and the keys
// always run the same command. A Com pick whose device could not be opened
// is not silent: after the confirmation, start-up's report window says why
// (device and reason) and the status line "COMn could not be opened"; the
// setting changes all the same.
#pragma once

#include <array>
#include <string>

namespace app {

// Menus by number, from the left.
enum MenuNumber : int {
  kMenuFile = 1,
  kMenuCom = 2,
  kMenuMethod = 3,
  kMenuEmulate = 4,
  kMenuBaud = 5,
  kMenuLength = 6,
  kMenuParity = 7,
  kMenuQuit = 8,
};

constexpr int kMenuEntries = 60;
constexpr int kMenuTitleGap = 4;

// The menu definition: 57 entries in use, the rest empty; built once by
// DefineMenu and never changed.
extern std::array<std::string, kMenuEntries> MenuDefinition;

// Fills the definition, sets the gap between titles to 4, hands the colour
// schemes to the toolkit's menu and pick list, and sets MenuHighlight of
// menus 1 to 7 to 1.
void DefineMenu();

// The Emulate item that shows the current mode: in server mode item 2 with
// line feed, else 5, plus 1 with Handshake; in terminal mode item 1 with
// line feed, else 4.
int EmulateHighlight();

// Shows the menu once from MenuPick and carries out the pick. MenuPick.menu
// is 0 afterwards when the menu was left with Esc. The work area's cursor is
// put back where it was (top left after Clear CRT) and shown.
void MainMenu();

}  // namespace app
