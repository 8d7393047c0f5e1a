// What `quolan --help`, `-h` and `--version` print: the usage text followed
// by a short guide (ports and devices, the dialout group, where the settings
// file is looked for, the keys, the manual page), or the program's name and
// version. Both go to standard output before the full screen starts, and the
// program then ends with exit code 0.
//
// Choices made here:
//  - These three words are looked at before the settings file is looked
//    for, wherever they stand among the parameters: a user asking for help
//    gets it even where a QUOLAN.CFG would make the command line count for
//    nothing. Every other parameter keeps its meaning (a word starting with
//    '-' still shows the usage in the full screen, as any unknown option).
//  - The first of them on the command line decides which text is printed.
//
// Exit statuses, as Linux programs give them:
//   0    an end the user or the peer asked for (Alt-X, the Quit menu, the
//        peer's T command), --help or --version answered;
//   1    (kStartFailed) no usable terminal, or --help or --version could
//        not be written;
//   2    (kUsageError, app/terminate.h) a wrong command line: the usage
//        text or "Port must be 1,2,3 or 4" was shown;
//   n    a file error the program could not go on from (its DOS error
//        number, platform/dos/exit.h);
//   128 + the signal that ended it (130 for SIGINT: Ctrl-C on the
//        enlarge-the-terminal screen is one).
#pragma once

#include <string>
#include <vector>

namespace app {

enum class InfoRequest { kNone, kHelp, kVersion };

// The first of --help, -h and --version among `params` (argv[1..]); kNone
// when there is none.
InfoRequest FindInfoRequest(const std::vector<std::string>& params);

// The usage text's five lines, then the guide; every line ends in '\n'.
std::string HelpText();
// "Quolan " and the version of the About screen, then '\n'.
std::string VersionText();

// Writes the text `request` asks for to standard output; false (writing
// nothing) for kNone or when the text could not be written whole.
bool PrintInfo(InfoRequest request);

constexpr int kStartFailed = 1;

// What the program prints when it finds no usable terminal, `why` being
// the screen layer's reason: that it needs one, why this is none, and how to
// run it (a terminal window, or tmux for a session that keeps serving the
// line without one); lines end in '\n'.
std::string NoTerminalText(const std::string& why);

}  // namespace app
