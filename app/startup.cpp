// Start-up, the defaults and the first screen.
#include "app/startup.h"

#include <algorithm>

#include "app/about.h"
#include "app/kept_messages.h"
#include "app/menu_hook.h"
#include "app/settings.h"
#include "app/startup_options.h"
#include "platform/dos/temporary_file.h"
#include "platform/screen/screen.h"
#include "serial/line_io.h"
#include "serial/serial_port.h"
#include "serial/stopwatch.h"
#include "ui/messages.h"
#include "ui/toolkit/colours.h"
#include "ui/toolkit/windows.h"
#include "ui/toolkit/writing.h"
#include "xymodem/crc.h"

namespace app {

namespace {

using namespace ui::toolkit::colours;

constexpr double kReportSeconds = 10.0;
constexpr int kMaxReportLines = 16;
constexpr int kReportWidth = 74;

}  // namespace

void StartPlatformLayers() {
  platform::dos::StartFileServices();
  serial::StopwatchClear(serial::LineStopwatch);
  ui::InitDialogs();
  serial::InitVectorTable();
  serial::InitSerial();
}

void LoadDefaults() {
  xymodem::BuildCrcTable();
  // 80x25 colour text mode, cleared.
  platform::screen::SetTextWindow(1, 1, platform::screen::kCols, platform::screen::kRows);
  platform::screen::SetTextColour(kLightGrey, kBlack);
  platform::screen::ClearTextWindow();
  ResetSharedState();
  settings.Colour = true;
  DefineMenu();
  // DefineMenu put every highlight on item 1; these are the start-up ones.
  MenuHighlight = {0, 1, 1, 1, 2, 6, 4, 1, 1};
  settings.SettingsFileName = "QUOLAN.CFG";
  MenuPick = MenuPosition{};
}

void OpenConfiguredPort() {
  serial::OpenPort(settings.PortIndex, settings.BaudCode, settings.ParityCode, settings.WordLengthCode,
                   settings.StopBitsCode);
}

void DrawFirstScreen() {
  const bool colour = settings.Colour;
  ui::toolkit::WriteAt(1, 25, colour ? kBlack : kWhite, colour ? kRed : kBlack, std::string(80, ' '));
  if (colour) {
    platform::screen::SetTextColour(kYellow, kBlue);
  } else {
    platform::screen::SetTextColour(kWhite, kBlack);
  }
  platform::screen::SetTextWindow(1, 1, platform::screen::kCols, platform::screen::kRows - 1);
  platform::screen::ClearTextWindow();
  ShowAbout(15);
  serial::ShowStatus(SettingsSummary, 40);
}

bool ReportConcernsPort(const std::string& line, int portIndex) {
  const bool namesPort = line.size() >= 4 && line.compare(0, 3, "COM") == 0 && line[3] >= '1' && line[3] <= '4' &&
                         (line.size() == 4 || line[4] < '0' || line[4] > '9');
  return !namesPort || line[3] - '1' == portIndex;
}

void ShowStartupReports() {
  std::vector<std::string> lines;
  std::string line;
  while (TakeDeviceReport(line)) {
    if (!ReportConcernsPort(line, settings.PortIndex)) continue;
    KeepMessage(line);
    if (lines.size() < static_cast<std::size_t>(kMaxReportLines)) lines.push_back(line.substr(0, kReportWidth));
  }
  if (!lines.empty()) {
    const bool colour = ui::UseColour();
    const int fore = kWhite;
    const int back = colour ? kRed : kBlack;
    const int top = 4;
    const int bottom = top + static_cast<int>(lines.size()) + 3;
    ui::toolkit::OpenWindow(2, top, 79, bottom, fore, back, ui::toolkit::kFrameDoubleAcrossSingleDown);
    ui::toolkit::WriteCentred(top, fore, back, " Serial ports ");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ui::toolkit::WriteAt(4, top + 2 + static_cast<int>(i), colour ? kYellow : kWhite, back, lines[i]);
    }
    ui::toolkit::WriteAt(41, bottom, fore, back, " Press any key or wait for timeout ");
    ui::WaitSecondsOrKey(kReportSeconds);
    ui::toolkit::CloseWindow();
  }
  if (!serial::PortIsOpen()) {
    const std::string note = "COM" + std::to_string((settings.PortIndex & 3) + 1) + " could not be opened";
    serial::ShowStatus(note, 1);  // columns 1-39; the summary stays
  }
}

void StartUp() {
  StartPlatformLayers();
  ui::toolkit::SaveScreen(1);
  LoadDefaults();
  ApplyStartupOptions();
  OpenConfiguredPort();
  DrawFirstScreen();
  ShowStartupReports();
  CommandLine.clear();
  serial::ReadByteTimed(0);  // the first byte waiting is dropped
}

}  // namespace app
