// The serial port's report window and the device list in it.
#include "app/port_report.h"

#include <algorithm>
#include <array>

#include "app/kept_messages.h"
#include "app/settings.h"
#include "platform/pc/serial_devices.h"
#include "serial/serial_port.h"
#include "ui/messages.h"
#include "ui/toolkit/colours.h"
#include "ui/toolkit/windows.h"
#include "ui/toolkit/writing.h"

namespace app {

namespace {

using namespace ui::toolkit::colours;

constexpr double kReportSeconds = 10.0;
constexpr int kLeft = 2, kRight = 79;  // the window's columns
constexpr int kTextColumn = 4;
constexpr std::size_t kTextWidth = 74;
constexpr int kTop = 4;          // the window's top row when its lines fit below it
constexpr int kHighestTop = 2;   // how far up a long report may start
constexpr int kLowestBottom = 24;
// What the serial devices say of a device that another program holds, and
// the advice that follows it.
constexpr const char* kHeldByAnother = ": in use by ";
constexpr const char* kOneProgramAtATime =
    "A serial device serves one program at a time: end the one that holds it, or choose another device.";

// Every report that names a port, oldest first, for the whole run. The
// devices are bound once, at start, so what a report said then (why a device
// could not be opened, the path of a pseudo-terminal) still holds whenever
// that port is picked later from the Com menu.
std::array<std::vector<std::string>, 4> port_reports;

// 0..3 for a report that starts with "COM1".."COM4", else -1.
int PortNamed(const std::string& line) {
  const bool names = line.size() >= 4 && line.compare(0, 3, "COM") == 0 && line[3] >= '1' && line[3] <= '4' &&
                     (line.size() == 4 || line[4] < '0' || line[4] > '9');
  return names ? line[3] - '1' : -1;
}

void ShowInWindow(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    for (std::string& r : ui::WrapText(line, kTextWidth)) rows.push_back(std::move(r));
  }
  const int most = kLowestBottom - kHighestTop - 3;
  if (static_cast<int>(rows.size()) > most) {
    const std::size_t hidden = rows.size() - static_cast<std::size_t>(most) + 1;
    rows.resize(static_cast<std::size_t>(most) - 1);
    rows.push_back("... " + std::to_string(hidden) + " more lines: they are printed when Quolan ends.");
  }
  const int count = static_cast<int>(rows.size());
  const int top = std::min(kTop, kLowestBottom - 3 - count);
  const int bottom = top + count + 3;

  const bool colour = ui::UseColour();
  const int fore = kWhite;
  const int back = colour ? kRed : kBlack;
  if (!ui::toolkit::OpenWindow(kLeft, top, kRight, bottom, fore, back, ui::toolkit::kFrameDoubleAcrossSingleDown)) {
    return;
  }
  ui::toolkit::WriteCentred(top, fore, back, " Serial ports ");
  for (int i = 0; i < count; ++i) {
    ui::toolkit::WriteAt(kTextColumn, top + 2 + i, colour ? kYellow : kWhite, back, rows[static_cast<std::size_t>(i)]);
  }
  ui::toolkit::WriteAt(41, bottom, fore, back, " Press any key or wait for timeout ");
  ui::WaitSecondsOrKey(kReportSeconds);
  ui::toolkit::CloseWindow();
}

}  // namespace

bool ReportConcernsPort(const std::string& line, int portIndex) {
  const int named = PortNamed(line);
  return named < 0 || named == portIndex;
}

std::vector<std::string> PortReportLines(const std::vector<std::string>& reports, bool portOpen, int portIndex) {
  std::vector<std::string> lines = reports;
  if (portOpen) return lines;
  const std::string variable = "QUOLAN_COM" + std::to_string(portIndex + 1);
  const bool held = std::any_of(reports.begin(), reports.end(), [portIndex](const std::string& r) {
    return PortNamed(r) == portIndex && r.find(kHeldByAnother) != std::string::npos;
  });
  if (held) lines.push_back(kOneProgramAtATime);
  if (!lines.empty()) lines.push_back("");
  const std::vector<platform::pc::SerialDevice> devices = platform::pc::FindSerialDevices();
  if (devices.empty()) {
    const std::string dev = platform::pc::DeviceDirectory();
    lines.push_back("No serial devices found (" + dev + "/serial/by-id, " + dev + "/ttyUSB*, " + dev +
                    "/ttyACM*).");
    lines.push_back("Without hardware, " + variable + "=pty quolan makes a pseudo-terminal for another program "
                    "(sz, rz, a calculator emulator) to attach to.");
    return lines;
  }
  lines.push_back("Serial devices here:");
  for (const platform::pc::SerialDevice& d : devices) {
    lines.push_back("  " + d.path + (d.target.empty() ? "" : " -> " + d.target));
  }
  lines.push_back("Choose one when starting Quolan: " + variable + "=" + devices.front().path + " quolan");
  return lines;
}

void ShowPortReport() {
  const int port = settings.PortIndex & 3;
  std::vector<std::string> unnamed;
  std::string line;
  while (TakeDeviceReport(line)) {
    const int named = PortNamed(line);
    if (named < 0) {
      unnamed.push_back(line);
      continue;
    }
    std::vector<std::string>& known = port_reports[static_cast<std::size_t>(named)];
    if (std::find(known.begin(), known.end(), line) == known.end()) known.push_back(line);
  }
  std::vector<std::string> reports = port_reports[static_cast<std::size_t>(port)];
  reports.insert(reports.end(), unnamed.begin(), unnamed.end());
  const bool open = serial::PortIsOpen();
  if (reports.empty() && open) return;
  const std::vector<std::string> lines = PortReportLines(reports, open, port);
  // Kept once, however often the window is shown again.
  const std::vector<std::string> kept = KeptMessages();
  for (const std::string& l : lines) {
    if (!l.empty() && std::find(kept.begin(), kept.end(), l) == kept.end()) KeepMessage(l);
  }
  ShowInWindow(lines);
}

void ForgetPortReports() {
  for (auto& reports : port_reports) reports.clear();
}

}  // namespace app
