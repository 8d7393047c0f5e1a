// The batch drivers.
//
// Choices where the design left room, and repairs of it:
// - The directory prefix is FileSpec up to and including its last '/' or
//   '\' (written as '/'); there are no drive letters. A path to send is that
//   prefix and the entry's real name, whole: cutting it would send a
//   different file or none.
// - The later files of a YMODEM batch and its end do not flush the line
//   before waiting for the receiver: its request comes right after the
//   previous file's EOT was acknowledged, and dropping it costs a wait of
//   many seconds per file.
// - When nothing is sent because nothing matches or the pattern is refused,
//   the peer, which was asked to receive, is told with CAN twice.
#include "server/batch_transfer.h"

#include "app/settings.h"
#include "platform/dos/files.h"
#include "serial/line_io.h"
#include "ui/messages.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/strings.h"
#include "xymodem/packet.h"
#include "xymodem/receiver.h"
#include "xymodem/sender.h"
#include "xymodem/wire.h"

namespace server {

namespace {

// The pause after each file of a YMODEM batch: 5/18 s.
constexpr double kBatchPauseSeconds = 5.0 / 18.0;

std::string DirectoryPrefix(const std::string& spec) {
  const std::size_t cut = spec.find_last_of("/\\");
  if (cut == std::string::npos) return "";
  std::string prefix = spec.substr(0, cut + 1);
  for (char& c : prefix) {
    if (c == '\\') c = '/';
  }
  return prefix;
}

bool SendBatch() {
  const std::string& spec = app::FileSpec;
  const bool use1k = app::settings.Use1k;
  const std::string prefix = DirectoryPrefix(spec);
  platform::dos::SearchRec rec;
  int found = platform::dos::FindFirst(spec, platform::dos::kAttrAnyFile, rec);
  bool ok = found == platform::dos::kOk;
  int sent = 0;
  while (found == platform::dos::kOk && ok) {
    ++sent;
    ok = xymodem::SendFile(prefix + rec.name, xymodem::TransferBuffer.data(), use1k, true, sent == 1);
    ui::WaitSeconds(kBatchPauseSeconds);
    found = platform::dos::FindNext(rec);
  }
  if (ok) ok = xymodem::SendFile("", xymodem::TransferBuffer.data(), use1k, true, false);
  if (sent == 0) xymodem::GiveUp("No file(s) found to match " + spec);
  return ok;
}

bool SendOne() {
  const std::string& spec = app::FileSpec;
  if (spec.find_first_of("*?") != std::string::npos) {
    xymodem::GiveUp("Wildcard(s) not allowed in Xmodem");
    return false;
  }
  if (!ui::toolkit::FileExists(spec)) {
    xymodem::GiveUp("No file found to match " + spec);
    return false;
  }
  return xymodem::SendFile(spec, xymodem::TransferBuffer.data(), app::settings.Use1k, false);
}

void ClosingHandshake() {
  if (app::settings.Handshake && app::RemoteCommandActive && app::TransferOk) {
    app::TransferOk = serial::WaitForPeer(serial::kTicks100s);
  }
}

}  // namespace

void SendMatching() {
  if (!app::FileSpec.empty()) {
    app::TransferOk = app::settings.YmodemBatch ? SendBatch() : SendOne();
  }
  ClosingHandshake();
  if (!app::TransferOk) serial::ShowStatus("", 1);
}

void ReceiveBatch() {
  uint8_t* buffer = xymodem::TransferBuffer.data();
  if (app::settings.YmodemBatch) {
    do {
      serial::ShowStatus("Ready for next file", 1);
      app::FileSpec.clear();
      app::TransferOk = xymodem::ReceiveFiles(app::FileSpec, buffer, app::settings.UseCrc, true);
    } while (!ui::toolkit::KeyWaiting() && !app::FileSpec.empty() && app::TransferOk);
  } else if (!app::FileSpec.empty()) {
    app::TransferOk = xymodem::ReceiveFiles(app::FileSpec, buffer, app::settings.UseCrc, false);
  }
  ClosingHandshake();
}

}  // namespace server
