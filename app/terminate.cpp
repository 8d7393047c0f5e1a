// Terminate: the closing message, the listing file removed, the screen that
// was there before start-up put back, the exit status given (0 but for a
// wrong command line). The exit hooks (the serial driver's, the vector
// table's, the terminal's) run from Halt.
#include "app/terminate.h"

#include "app/settings.h"
#include "platform/dos/exit.h"
#include "platform/dos/files.h"
#include "ui/messages.h"
#include "ui/toolkit/windows.h"

namespace app {

void Terminate(int status) {
  ui::TimedMessage(15, "*** Terminating Quolan Program ***", 2.0);
  const std::string listing = settings.WorkPath + "DIR.LST";
  // An exact lookup (case aside): the work path may hold wildcard characters.
  if (platform::dos::GetAttributes(listing) >= 0) {
    const int rc = platform::dos::Erase(listing);
    if (rc != platform::dos::kOk) platform::dos::IoError(rc, "erase", listing);
  }
  ui::toolkit::RestoreScreen(1);
  ui::toolkit::DropScreen(1);
  platform::dos::Halt(status);
}

}  // namespace app
