// Messages that must outlive the screen, and the serial devices' reports.
//
// The screen is put back as it was when the program ends, which wipes what
// was written on it. Lines kept here (why a device could not be opened, the
// usage text after a wrong option) are printed on standard error once the
// terminal is back, so the user can still read them.
//
// The virtual PC reports devices that cannot be opened or that went away;
// such a report can come from its receive thread at any time, so reports are
// queued here and the main program shows them when it next looks
// (TakeDeviceReport).
#pragma once

#include <string>
#include <vector>

namespace app {

// Keeps a line to be printed after the terminal is put back.
void KeepMessage(const std::string& line);
// The lines kept so far, oldest first.
std::vector<std::string> KeptMessages();
// Writes the kept lines to standard error, each once; later calls print only
// lines kept since. Safe to call from the exit chain.
void PrintKeptMessages();

// Queues a device report (safe from any thread). The main program decides
// which reports it shows and keeps.
void ReportDevice(const std::string& line);
// Takes the oldest queued report; false when none is waiting.
bool TakeDeviceReport(std::string& line);

// Forgets every queued report and kept line (tests).
void ClearKeptMessages();

}  // namespace app
