// The UART driver: one PC serial port at a time, programmed through its
// 8250 registers, receiving by interrupt into RxRing and transmitting by
// polling; closing it (or the end of the program) puts back what it changed.
//
// Program-wide state: the open port's base address, RxRing (2049 cells, at
// most 2048 bytes waiting; the interrupt handler alone advances the write
// index, the main program alone the read index), the mouse coexistence state
// and the vector table's 20 slots.
//
// Choices made here:
//  - OpenPort on a port whose base address is 0 (the BIOS knows no such port)
//    empties RxRing and programs nothing; the port stays closed, so SendByte
//    and ClosePort do nothing, as for any closed port.
//  - SendByte waits for the transmit holding register at most 250 ms (more
//    than two character times at 110 baud), sleeping a millisecond between
//    looks; then it writes the byte anyway.
//  - FlushRx holds interrupts off while it resets the two indices, so that a
//    byte arriving during the flush is either kept whole or dropped, never
//    turned into a run of zero bytes.
//  - InitSerial tells the machine how much room RxRing has
//    (Machine::SetReceiveRoom), so that a machine fed from a tty device
//    leaves bytes in the device while the ring is full; on hardware that
//    cannot hold them back the ring drops as designed.
//  - A reader that looked ahead (to tell a command line from what a
//    transfer peer still sends) gives back what it read with PutBack; those
//    bytes are read first, before RxRing, and count as waiting.
//  - DrainUart gives up after 4096 turns, which only a stuck IIR reaches.
//  - An exit hook that finds itself already running (a chain that came round
//    to it again) returns at once.
//  - A line that goes away (a cable pulled, a USB adapter unplugged, the far
//    end of a pseudo-terminal closed) shows in the modem status register as
//    DSR or DCD dropping: LineLost keeps that from the read that shows the
//    drop until one shows the line raised again or the port is opened anew.
//    Only a change counts, so a line whose modem lines never move (a
//    three-wire cable, as an HP48's) never reads as lost.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/pc.h"

namespace serial {

constexpr int kRxRingCells = 2049;
constexpr int kVectorSlots = 20;

// Mouse coexistence.
constexpr uint8_t kMouseOnCom1 = 0;
constexpr uint8_t kMouseOnCom2 = 1;
constexpr uint8_t kMouseElsewhere = 6;
constexpr uint8_t kNoMouse = 7;
extern uint8_t MousePort;

// The serial mouse's UART: its base address and, saved at start-up by
// FindMousePort, its line control register and divisor latch bytes.
struct MouseUartRecord {
  uint16_t base = 0;
  uint8_t lcr = 0;
  uint8_t divisorLow = 0;
  uint8_t divisorHigh = 0;
};
extern MouseUartRecord MouseUartSave;

// The segment of the far addresses HookVector gives the program's own
// handlers (any segment other than the BIOS's).
constexpr uint16_t kProgramSegment = 0x1000;

// Clears the 20 vector slots and registers the table's exit hook.
void InitVectorTable();
// Builds the port table from the BIOS words, marks no port open, sets
// PortIndex to 7, empties RxRing, registers the driver's exit hook, then
// FindMousePort.
void InitSerial();

// Programs and opens a port (codes as in Settings).
void OpenPort(uint8_t port, uint8_t baud, uint8_t parity, uint8_t length, uint8_t stop);
// Closes the open port and sets `port` to 7; does nothing when none is open.
void ClosePort(uint8_t& port);
// True while a port is open (its base address is not 0).
bool PortIsOpen();

// Reads the open port's modem status register: true while its line is lost
// (see above); false while no port is open. A register read, so callers ask
// when a wait ends without a byte or once a block, not once a byte.
bool LineLost();
// The words for a lost line, naming the port, the device and why: the
// machine's report ("COM1: /dev/ttyUSB0 went away (hung up)"), or
// "COM1: the line went away" when it has none.
std::string LineLostReason();

void SendByte(uint8_t b);
// SendByte for each of n bytes, in order (a block, a text): the same steps
// for every byte, in one call.
void SendBytes(const uint8_t* bytes, int n);
bool ByteAvailable();
uint8_t ReadByte();   // only after ByteAvailable() gave true
// Takes up to `most` of the bytes waiting (those given back first, then
// RxRing's), oldest first, into `to`, as ReadByte would one by one, and
// gives how many (0 when none waits); it never waits for more.
int ReadWaiting(uint8_t* to, int most);
void FlushRx();
// Gives back bytes that were read to look ahead: they are read again, in
// their order, before anything else waiting. FlushRx drops them too.
void PutBack(const std::string& bytes);
void DrainUart();

bool HookVector(uint8_t vector, int slot, platform::pc::InterruptHandler handler);
void UnhookVector(int slot);
void UnhookAllVectors();

bool ResetMouseDriver();
void FindMousePort();

// The receive interrupt handler installed on the port's vector.
void ReceiveInterrupt();

}  // namespace serial
