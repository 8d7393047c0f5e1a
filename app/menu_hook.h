// The places where the main loop hands over to the pull-down menu and to the
// interactive commands (app/menu.h, app/transfer_commands.h,
// app/remote_commands.h, ui/file_dialogs.h).
#pragma once

namespace app {

// Builds the menu definition (defined in app/menu.cpp).
void DefineMenu();

// Shows the menu once and carries out the pick; MenuPick.menu is 0 when the
// menu was left with Esc.
void RunMainMenu();

// The commands behind Alt-R, Alt-T, Alt-G, Alt-P, Alt-E and the file dialogs
// behind Alt-F, Alt-D, Alt-C.
void RunReceive();
void RunTransmit();
void RunGetRemote();
void RunPutRemote();
void RunErase();
void RunAskFileMask();
void RunShowSystemDirectory();
void RunAskChangeDirectory();

}  // namespace app
