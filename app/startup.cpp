// Start-up, the defaults and the first screen.
#include "app/startup.h"


#include "app/about.h"
#include "app/menu_hook.h"
#include "app/port_report.h"
#include "app/settings.h"
#include "app/startup_options.h"
#include "platform/dos/files.h"
#include "platform/dos/temporary_file.h"
#include "platform/screen/screen.h"
#include "serial/line_io.h"
#include "serial/serial_port.h"
#include "serial/stopwatch.h"
#include "server/command_interpreter.h"
#include "ui/messages.h"
#include "ui/paths.h"
#include "ui/toolkit/colours.h"
#include "ui/toolkit/windows.h"
#include "ui/toolkit/writing.h"
#include "xymodem/crc.h"
#include "xymodem/underway.h"

namespace app {

namespace {

using namespace ui::toolkit::colours;

}  // namespace

void StartPlatformLayers() {
  platform::dos::StartFileServices();
  serial::StopwatchClear(serial::LineStopwatch);
  ui::InitDialogs();
  serial::InitVectorTable();
  serial::InitSerial();
  xymodem::InstallCancelAtEnd();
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
  // The window leaves out the bottom row, so the clearing below does not wipe the status line
  // background just written on row 25.
  platform::screen::SetTextWindow(1, 1, platform::screen::kCols, platform::screen::kRows - 1);
  platform::screen::ClearTextWindow();
  ShowAbout(15);
  // Shown only after the About screen has returned, with the text the options left in
  // SettingsSummary.
  serial::ShowStatus(SettingsSummary, 40);
}

void ShowStartupReports() {
  ShowPortReport();
  if (!serial::PortIsOpen()) {
    // PortIndex counts from 0 and the name from 1, so index 1 gives "COM2 could not be opened".
    const std::string note = "COM" + std::to_string((settings.PortIndex & 3) + 1) + " could not be opened";
    serial::ShowStatus(note, 1);  // columns 1-39; the summary stays
  }
}

void RemoveLeftovers() {
  const std::string here = ui::WithBackslash(platform::dos::GetCurrentDir());
  platform::dos::RemoveLeftoverTemporaries(here);
  if (settings.WorkPath != here) platform::dos::RemoveLeftoverTemporaries(settings.WorkPath);
}

void StartUp() {
  StartPlatformLayers();
  ui::toolkit::SaveScreen(1);
  LoadDefaults();
  ApplyStartupOptions();
  RemoveLeftovers();
  OpenConfiguredPort();
  DrawFirstScreen();
  ShowStartupReports();
  CommandLine.clear();
  // What waits on the line now came before anyone listened: in terminal
  // mode its first byte is dropped (a stray byte of the port's opening); the
  // server drops all of it, and never one byte of a line alone.
  if (settings.Mode == 'T') {
    serial::ReadByteTimed(0);
  } else {
    server::StartListening();
  }
}

}  // namespace app
