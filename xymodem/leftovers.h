// What a peer still sends for a transfer that is over, told apart from the
// command line that may follow it on the same line: a receiver's prompts
// ("C" and NAK), ACK, CAN (lrzsz follows its CANs with as many
// backspaces), EOT, and a block sent once more by a sender that had not yet
// seen the cancel. None of it is ever part of a command line.
//
// The letter "C" is both a receiver's prompt and the first letter of CD.
// Which one a run of C's is, is told by what follows the run, never by
// waiting: the run is prompts when a protocol byte, a line end or the first
// letter of a transfer command or of T (X, Y, T) follows it; any other byte
// (a blank, a path, the "D" of "CD", the "H" of "CHDIR") makes its last C
// the command's own. A second "C" only makes the run longer, so
// "CCCCX1C T big.dat" is the get it ends in, and "CCC path" the CD that
// "C path" is. A prompt right before DELETE or HANDSHAKE (python3-xmodem
// prompts once more as it gives up; lrzsz's prompts are followed by its
// CANs) is therefore read as CD, which fails: a misread line never deletes.
//
// Every read here waits at most 1 s for a byte that should follow at once,
// and a look ahead or a drop ends at once on Esc, Ctrl-C or the line gone
// (serial::LookForStop), which its caller then acts on; what a reader took
// only to look ahead goes back to the line (serial::PutBack), so the
// command line reaches the server whole.
#pragma once

#include <cstdint>

namespace xymodem {

// The bytes a command line keeps: backspace and printable ASCII.
bool IsKeptInCommandLine(uint8_t b);

// True for the bytes that only the protocols send on their own: SOH, STX,
// EOT, ACK, NAK and CAN.
bool IsProtocolByte(uint8_t b);

// True when a run of "C" that `next` follows was a receiver's prompts, not
// the start of a CD command. `next` is not "C" itself.
bool PromptsEndAt(uint8_t next);

// Called once SOH or STX (`header`) has been read: when the two bytes that
// follow are a block number and its complement, the rest of the block (its
// data and its check, one byte or two, whichever matches) is read and
// dropped, and the result is true. Otherwise what was read after `header`
// is given back and the result is false.
bool SkipBlock(uint8_t header);

// The data of a block that is not sound, `got` bytes of it: true when they
// hold a sender's cancel (lrzsz's run of CANs, written in the middle of a
// block it was writing when it was stopped). When the block was cut short
// there, what followed the cancel (past its backspaces) came after the
// transfer, the next command line as like as not: it is given back. When
// the block came whole around it, the block's last bytes, as many as the
// cancel took up, are dropped with it as far as they are already waiting.
bool CancelInBlock(const uint8_t* data, int got, bool cut_short);

// `first` was read where a protocol byte was expected. True when it starts
// a command line: kept bytes up to a CR or LF, at most one line's worth,
// the peer having gone on to its next command. Either way what was read
// after `first` is given back; `first` too when it is a command line.
bool CommandLineFollows(uint8_t first);

// After a transfer was given up: drops what the peer still sends for it
// (prompts, protocol bytes, backspaces, blocks, other bytes that no command
// keeps) until the line has been quiet for 1 s, at most 5 s. The first byte
// of anything else (with a "C" that is its own, by the rule above) is
// given back and ends the drop: it starts the peer's next command line.
void DropTransferTail();

}  // namespace xymodem
