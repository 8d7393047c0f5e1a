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
// - Nor does the sender pause after each file of a batch: the next block 0
//   answers the receiver's request as soon as it comes (the pause of 5/18 s
//   only held every file of a batch up; the receiver asks when it is ready).
// - A YMODEM batch sends the files that match: directories ("." and ".."
//   match "*" in every directory but the root) and entries that are not
//   regular files (FIFOs, devices: opening one for reading can block for
//   ever) are passed over. Sending them stopped every "*" batch at once.
// - Between the files of a YMODEM receive batch, Esc or Ctrl-C (or the line
//   gone) stops the batch as it would during a file: "Canceled by user",
//   the sender told. Another key ends it after the file, as designed.
// - When nothing is sent because nothing matches or the pattern is refused,
//   the peer, which was asked to receive, is told with CAN twice, after the
//   message (by then its receiver is prompting, and not still starting and
//   throwing its input away). Its prompts are dropped then, but not the command line
//   its client writes next, once its receiver has given up.
#include "server/batch_transfer.h"

#include "app/settings.h"
#include "platform/dos/files.h"
#include "serial/line_io.h"
#include "ui/messages.h"
#include "ui/toolkit/keys.h"
#include "ui/toolkit/strings.h"
#include "xymodem/leftovers.h"
#include "xymodem/packet.h"
#include "xymodem/receiver.h"
#include "xymodem/sender.h"
#include "xymodem/wire.h"

namespace server {

namespace {

std::string DirectoryPrefix(const std::string& pattern) {
  const std::size_t cut = pattern.find_last_of("/\\");
  if (cut == std::string::npos) return "";
  std::string prefix = pattern.substr(0, cut + 1);
  for (char& c : prefix) {
    if (c == '\\') c = '/';
  }
  return prefix;
}

// Entries of a directory search that a batch does not send.
constexpr uint8_t kNotAFile =
    platform::dos::kAttrDirectory | platform::dos::kAttrSystem | platform::dos::kAttrVolume;

void NothingToSend(const std::string& message) {
  ui::TimedMessage(15, message, 2.0);
  xymodem::CancelPeer();
  xymodem::DropTransferTail();
}

bool SendBatch() {
  const std::string& pattern = app::FileSpec;
  const bool use1k = app::settings.Use1k;
  const std::string prefix = DirectoryPrefix(pattern);
  platform::dos::SearchRec rec;
  int found = platform::dos::FindFirst(pattern, platform::dos::kAttrAnyFile, rec);
  bool ok = true;
  int sent = 0;
  while (found == platform::dos::kOk && ok) {
    if ((rec.attr & kNotAFile) != 0) {
      found = platform::dos::FindNext(rec);
      continue;
    }
    ++sent;
    ok = xymodem::SendFile(prefix + rec.name, xymodem::TransferBuffer.data(), use1k, true, sent == 1);
    found = platform::dos::FindNext(rec);
  }
  if (sent == 0) {
    NothingToSend("No file(s) found to match " + pattern);
    return false;
  }
  if (ok) ok = xymodem::SendFile("", xymodem::TransferBuffer.data(), use1k, true, false);
  return ok;
}

bool SendOne() {
  const std::string& pattern = app::FileSpec;
  if (pattern.find_first_of("*?") != std::string::npos) {
    NothingToSend("Wildcard(s) not allowed in Xmodem");
    return false;
  }
  if (!ui::toolkit::FileExists(pattern)) {
    NothingToSend("No file found to match " + pattern);
    return false;
  }
  return xymodem::SendFile(pattern, xymodem::TransferBuffer.data(), app::settings.Use1k, false);
}

// The key test between the files of a receive batch: true when the batch
// goes on. A stop ends it as a failure; another key ends it after the file.
bool NextFileWanted() {
  if (const xymodem::Stop stop = xymodem::StopRequested(); stop != xymodem::Stop::kNone) {
    app::TransferOk = xymodem::EndTransfer(stop, "Canceled by user");
    return false;
  }
  return !ui::toolkit::KeyWaiting();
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
    } while (!app::FileSpec.empty() && app::TransferOk && NextFileWanted());
  } else if (!app::FileSpec.empty()) {
    app::TransferOk = xymodem::ReceiveFiles(app::FileSpec, buffer, app::settings.UseCrc, false);
  }
  ClosingHandshake();
}

}  // namespace server
