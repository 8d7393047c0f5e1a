// The program quolan: the terminal face, the exit hook that puts the
// terminal back at every way out, the virtual PC, start-up and the main loop.
//
// Without a usable terminal the program says so on standard error and runs
// on the headless screen, which is enough for server mode (it then ends by
// the peer's T command or a signal).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/kept_messages.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "app/startup_options.h"
#include "platform/dos/exit.h"
#include "platform/pc/pc.h"
#include "platform/screen/screen.h"

namespace {

platform::dos::ExitProc previousExitProc = nullptr;

// The newest hook but one to run: the serial driver's hooks, registered
// later, close the port first; then the terminal comes back and the kept
// lines are printed on it.
void ScreenExitHook() {
  platform::screen::Stop();
  app::PrintKeptMessages();
  if (previousExitProc != nullptr) previousExitProc();
}

void Report(const std::string& line) { app::ReportDevice(line); }

// The virtual PC lives until the process ends, after the exit chain.
std::unique_ptr<platform::pc::Machine> virtualPc;

}  // namespace

int main(int argc, char** argv) {
  app::ProgramArguments.assign(argv + 1, argv + argc);

  if (!platform::screen::StartTerminal()) {
    std::fputs("quolan: no usable terminal; running without a screen (server mode only; "
               "the peer's T command or a signal ends it)\n",
               stderr);
    platform::screen::StartHeadless();
  }
  platform::dos::InstallFatalSignalHandlers();
  previousExitProc = platform::dos::GetExitProc();
  platform::dos::SetExitProc(ScreenExitHook);

  virtualPc = platform::pc::MakeVirtualPc(platform::screen::MousePresent(), Report);
  platform::pc::SetMachine(virtualPc.get());

  app::StartUp();
  app::MainLoop();
}
