// The server: command lines from the peer, one byte per call.
#pragma once

namespace server {

// Takes at most one byte from the line (waiting up to one tick), echoes it,
// and runs the command line when its CR or LF arrives. Called by the main
// loop once per turn in server mode.
void RunServerCommand();

}  // namespace server
