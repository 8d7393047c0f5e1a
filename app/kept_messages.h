// Messages that must outlive the screen, and the serial devices' reports.
//
// The screen is put back as it was when the program ends, which wipes what
// was written on it. Lines kept here (why a device could not be opened, the
// usage text after a wrong option) are printed on standard error once the
// terminal is back, so the user can still read them.
//
// What is printed is summarised (SummariseKept), so that a session whose
// peer closed and reopened its line a hundred times ends with one line
// about it, not two hundred: the reports of a line that went away and came
// back are counted per port and device ("COM1: the peer closed and reopened
// /dev/pts/8 21 times"), and any other line kept more than once is printed
// once, where it first came, with the count ("(3 times)").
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
// The lines kept so far, each text once, in the order they first came. A
// line kept again is counted, not stored again, so the memory stays flat
// however often a line comes.
std::vector<std::string> KeptMessages();
// Writes the kept lines to standard error, summarised, each once; later
// calls print only (the summary of) lines kept since. Safe to call from the
// exit chain.
void PrintKeptMessages();
// The summary of `lines`, in the order their first lines came.
std::vector<std::string> SummariseKept(const std::vector<std::string>& lines);

// Queues a device report (safe from any thread). The main program decides
// which reports it shows and keeps.
void ReportDevice(const std::string& line);
// Takes the oldest queued report; false when none is waiting.
bool TakeDeviceReport(std::string& line);

// Forgets every queued report and kept line (tests).
void ClearKeptMessages();

}  // namespace app
