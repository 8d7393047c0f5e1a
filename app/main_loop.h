// The main loop: each turn one serial step and one keyboard step. In server
// mode the serial step hands the line to the server's command interpreter;
// in terminal mode it shows what arrived, and the keyboard step sends what
// is typed. The Alt-key shortcuts and Esc work in both modes.
//
// Waiting: a turn that finds nothing to do (no byte in the receive ring, no
// key, no right button, no device report) first refreshes the terminal and
// then sleeps on the serial line and the keyboard together, without a time
// limit: nothing else falls due in an idle turn. The keyboard source also
// wakes for a terminal resize and for a lone Esc falling due, and the
// virtual PC wakes the serial source for a device report; the dialogs and
// messages that run inside a turn keep their own deadlines. So an idle
// program sleeps until there is something to do, and a byte or a key is
// handled as soon as it arrives: the terminal-mode serial step takes a byte
// only when one is waiting, instead of waiting for the clock to move, so a
// key is never held up by the serial step's wait.
//
// A device report (a port's device went away) is shown on the status line
// at the start of the next turn.
//
// After a key's action (the menu, a dialog, an interactive transfer) the
// server listens again (server::StartListening): what came on the line
// meanwhile is dropped, not read as the start of a command line.
#pragma once

#include <cstdint>

namespace app {

// One turn of serial handling.
void SerialStep();
// One turn of keyboard handling.
void KeyboardStep();

// Shows a byte received in terminal mode in the work area (with the line-end
// rules: a received LF always starts a new line at column 1, a received CR
// starts one only with AddLineFeed).
void EchoReceived(uint8_t b);
// Shows and sends a key typed in terminal mode; Enter sends LineTerminator.
void SendTypedKey(uint8_t key);

// Shows every queued device report on the status line.
void ShowDeviceReports();

// One turn of the main loop: the idle wait, device reports, the text colour,
// SerialStep, KeyboardStep.
void MainLoopTurn();
// The main loop, forever; the program ends only through Terminate.
[[noreturn]] void MainLoop();

}  // namespace app
