// The file browser: DirList shown as a scrolling pick list under a header
// panel (volume, directory and free-space lines) and beside a key-help
// panel, with keys that act on the highlighted entry or on every tagged
// entry. The local browser lists the PC's current directory and puts files
// to the peer, erases local files and changes the local directory; the
// remote browser lists the peer's directory and gets files from it, erases
// them there and changes the peer's directory, each by one command line to
// the peer's server followed by the matching batch transfer.
//
// Screen: header box rows 2-6, help box columns 53-80 rows 7-18, the list's
// frame from column 1, top edge on row 7, 15 item rows. Screen slot 3 holds
// the cleared screen with the panels while a browser runs.
//
// Choices and mendings:
//  - Transfers started by the browser's own command lines ("X D L", "X T",
//    "X R", "A T", "A R") run as XMODEM whatever Protocol is: those lines
//    make the peer's server send or receive by XMODEM, so a YMODEM batch on
//    this side could never meet it (and a YMODEM listing would not even
//    land in DIR.LST). Block size and check mode stay as set.
//  - A peer's listing is outside input: a name taken from it is used for a
//    local file (Get, text-form Get, the Enter pick) only when it is a plain
//    file name (no '/' or '\', not "." or ".."), and no name that holds a
//    control character is ever sent in a command line (it would split the
//    line at the peer). Such an entry gives "Invalid File Name ==> " + name
//    for 2 seconds and is skipped; Enter on it leaves the browser open.
//  - The name picked with Enter (or the right button) is EntryFileName, the
//    same name the tag actions use.
//  - A local file is named to the peer ("X R", "A R") by its real name,
//    not by the short alias that the listing's columns show (PeerNameOf):
//    the peer would store it under the alias.
//  - A listing that arrived whole is shown even when the peer's closing
//    EOT (Handshake) does not come; TransferOk still says it did not.
//  - When the peer sends no complete listing, DIR.LST is deleted, "No
//    Remote Directory Listing received" is shown for 2 seconds, and the list
//    holds only "." (from which Alt-C asks again): a stale listing, perhaps
//    the PC's own, is never shown as the peer's, and the user is told why
//    the list is empty.
//  - A local listing that cannot be written gives "Unable to Write ==> " +
//    path for 2 seconds; a listing that cannot be read gives the model's
//    message for 2 seconds. The list is then empty (a peer's holds ".").
//  - The text-form Get converts a received file only when its transfer
//    succeeded, for a single entry as for tagged ones: converting after a
//    failure would turn a partial or older file into a text that looks good.
//  - The text-form Put converts first and sends its "A R" line only when
//    the conversion gave a file; a file that is not there gives "No file
//    found to match " + name for 2 seconds. "QLN.$$$" is deleted after the
//    transfer when it exists (nothing is said when it does not).
//  - A single action whose name was edited to nothing does nothing.
//  - Colours follow UseColour (a colour screen with Colour on); the wording
//    of the help line for the local Alt-A follows the Colour setting.
//  - The panel boxes are drawn on the screen (not as windows) and are
//    blanked when the browser ends; the caller puts its own screen back.
#pragma once

#include <cstdint>
#include <string>

namespace filemgr {

// The shared text that holds the name being worked on ("Tagged List" while
// a tagged action is confirmed); the confirmation screen edits it.
extern std::string EntryName;

// Runs the browser over the listing file already in WorkPath + "DIR.LST"
// (read with ReadDirList; RemoteListing is set to match the browser). On
// return: `aborted` true after Esc (FileSpec is then emptied); otherwise
// `name` is the file name of the highlighted entry ("" for an empty list)
// and `is_directory` whether that entry is a directory.
void BrowseLocalList(std::string& name, bool& is_directory, bool& aborted);
void BrowseRemoteList(std::string& name, bool& is_directory, bool& aborted);

// The browsers' pick-list key hooks: run the action of `key` on entry
// `current` (or on the tagged entries); `key` is then left for the list
// (Enter, Esc, the right button, movement), replaced (Space becomes Down)
// or 0 (consumed).
void LocalBrowserHook(uint8_t& key, int& current);
void RemoteBrowserHook(uint8_t& key, int& current);

// Reads the shown listing again (from the peer or by writing the local
// one), puts the list back on its first entry without tags and redraws the
// browser. Only while a browser runs.
void RefreshBrowser();

// Draws the header and help panels.
void DrawBrowserPanel();

// The listing file: WorkPath + "DIR.LST".
std::string ListingPath();

// Asks the peer for its listing: the notice "Reading Remote Directory
// Listing", "X D L", and an XMODEM receive into ListingPath(). True when a
// complete listing arrived; otherwise ListingPath() is gone and "No Remote
// Directory Listing received" has been shown for 2 seconds. FileSpec is
// empty afterwards.
bool FetchRemoteListing();

// Writes the local listing (long form) to ListingPath() under the notice
// "Reading Local Directory Listing". False, after telling the user, when it
// could not be written. FileSpec is empty afterwards.
bool WriteLocalListing();

// The name under which the local file `name` is named to the peer in a
// command line: when `name` is the short alias of a file (as the local
// listing shows it, LONGNA~1.TXT), the file's real name, with the
// directory part of `name`, so that the peer stores the file under it.
// Any other name is given back as it stands (a name typed in another case
// keeps the user's case), and so is an alias whose real name cannot travel
// in a command line (a blank, which the peer takes as the end of the name,
// or a control character).
std::string PeerNameOf(const std::string& name);

// True when `name` may be sent in a command line: not empty and without
// control characters. With `local_file`, also a plain file name that may be
// created in the current directory: no '/' or '\', not "." or "..".
bool UsablePeerName(const std::string& name, bool local_file);

}  // namespace filemgr
