// The settings file: whatever QUOLAN.CFG holds, reading it as start-up does
// leaves settings that keep every invariant of the settings record (the
// codes in range and agreeing with each other, the protocol flags by the
// table, a summary of 40 characters that shows the values).
#include "app/settings.h"
#include "app/startup_options.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/sandbox.h"

namespace fuzz {

namespace {

using app::settings;

void CheckSettings() {
  if (settings.PortIndex > 3) Finding("PortIndex " + std::to_string(settings.PortIndex));
  if (app::BaudRate(settings.BaudCode) == 0) Finding("BaudCode " + std::to_string(settings.BaudCode));
  if (settings.DataBits < 5 || settings.DataBits > 8 || settings.WordLengthCode != settings.DataBits - 5) {
    Finding("data bits " + std::to_string(settings.DataBits) + " code " + std::to_string(settings.WordLengthCode));
  }
  if (settings.StopBits < 1 || settings.StopBits > 2 || settings.StopBitsCode != settings.StopBits - 1) {
    Finding("stop bits " + std::to_string(settings.StopBits));
  }
  if (settings.ParityCode > app::kParityNone) Finding("ParityCode " + std::to_string(settings.ParityCode));
  if (settings.DataBits == 8 && settings.ParityCode != app::kParityNone) Finding("8 data bits with parity");
  const app::ProtocolInfo* p = app::FindProtocol(settings.Protocol);
  if (p == nullptr) Finding("Protocol '" + settings.Protocol + "'");
  if (p->use1k != settings.Use1k || p->useCrc != settings.UseCrc || p->ymodemBatch != settings.YmodemBatch) {
    Finding("protocol flags do not match " + settings.Protocol);
  }
  if (settings.Mode != 'S' && settings.Mode != 'T') Finding(std::string("Mode ") + settings.Mode);
  const std::string& t = settings.LineTerminator;
  if (t != "\r" && t != "\n" && t != "\r\n" && t != "\n\r") Finding("LineTerminator of " + std::to_string(t.size()));
  const std::string shown = app::SettingsSummary;
  if (shown.size() != 40) Finding("summary of " + std::to_string(shown.size()) + " characters");
  app::SummaryPort();
  app::SummaryProtocol();
  app::SummaryEmulation();
  app::SummaryBaud();
  app::SummaryDataBits();
  app::SummaryStopBits();
  app::SummaryParity();
  if (app::SettingsSummary != shown) Finding("summary '" + shown + "' shows other values than '" + app::SettingsSummary + "'");
}

}  // namespace

void FuzzSettings(const uint8_t* data, std::size_t size) {
  Sandbox box;
  WriteFile(settings.SettingsFileName, std::string(reinterpret_cast<const char*>(data), size));
  Sandbox::Run([] { app::ReadSettingsFile(); });
  CheckSettings();
}

}  // namespace fuzz
