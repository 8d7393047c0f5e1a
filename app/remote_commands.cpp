// Get Remote, Put Remote and their file-name screens.
#include "app/remote_commands.h"

#include <string>

#include "app/settings.h"
#include "filemgr/browser.h"
#include "serial/line_io.h"
#include "server/batch_transfer.h"
#include "ui/file_dialogs.h"
#include "ui/input_screen.h"
#include "ui/messages.h"
#include "ui/paths.h"
#include "ui/toolkit/strings.h"
#include "ui/toolkit/windows.h"

namespace app {

namespace tk = ui::toolkit;

namespace {

constexpr int kMessageRow = 15;
constexpr int kDialogSlot = 2;

// The file pathname screen on FileSpec; true when it was left with Esc.
bool AskPathname() {
  return ui::InputScreen(FileSpec, " File Pathname Input Screen ", "Filename :",
                         " Enter a pathname or a blank line for a Directory ", ui::PathFormat40());
}

// The name as the peer's server takes it: name part and, when there is
// one, a dot and the extension part.
std::string PeerFileName(const std::string& path) {
  std::string name = tk::NamePart(path);
  const std::string ext = tk::ExtPart(path);
  if (!ext.empty()) name += "." + ext;
  return name;
}

// Runs a browser under screen slot 2, the caller's screen put back after.
template <typename Browser>
void BrowseUnderSlot(Browser browse, bool& is_directory, bool& aborted) {
  tk::SaveScreen(kDialogSlot);
  browse(FileSpec, is_directory, aborted);
  tk::RestoreScreen(kDialogSlot);
  tk::DropScreen(kDialogSlot);
}

// Listing passes over the peer's directory until the browser is left with
// Esc, a file is picked, or no listing came.
void BrowseRemoteDirectories() {
  for (;;) {
    if (!filemgr::FetchRemoteListing()) return;
    bool is_directory = false;
    bool aborted = false;
    BrowseUnderSlot(filemgr::BrowseRemoteList, is_directory, aborted);
    if (is_directory) {
      if (FileSpec != ".") {
        serial::SendText("C " + FileSpec);
        if (settings.Handshake) TransferOk = serial::WaitForPeer(serial::kTicks2s);
      }
      if (!settings.Handshake) ui::WaitSeconds(1.0);
      FileSpec.clear();
    }
    if (aborted || !FileSpec.empty()) return;
  }
}

// Listing passes over the local directory, the same way.
void BrowseLocalDirectories() {
  for (;;) {
    if (!filemgr::WriteLocalListing()) return;
    bool is_directory = false;
    bool aborted = false;
    BrowseUnderSlot(filemgr::BrowseLocalList, is_directory, aborted);
    if (is_directory) {
      if (FileSpec != "." && !ui::ChangeDirTo(FileSpec)) {
        ui::MessageBox(kMessageRow, "Invalid Drive or Path was entered!");
      }
      ui::WaitSeconds(0.5);
      FileSpec.clear();
    }
    if (aborted || !FileSpec.empty()) return;
  }
}

// LineTerminator begins with CR while it lives (the local listing is read
// back by CR line ends); the configured one is kept in SavedTerminator and
// put back at the end, whichever way the screen is left.
class TerminatorForListing {
 public:
  TerminatorForListing() {
    SavedTerminator = settings.LineTerminator;
    std::string& t = settings.LineTerminator;
    if (!t.empty()) t[0] = '\r';
    if (t.size() > 1) t[1] = '\n';
  }
  ~TerminatorForListing() { settings.LineTerminator = SavedTerminator; }
  TerminatorForListing(const TerminatorForListing&) = delete;
  TerminatorForListing& operator=(const TerminatorForListing&) = delete;
};

}  // namespace

uint16_t RemotePathnameScreen() {
  RemoteListing = true;
  bool aborted = AskPathname();
  while (!aborted && FileSpec.empty()) {
    BrowseRemoteDirectories();
    aborted = AskPathname();
  }
  return aborted ? kScreenEscaped : kScreenAccepted;
}

uint16_t LocalPathnameScreen() {
  RemoteListing = false;
  TerminatorForListing terminator;
  bool aborted = AskPathname();
  while (!aborted && FileSpec.empty()) {
    BrowseLocalDirectories();
    aborted = AskPathname();
  }
  return aborted ? kScreenEscaped : kScreenAccepted;
}

void GetRemote() {
  RemoteCommandActive = true;
  TransferOk = true;
  const uint16_t status = RemotePathnameScreen();
  if (!FileSpec.empty() && status == kScreenAccepted) {
    MessageText = settings.Protocol + " T " + PeerFileName(FileSpec);
    serial::SendText(MessageText);
    server::ReceiveBatch();
  }
  RemoteCommandActive = false;
  if (!TransferOk) serial::ShowStatus("", 1);
}

void PutRemote() {
  RemoteCommandActive = true;
  TransferOk = true;
  const uint16_t status = LocalPathnameScreen();
  if (!FileSpec.empty() && status == kScreenAccepted) {
    MessageText = settings.Protocol + " R ";
    if (!settings.YmodemBatch) MessageText += PeerFileName(filemgr::PeerNameOf(FileSpec));
    serial::SendText(MessageText);
    ui::WaitSeconds(0.5);
    server::SendMatching();
  }
  RemoteCommandActive = false;
}

}  // namespace app
