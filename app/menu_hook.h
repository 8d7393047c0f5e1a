// The places where the main loop hands over to the pull-down menu and to the
// interactive commands. The menu and the commands come later; until then
// each hook returns at once, so their keys do nothing.
#pragma once

namespace app {

// Builds the menu definition; for now only what start-up needs of it: every
// MenuHighlight of menus 1 to 7 set to 1 and the colour schemes handed to
// the toolkit.
void DefineMenu();

// Shows the menu once and carries out the pick; MenuPick.menu is 0 when the
// menu was left with Esc. For now it is left at once.
void RunMainMenu();

// The commands behind Alt-R, Alt-T, Alt-G, Alt-P, Alt-E and the file dialogs
// behind Alt-F, Alt-D, Alt-C. For now they do nothing.
void RunReceive();
void RunTransmit();
void RunGetRemote();
void RunPutRemote();
void RunErase();
void RunAskFileMask();
void RunShowSystemDirectory();
void RunAskChangeDirectory();

}  // namespace app
