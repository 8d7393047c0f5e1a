// The help and version texts.
#include "app/help.h"

#include <unistd.h>

#include "app/about.h"
#include "app/startup_options.h"

namespace app {

namespace {

// Builds the help, version and no-terminal texts as strings and writes the first two to standard
// output. FindInfoRequest picks the text from the parameters; PrintInfo builds it and hands it to
// WriteAll, whose result main turns into the exit code. NoTerminalText only returns its string,
// which main puts on standard error. No state is kept between calls, so all of it works before the
// screen is started.
const char* const kGuide =
    "\n"
    "  quolan --help (or -h) prints this text, quolan --version the version.\n"
    "\n"
    "Serial ports\n"
    "  COM1..COM4 are /dev/ttyS0../dev/ttyS3. QUOLAN_COM1..QUOLAN_COM4 name\n"
    "  another device for a port, or \"pty\" for a new pseudo-terminal whose path\n"
    "  is shown, for another program (sz, rz, an emulator) to attach to:\n"
    "    QUOLAN_COM1=/dev/ttyUSB0 quolan     a USB serial adapter as COM1\n"
    "    QUOLAN_COM2=pty quolan 2            a pseudo-terminal as COM2\n"
    "  Serial devices belong to the group dialout; join it with\n"
    "    sudo adduser $USER dialout          and log in again.\n"
    "\n"
    "Settings file\n"
    "  QUOLAN.CFG is looked for in the current directory, then in each directory\n"
    "  of PATH (the name in any case). When one is found its lines set the port,\n"
    "  line, protocol and mode, and the options above are ignored.\n"
    "\n"
    "Keys\n"
    "  Esc    the menu               Alt-X  quit\n"
    "  Alt-R  receive a file         Alt-T  transmit files\n"
    "  Alt-G  get from the peer      Alt-P  put on the peer\n"
    "  Alt-E  erase a file           Alt-F  file mask\n"
    "  Alt-D  directory listing      Alt-C  change directory\n"
    "  Alt-A  about\n"
    "  In terminal mode every other key is sent to the line.\n"
    "\n"
    "Terminal\n"
    "  80 x 24 or larger. On a smaller one Quolan asks for more room and goes on\n"
    "  serving the line; Ctrl-C there ends it at once.\n"
    "\n"
    "More: man quolan\n";

// Loops because write may take fewer bytes than asked, into a pipe for instance: if 100 of 300 go
// out, the next call starts at byte 100 with 200 left. On false, part of the text may already be
// out.
bool WriteAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    // Zero counts as failure too: done would not grow and the loop could spin forever.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

InfoRequest FindInfoRequest(const std::vector<std::string>& params) {
  // Parameters are compared whole and in order, so "2 --version -h" gives kVersion.
  for (const std::string& p : params) {
    if (p == "--help" || p == "-h") return InfoRequest::kHelp;
    if (p == "--version") return InfoRequest::kVersion;
  }
  return InfoRequest::kNone;
}

std::string HelpText() {
  std::string text;
  for (const char* line : kUsageLines) text += std::string(line) + "\n";
  // The guide must come last: its "options above" are the usage lines, and its leading line end
  // leaves a blank line between the two.
  return text + kGuide;
}

std::string VersionText() { return std::string("Quolan ") + kProgramVersion + "\n"; }

// `why` lands in mid-sentence, after "and" and before the full stop, so it must be a clause
// without its own end mark.
std::string NoTerminalText(const std::string& why) {
  return "quolan: needs a terminal of at least 80 x 24, and " + why +
         ".\n"
         "  Run it in a terminal window; to keep it serving the line with no window\n"
         "  open, run it in tmux: tmux new-session -d -s quolan quolan\n"
         "  (tmux attach -t quolan shows it again).\n";
}

bool PrintInfo(InfoRequest request) {
  switch (request) {
    case InfoRequest::kHelp: return WriteAll(HelpText());
    case InfoRequest::kVersion: return WriteAll(VersionText());
    // Listed instead of a default, so that compilers can warn when a new InfoRequest value has no
    // case here.
    case InfoRequest::kNone: break;
  }
  return false;
}

}  // namespace app
