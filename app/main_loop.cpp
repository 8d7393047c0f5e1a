// The main loop, the key table and terminal mode.
#include "app/main_loop.h"

#include <string>

#include "app/about.h"
#include "app/kept_messages.h"
#include "app/menu_hook.h"
#include "app/settings.h"
#include "app/terminate.h"
#include "platform/dos/clock.h"
#include "platform/dos/signals.h"
#include "platform/screen/screen.h"
#include "serial/line_io.h"
#include "serial/serial_port.h"
#include "server/command_interpreter.h"
#include "ui/toolkit/keys.h"

namespace app {

namespace {

namespace keys = ui::toolkit;

constexpr uint8_t kLf = 10;
constexpr uint8_t kCr = 13;
constexpr int kRightButtonAlone = 2;
constexpr int kStatusMessageWidth = 39;

// While bytes keep coming the terminal is refreshed at least this often.
constexpr int64_t kBusyRefreshMs = 20;

int64_t lastRefreshMs = 0;

void RefreshScreen() {
  platform::screen::Refresh();
  lastRefreshMs = platform::dos::TheClock().Millis();
}

bool ReportWaiting();

bool WorkWaiting() {
  return serial::ByteAvailable() || keys::KeyWaiting() || keys::MouseState() == kRightButtonAlone ||
         ReportWaiting();
}

// Reports are taken one at a time; a peeked report is kept here.
std::string peekedReport;
bool havePeeked = false;

bool ReportWaiting() {
  if (!havePeeked) havePeeked = TakeDeviceReport(peekedReport);
  return havePeeked;
}

}  // namespace

void EchoReceived(uint8_t b) {
  platform::screen::ConsoleWrite(b);
  if (b != kLf && b != kCr) return;
  if (platform::screen::CursorCol() != 1) platform::screen::ConsoleWrite(kCr);
  if (settings.AddLineFeed && b == kCr) platform::screen::ConsoleWrite(kLf);
}

void SendTypedKey(uint8_t key) {
  platform::screen::ConsoleWrite(key);
  if (key != kCr) {
    serial::SendByte(key);
    return;
  }
  platform::screen::ConsoleWrite(kLf);
  const std::string& terminator = settings.LineTerminator;
  for (std::size_t i = 0; i < terminator.size() && i < 2; ++i) {
    serial::SendByte(static_cast<uint8_t>(terminator[i]));
  }
}

void SerialStep() {
  if (settings.Mode != 'T') {
    server::RunServerCommand();
    return;
  }
  // The turn's wait happened on both inputs already (MainLoopTurn); take a
  // byte only when one is there.
  if (!serial::ByteAvailable()) return;
  const int16_t b = serial::ReadByteTimed(0);
  if (b < 0) return;
  EchoReceived(static_cast<uint8_t>(b));
}

namespace {

// Acts on a key by the main loop's table; false when the key does nothing
// here (in server mode, any key outside the table).
bool RunKey(uint8_t key) {
  switch (key) {
    case keys::kKeyEsc:
    case keys::kMouseRightButton:
      do {
        RunMainMenu();
      } while (MenuPick.menu != 0);
      break;
    case keys::kKeyAltX: Terminate();
    case keys::kKeyAltR: RunReceive(); break;
    case keys::kKeyAltT: RunTransmit(); break;
    case keys::kKeyAltG: RunGetRemote(); break;
    case keys::kKeyAltP: RunPutRemote(); break;
    case keys::kKeyAltE: RunErase(); break;
    case keys::kKeyAltF: RunAskFileMask(); break;
    case keys::kKeyAltD: RunShowSystemDirectory(); break;
    case keys::kKeyAltC: RunAskChangeDirectory(); break;
    case keys::kKeyAltA: ShowAbout(40); break;
    default:
      if (settings.Mode == 'T') SendTypedKey(key);
      return false;  // ignored in server mode
  }
  return true;
}

}  // namespace

void KeyboardStep() {
  const int buttons = keys::MouseState();
  if (!keys::KeyWaiting() && buttons != kRightButtonAlone) return;
  const uint8_t key = keys::WaitKey();
  if (!RunKey(key) || settings.Mode == 'T') return;
  // The server listens again: what came while the menu, the dialog or the
  // transfer had the screen is not taken for the start of a command line.
  server::StartListening();
}

void ShowDeviceReports() {
  while (ReportWaiting()) {
    havePeeked = false;
    KeepMessage(peekedReport);
    serial::ShowStatus(peekedReport.substr(0, kStatusMessageWidth), 1);
  }
}

void MainLoopTurn() {
  if (!WorkWaiting()) {
    RefreshScreen();
    platform::dos::TheClock().WaitForInput(-1, platform::dos::kWakeSerial | platform::dos::kWakeKeyboard);
    platform::screen::TakeResize();  // at once, not after the server's wait for a byte
  } else if (platform::dos::TheClock().Millis() - lastRefreshMs >= kBusyRefreshMs) {
    RefreshScreen();
  }
  ShowDeviceReports();
  platform::screen::SetTextForeground(settings.Colour ? 14 : 15);
  SerialStep();
  KeyboardStep();
}

void MainLoop() {
  for (;;) {
    // A turn waits only when nothing is there to do: a peer that never
    // stops talking in terminal mode must not keep an ending signal waiting.
    platform::dos::EndIfSignalled();
    MainLoopTurn();
  }
}

}  // namespace app
