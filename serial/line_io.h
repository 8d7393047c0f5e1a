// Line I/O over the UART driver: timed reads, the peer's ready byte, lines
// of text, and the status line. Every time-out is a count of 1/18 second:
// a wait ends once the elapsed time exceeds ticks / 18.0.
//
// The waits block: when nothing is there to take they sleep in
// TheClock().WaitForInput (on the serial line, and for WaitForPeer and
// ReadByteOrStop the keyboard too) until the first hundredth at which
// elapsed can exceed the limit, then look again. ReadByteTimed(0) thus
// gives -1 after one hundredth, ReadByteTimed(1) after 0.06 s,
// ReadByteTimed(18) after 1.01 s. The timed reads also wake when a
// progress text owed to the terminal falls due, draw it and wait on
// (ShowProgress).
//
// A transfer's waits (ReadByteOrStop, WaitForPeer) end on a byte, their
// time, Esc or Ctrl-C, or the line going away (LineLost). A key, or a line
// that goes away, wakes their sleep, so ReadByteOrStop looks at the
// keyboard and the line only when a sleep ended without a byte, and when
// it is entered 50 ms after its last look (a line that babbles wakes every
// sleep with a byte); a wait answered by a byte costs no look. The caller
// looks once a block besides.
// The elapsed time is measured on the time of day, so it follows the clock
// when the clock is set during a wait.
#pragma once

#include <cstdint>
#include <string>

namespace serial {

constexpr uint8_t kEot = 4;
constexpr uint8_t kEsc = 27;

// Ticks of 1/18 second.
constexpr int16_t kTicksPoll = 1;
constexpr int16_t kTicks1s = 18;
constexpr int16_t kTicks2s = 36;
constexpr int16_t kTicks3s = 54;
constexpr int16_t kTicks10s = 180;
constexpr int16_t kTicks100s = 1800;

// The next received byte 0..255, or -1 when none came within `ticks`.
int16_t ReadByteTimed(int16_t ticks);
// What else ends a transfer's wait: a key (left waiting for the caller) or
// the line going away.
constexpr int16_t kKeyCame = -2;
constexpr int16_t kLineLost = -4;
// ReadByteTimed that Esc or Ctrl-C coming meanwhile also ends (kKeyCame,
// the key left waiting; StopKeyWaiting, so behind other keys too), and the
// line going away (kLineLost). Another key is left waiting and the wait
// goes on.
int16_t ReadByteOrStop(int16_t ticks);
// The look of a transfer: kKeyCame when Esc or Ctrl-C waits (nothing is
// taken), kLineLost when the line went away, else 0. ReadByteOrStop's own
// looks are these; one made by its caller (once a block) counts for the
// 50 ms between them.
int16_t LookForStop();
// True when the peer sent EOT within `ticks`; other bytes are dropped, Esc
// or Ctrl-C ends the wait with false (other keys are dropped), and so does
// the line going away; either way it then waits 150 ms.
bool WaitForPeer(int16_t ticks);
// Waits 200 ms, then sends EOT.
void SignalReady();
// Sends text + LineTerminator (at most 255 characters); nothing when empty.
void SendText(const std::string& text);
// Blanks columns 1-39 of the status line and writes the first 40 characters
// of text from `col`, in the status colours; then sets the console colours
// and draws the screen. A progress text still owed to the terminal (see
// ShowProgress) is drawn first, so the last count of a file is seen before
// the message that follows it.
void ShowStatus(const std::string& text, int col);
// The same for a progress text (the packet counts, one a block): the cells
// are written at once, but the terminal gets a progress text at most every
// kProgressDrawMs. One that comes sooner is owed: drawn when that time is
// up (ReadByteTimed wakes for it), by the next ShowStatus, or by any other
// draw of the screen, whichever is first. Each such draw also writes the
// figures of the file's progress box (serial/transfer_progress.h).
void ShowProgress(const std::string& text, int col);
constexpr int kProgressDrawMs = 50;
std::string HexByte(uint8_t b);

}  // namespace serial
