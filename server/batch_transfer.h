// The batch drivers that every transfer request goes through. They work on
// the shared state: FileSpec, the protocol flags, TransferOk, Handshake and
// RemoteCommandActive.
#pragma once

namespace server {

// Sends every file matching FileSpec (YMODEM) or the one named file
// (XMODEM); sets TransferOk.
void SendMatching();
// Receives files until the sender ends the batch (YMODEM) or one file into
// FileSpec (XMODEM); sets TransferOk.
void ReceiveBatch();

}  // namespace server
