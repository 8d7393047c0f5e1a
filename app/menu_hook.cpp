// The menu and command hooks, empty until the menu and the commands exist.
#include "app/menu_hook.h"

#include "app/settings.h"
#include "ui/messages.h"

namespace app {

void DefineMenu() {
  for (int menu = 1; menu <= 7; ++menu) MenuHighlight[menu] = 1;
  ui::MenuColours();
  ui::ListColours();
}

void RunMainMenu() { MenuPick.menu = 0; }

void RunReceive() {}
void RunTransmit() {}
void RunGetRemote() {}
void RunPutRemote() {}
void RunErase() {}
void RunAskFileMask() {}
void RunShowSystemDirectory() {}
void RunAskChangeDirectory() {}

}  // namespace app
