// The menu and command hooks: the menu and the commands that exist are
// wired in; Get Remote and Put Remote do nothing yet.
#include "app/menu_hook.h"

#include "app/menu.h"
#include "app/transfer_commands.h"
#include "ui/file_dialogs.h"

namespace app {

void RunMainMenu() { MainMenu(); }

void RunReceive() { Receive(); }
void RunTransmit() { Transmit(); }
void RunGetRemote() {}
void RunPutRemote() {}
void RunErase() { Erase(); }
void RunAskFileMask() { ui::AskFileMask(); }
void RunShowSystemDirectory() { ui::ShowSystemDirectory(); }
void RunAskChangeDirectory() { ui::AskChangeDirectory(); }

}  // namespace app
