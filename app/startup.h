// The start of the program, in its fixed order: the platform layers and
// their exit hooks, the screen before start saved, the defaults, the
// settings file or command line, the serial port, the first screen.
//
// Choices made here:
//  - Device reports that concern the configured port (its device could not
//    be opened, the path of its new pseudo-terminal) or no port in
//    particular are shown together in one window after the About screen,
//    until a key or 10 seconds; when the port could not be opened the window
//    also lists the serial devices present and how to choose one
//    (ShowPortReport). Reports about the other ports (most machines lack
//    some of /dev/ttyS0..3) are set aside for a later pick of that port.
//    The lines shown are kept and printed on the terminal again at the end.
//  - When the configured port could not be opened the program still runs
//    (menu, dialogs, conversion); the status line says
//    "COMn could not be opened" until another message takes its place.
//  - The last step drops what waits on the line: in terminal mode the first
//    byte (a stray byte of the port's opening), in server mode everything
//    until the line is quiet (server::StartListening), so that a command
//    line that came during start-up never runs without its first bytes.
//  - A port picked from the Com menu gets the same report window and
//    status line as the configured port at start: the reports about the
//    other ports are remembered, not dropped, and put back to be shown
//    again when their port is picked.
#pragma once

#include <string>
#include <vector>

namespace app {

// Step 1: the file services (SIGXFSZ ignored, so that a receive that meets
// the file-size limit fails instead of the program; the hook that removes
// an unfinished received file), the stopwatch, the dialog layer
// (LineTerminator := LF), the interrupt-vector table and the UART driver,
// each with its exit hook, and the hook that tells the peer of a transfer
// under way that this side gives up (CAN twice) when the program ends.
void StartPlatformLayers();

// Step 3: the display cleared in 80x25 colour text mode, Colour on, the
// menu defined, every Settings field and the shared state at its default,
// SettingsFileName "QUOLAN.CFG", MenuPick (1, 1).
void LoadDefaults();

// OpenPort with PortIndex, BaudCode, ParityCode, WordLengthCode,
// StopBitsCode.
void OpenConfiguredPort();

// Step 6: the status line's background, the work area's colours and text
// window (rows 1-24) cleared, the About screen for 15 seconds, the summary.
void DrawFirstScreen();

// Shows the device reports waiting since the virtual PC started
// (ShowPortReport), and tells on the status line when the configured port
// is not open.
void ShowStartupReports();

// After the settings are applied: the temporaries that a program which
// ended without removing them (a crash, SIGKILL) left in the current and
// the work directory go (RemoveLeftoverTemporaries).
void RemoveLeftovers();

// Steps 1-8 of start-up, ready for the main loop. May end the program
// (a start-up option error).
void StartUp();

}  // namespace app
