// How the server's command lines are made from the bytes of the line, so
// that a line runs only when it arrived whole and what a transfer peer still
// sends never becomes part of one.
//
// - What a peer sends for a transfer (a receiver's "C" and NAK, ACK, CAN,
//   EOT, lrzsz's backspaces after its CANs, a block sent again) is told
//   apart from a command by the rules of xymodem/leftovers and dropped
//   unechoed, at any time: right after a transfer, and when a receiver that
//   nobody answers goes on prompting later.
// - Bytes that wait when the server starts listening (start-up, the end of
//   a menu action or a dialog) came while nobody listened: they are dropped
//   as a whole, until the line has been quiet for a moment (0.22 s, at most
//   3 s), never one byte of them. Each line among them, and a line whose
//   start was among them, is never executed: the server answers it as a bad
//   command. A line that only starts arriving after that is read whole.
#pragma once

#include <cstdint>

namespace server {

enum class Framed {
  kTaken,    // the byte was taken (kept in CommandLine, or dropped)
  kLineEnd,  // CR or LF: CommandLine holds the line
};

// Takes one received byte into CommandLine (kept bytes up to 80 of them),
// writing it on the console when `echo` is set and it is not a transfer
// peer's byte. A "C" at the start of a line waits for the byte after it
// to tell whether it was a prompt.
Framed TakeByte(uint8_t b, bool echo);

// True when the line that just ended began before what was dropped when
// listening started: it must not run.
bool LineStartWasLost();
// Called once the line that ended has been answered.
void LineDone();

// The drop when listening starts: when bytes are waiting, reads and drops
// everything until the line has been quiet for a moment, a line in progress
// (CommandLine) included. Returns how many lines were dropped; the line
// whose start was dropped, if any, is marked (LineStartWasLost). Nothing is
// taken when nothing waits.
int DropWaitingLines();

}  // namespace server
