// The report window about the serial port in use: what the serial devices
// said about it (the device could not be opened and why, the path of its
// new pseudo-terminal, a line that went away) and, when the port is not
// open, which serial devices this machine has and how to choose one, or
// that there is none and how to work without hardware. Start-up shows it
// after the About screen; a menu pick that opened another port shows it for
// that port.
//
// Choices made here:
//  - A report about another port than PortIndex is not shown then; every
//    report that names a port is remembered for the run and shown each time
//    the report is shown for that port, so that picking a port whose device
//    could not be opened says why, the second time too.
//  - The lines shown are kept (each once) and printed on the terminal again
//    at the end.
//  - Lines wrap at their blanks inside the window; a report too long for the
//    screen shows what fits and says that the rest is printed at the end.
#pragma once

#include <string>
#include <vector>

namespace app {

// Takes every device report waiting (TakeDeviceReport). When any concerns
// PortIndex's port (or names no port), or the port is not open, shows them
// in one window until a key or 10 seconds, followed, when the port is not
// open, by the device lines of PortReportLines. Shows nothing when there is
// nothing to say. Does not touch the status line.
void ShowPortReport();

// The lines the window shows: `reports`, then, when `portOpen` is false,
// the advice to end the other program when a report says that one holds the
// port's device ("...: in use by quolan (process 4242)"), a blank line and
// the devices found (FindSerialDevices) with the line that tells how to
// choose one for COM(portIndex + 1), or the line that there is none and the
// one that names `pty`.
std::vector<std::string> PortReportLines(const std::vector<std::string>& reports, bool portOpen, int portIndex);

// True when a report names the port `portIndex` (0..3 for "COM1".."COM4" at
// its start) or names no port.
bool ReportConcernsPort(const std::string& line, int portIndex);

// Forgets the remembered reports (tests).
void ForgetPortReports();

}  // namespace app
