// Where the settings come from at start-up: the settings file QUOLAN.CFG,
// looked for in the current directory and then along PATH, or, when there is
// none, the command line. Both change the same Settings fields as the menu
// and keep the same invariants (the summary columns, the menu highlights,
// DataBits/WordLengthCode, StopBits/StopBitsCode, 7 data bits with parity).
//
// Settings lines: read up to their first 80 characters, upper-cased, words
// split by blanks; a line of fewer than two words is skipped; only the first
// character of the key counts, and of the value its first one or two. Keys:
// C port, B rate, L data bits, S stop bits, P parity, M protocol, E mode and
// line feed, H handshake, N monochrome, Q quiet menu changes, and
// T line terminator (see below).
//
// Choices made here:
//  - The line-terminator setting has the key letter T of its own
//    ("TERMINATOR CR LF"): W1 'C' gives CR, W1 'L' gives LF, a third word
//    starting with the other letter appends that character; the result is
//    also copied to SavedTerminator. Any other W1 changes nothing.
//  - H / HANDSHAKE on the command line switches the handshake on, as the
//    usage text says ("Handshake Enable"); summary column 12 shows 'H'.
//  - A settings file written on DOS reads the same: a CR before the line's
//    LF is not part of the line, and a Ctrl-Z ends the file.
//  - The usage text and the bad-port message are written on the screen as
//    designed, and kept to be printed on the terminal again after it is put
//    back, so that a user who typed a wrong option sees why it ended.
//  - WorkPath is not cut to 80 characters: a cut path names another place.
//  - --help, -h and --version never come here: the program answers them
//    before it starts, settings file or not (app/help.h).
#pragma once

#include <string>
#include <vector>

namespace app {

// The program's parameters (argv[1..]), set by main before start-up.
extern std::vector<std::string> ProgramArguments;

// Decides where the settings come from (settings file or command line), sets
// WorkPath and shows the summary. May end the program through ShowUsage or
// Terminate (a bad port number), with exit status 2.
void ApplyStartupOptions();

// Reads the file named by SettingsFileName to its end and applies each line,
// using CommandLine as the line buffer. A file that cannot be opened or read
// ends the program with the I/O error report.
void ReadSettingsFile();

// Applies one settings line as read from the file (it is cut to 80
// characters and upper-cased here). Changes Settings, the summary columns
// and the menu highlights; does not redraw the summary.
void ApplySettingsLine(const std::string& line);

// Applies the command-line parameters (at most two; more show the usage).
// May end the program.
void ApplyCommandLine(const std::vector<std::string>& params);

// Writes the usage text at the cursor and calls Terminate with kUsageError.
// Never returns.
[[noreturn]] void ShowUsage();

// The five lines of the usage text.
extern const char* const kUsageLines[5];
// What a bad port number on the command line writes.
extern const char* const kBadPortText;

}  // namespace app
