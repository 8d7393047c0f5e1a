// The server: command lines from the peer, one byte per call.
#pragma once

namespace server {

// Takes at most one byte from the line (waiting up to one tick), echoes it,
// and runs the command line when its CR or LF arrives (server/line_framing:
// what a transfer peer still sends is no part of a line). A line that did
// not arrive whole is not run: "Syntax Error: Incomplete Command Line!".
// Called by the main loop once per turn in server mode.
void RunServerCommand();

// The server starts listening (at start-up, and at the end of a menu action
// or a dialog): what came meanwhile is dropped, and each line of it answered
// as a bad command (its message, and the EOT when Handshake is on).
void StartListening();

}  // namespace server
