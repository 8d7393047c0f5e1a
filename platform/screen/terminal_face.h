// The terminal face's side of the seam with the rest of platform/screen: the
// cell and input code calls these only while the terminal face is in force.
// Internal to platform/screen.
#pragma once

#include <string>

namespace platform::screen::terminal {

// Starts ncurses on the controlling terminal; false, with the reason in
// `why` ("its standard input and output are not a terminal"), when there is
// no usable terminal.
bool Start(std::string& why);
// Ends ncurses and puts the terminal back. Safe more than once and from the
// exit chain.
void Stop();
// Draws the cells and cursor that changed since the last call.
void Refresh();
// Draws the screen at its new size when a resize came since the last look.
void TakeResize();
// Moves every key and mouse event the terminal has into the queues of
// State(), handles a pending resize, never blocks.
void Drain();
// Milliseconds until a pending lone Esc becomes a key (-1: none pending), so
// that a reader waits no longer than that.
int PendingKeyDueMs();
// True when the terminal shows colours.
bool IsColour();
// Sounds the terminal's bell.
void Bell();

}  // namespace platform::screen::terminal
