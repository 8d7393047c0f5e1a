// The program quolan: the terminal face, the exit hook that puts the
// terminal back at every way out, the virtual PC, start-up and the main loop.
//
// Without a usable terminal the program says why and how to run it, in one
// message on standard error, and ends with exit status 1 (app/help.h).
//
// While the full screen is up, standard error goes into a memory file: a
// report written then (a run-time error, an I/O error) would land on the
// full screen and vanish with it. When the terminal has been put back the
// captured text is written to the real standard error, followed by the kept
// messages (device reports, the usage text).
//
// --help, -h and --version are answered first, on standard output and
// without the full screen (app/help.h); the program then ends with exit
// code 0, or 1 when standard output would not take the text. The exit
// statuses are listed in app/help.h.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/help.h"
#include "app/kept_messages.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "app/startup_options.h"
#include "platform/dos/exit.h"
#include "platform/dos/signals.h"
#include "platform/pc/pc.h"
#include "platform/screen/screen.h"

namespace {

platform::dos::ExitProc previousExitProc = nullptr;

int realStderr = -1;      // the standard error we were given, while captured
int capturedStderr = -1;  // the memory file standing in for it

void CaptureStderr() {
  const int fd = memfd_create("quolan-stderr", MFD_CLOEXEC);
  if (fd < 0) return;
  std::fflush(stderr);
  realStderr = dup(STDERR_FILENO);
  if (realStderr < 0 || dup2(fd, STDERR_FILENO) < 0) {
    close(fd);
    if (realStderr >= 0) close(realStderr);
    realStderr = -1;
    return;
  }
  capturedStderr = fd;
}

// Puts the real standard error back and writes what was captured to it
// (from the exit chain).
void ReplayStderr() {
  if (realStderr < 0) return;
  std::fflush(stderr);
  dup2(realStderr, STDERR_FILENO);
  close(realStderr);
  realStderr = -1;
  if (lseek(capturedStderr, 0, SEEK_SET) == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(capturedStderr, buf, sizeof buf)) > 0) {
      if (write(STDERR_FILENO, buf, static_cast<std::size_t>(n)) != n) break;
    }
  }
  close(capturedStderr);
  capturedStderr = -1;
}

// The newest hook but one to run: the serial driver's hooks, registered
// later, close the port first; then the terminal comes back and the kept
// lines are printed on it.
void ScreenExitHook() {
  platform::screen::Stop();
  ReplayStderr();
  app::PrintKeptMessages();
  if (previousExitProc != nullptr) previousExitProc();
}

void Report(const std::string& line) { app::ReportDevice(line); }

// The virtual PC lives until the process ends, after the exit chain. It is
// put away by an atexit function registered once it exists, so that it goes
// before the platform state it was built on (static objects made later than
// this pointer would otherwise be destroyed first).
std::unique_ptr<platform::pc::Machine> virtualPc;

void DropVirtualPc() {
  platform::pc::SetMachine(nullptr);
  virtualPc.reset();
}

}  // namespace

int main(int argc, char** argv) {
  app::ProgramArguments.assign(argv + 1, argv + argc);
  if (const app::InfoRequest info = app::FindInfoRequest(app::ProgramArguments); info != app::InfoRequest::kNone) {
    if (app::PrintInfo(info)) return 0;
    std::fputs("quolan: cannot write to standard output\n", stderr);
    return app::kStartFailed;
  }

  // Before the terminal changes, so that a signal from here on ends the
  // program through the exit chain.
  platform::dos::InstallFatalSignalHandlers();
  std::string why;
  if (!platform::screen::StartTerminal(&why)) {
    std::fputs(app::NoTerminalText(why).c_str(), stderr);
    return app::kStartFailed;
  }
  CaptureStderr();
  previousExitProc = platform::dos::GetExitProc();
  platform::dos::SetExitProc(ScreenExitHook);

  virtualPc = platform::pc::MakeVirtualPc(platform::screen::MousePresent(), Report);
  platform::pc::SetMachine(virtualPc.get());
  std::atexit(DropVirtualPc);

  app::StartUp();
  app::MainLoop();
}
