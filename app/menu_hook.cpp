// The menu and command hooks: the menu and every command wired in.
#include "app/menu_hook.h"

#include "app/menu.h"
#include "app/remote_commands.h"
#include "app/transfer_commands.h"
#include "ui/file_dialogs.h"

namespace app {

void RunMainMenu() { MainMenu(); }

void RunReceive() { Receive(); }
void RunTransmit() { Transmit(); }
void RunGetRemote() { GetRemote(); }
void RunPutRemote() { PutRemote(); }
void RunErase() { Erase(); }
void RunAskFileMask() { ui::AskFileMask(); }
void RunShowSystemDirectory() { ui::ShowSystemDirectory(); }
void RunAskChangeDirectory() { ui::AskChangeDirectory(); }

}  // namespace app
