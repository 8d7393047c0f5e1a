// Receive, Transmit and Erase.
#include "app/transfer_commands.h"

#include "app/settings.h"
#include "serial/line_io.h"
#include "server/batch_transfer.h"
#include "ui/file_dialogs.h"

namespace app {

void Receive() {
  // Set before the dialog, so that Esc or an empty name, which starts no transfer, is not taken
  // for a failure below.
  TransferOk = true;
  if (settings.YmodemBatch) {
    server::ReceiveBatch();
  } else {
    bool aborted = false;
    ui::AskFileName(aborted);
    if (!FileSpec.empty() && !aborted) server::ReceiveBatch();
  }
  if (!TransferOk) serial::ShowStatus("", 1);
}

void Transmit() {
  bool aborted = false;
  ui::AskFileName(aborted);
  if (!FileSpec.empty() && !aborted) server::SendMatching();
}

void Erase() {
  bool aborted = false;
  // Nothing is left to do after the dialog, so aborted only fills the parameter.
  ui::AskEraseFile(aborted);
}

}  // namespace app
