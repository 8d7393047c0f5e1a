// Get Remote and Put Remote: the interactive transfers that first send one
// command line to a peer running a server of the same command language, so
// that the peer sends or receives the file by itself, and their file-name
// screens, which fall back to browsing the peer's or the PC's directory
// listing when the name is left blank.
//
// Lines sent (each with LineTerminator): Get Remote sends Protocol + " T "
// + the name's name part and, when it has one, "." + its extension part;
// Put Remote sends Protocol + " R " + the same (or Protocol + " R " alone in
// YMODEM, where the names travel in block 0). The drive and directory of
// FileSpec only decide where the file is stored or read here. The file-name
// screens send "X D L" for the peer's listing and "C " + name to enter a
// peer's directory.
//
// Choices:
//  - Put Remote names a local file to the peer by its real name, also when
//    FileSpec holds the short alias the local listing showed (the YMODEM
//    batch sends the real names in block 0 in any case).
//  - When the peer sends no complete listing, the remote screen says "No
//    Remote Directory Listing received" for 2 seconds and goes back to the
//    file-name screen instead of browsing an older DIR.LST; a local listing
//    that cannot be written does the same after its message.
//  - Screen slot 2 is dropped again after each browser, as the other
//    directory dialogs do.
#pragma once

#include <cstdint>

namespace app {

// Statuses of the file-name screens.
constexpr uint16_t kScreenAccepted = 0;
constexpr uint16_t kScreenEscaped = 1;

// Asks for the name of a file on the peer (a blank answer browses the
// peer's listing), sends the Get Remote line and receives the file under
// FileSpec. A failed transfer clears the message half of the status line.
void GetRemote();

// Asks for the name of a local file (a blank answer browses the local
// listing), sends the Put Remote line, waits half a second and sends every
// file matching FileSpec (YMODEM) or the one named file (XMODEM).
void PutRemote();

// The file pathname screen for a name on the peer, bound to FileSpec. A
// blank answer fetches and browses the peer's listing: a picked directory
// is entered on the peer ("C " + name; "." sends nothing) and listed again,
// a picked file is offered in the screen again. Returns kScreenAccepted or
// kScreenEscaped; FileSpec holds the chosen name (empty when none).
// Sets RemoteListing.
uint16_t RemotePathnameScreen();

// The same for a local file: a blank answer writes and browses the local
// listing, a picked directory becomes the current one. LineTerminator
// starts with CR while it runs (the listing is written with it) and is put
// back on every way out.
uint16_t LocalPathnameScreen();

}  // namespace app
