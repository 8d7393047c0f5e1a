// The file commands the user starts from the keyboard (Alt-R, Alt-T, Alt-E)
// or the File menu, with a peer that is already sending or waiting:
// Receive, Transmit and Erase. The transfers themselves are the batch
// drivers'; these commands ask for the name and hand over.
//
// They work on the shared state: FileSpec (the name typed or picked),
// TransferOk and the protocol flags. Esc in a file-name screen ends the
// command without a transfer and without a message.
#pragma once

namespace app {

// Receives: in YMODEM a whole batch at once, the sender naming every file;
// otherwise asks for the file name (a blank one falls back to the directory
// listing) and receives one file under it. A failed transfer clears the
// message half of the status line (the transfer has shown its own message).
void Receive();

// Asks for the file name and sends every file matching it (YMODEM) or the
// one named file (XMODEM).
void Transmit();

// Asks for a file name, asks for confirmation and erases the file.
void Erase();

}  // namespace app
