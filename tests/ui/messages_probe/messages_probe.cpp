// A small program for the message windows' terminal test: on the terminal
// face it fills the work area with a pattern, shows two message boxes one
// after the other, and then shows the code of every key WaitKey gives until
// 'q' ends it.
#include <string>

#include "platform/dos/exit.h"
#include "platform/dos/signals.h"
#include "platform/screen/screen.h"
#include "ui/messages.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/writing.h"

namespace {

platform::dos::ExitProc g_previous_exit = nullptr;

void StopScreen() {
  platform::screen::Stop();
  if (g_previous_exit != nullptr) g_previous_exit();
}

}  // namespace

int main() {
  platform::dos::InstallFatalSignalHandlers();
  if (!platform::screen::StartTerminal()) return 2;
  g_previous_exit = platform::dos::GetExitProc();
  platform::dos::SetExitProc(StopScreen);

  ui::InitDialogs();
  for (int row = 1; row <= 24; ++row) ui::toolkit::WriteAt(1, row, 7, 0, std::string(80, ':'));
  ui::toolkit::WriteAt(1, 1, 15, 0, "PROBE READY");
  ui::MessageBox(15, "First probe message");
  ui::toolkit::WriteAt(1, 2, 15, 0, "FIRST ENDED");
  ui::MessageBox(15, "Second probe message");
  ui::toolkit::WriteAt(1, 3, 15, 0, "SECOND ENDED");
  for (int count = 1;; ++count) {
    uint8_t code = ui::toolkit::WaitKey();
    ui::toolkit::WriteAt(1, 4, 15, 0, "CODE " + std::to_string(code) + " #" + std::to_string(count) + ".   ");
    if (code == 'q') break;
  }
  platform::screen::Stop();
  return 0;
}
