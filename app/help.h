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

}  // namespace app
