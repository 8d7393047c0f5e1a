// The file dialogs: the file pathname screen with the system directory
// listing as its fall-back, the change-directory, file-mask and erase-file
// dialogs, and the "System Directory Listing" chooser itself.
//
// They work on the shared FileSpec and on the FileMask setting. Screen slot
// 2 belongs to the directory dialogs while they run. Every window they open
// is closed before they return.
//
// Choices made for Linux (there are no drive letters):
//  - The change-directory dialog turns a picked file into the directory that
//    holds it ("/home/user" for "/home/user/notes.txt", "/" for a file in
//    the root). A picker left with Esc offers ":" alone, the drive-and-colon
//    of no pick, which names no directory: accepting it is refused with
//    "Invalid Drive or Path was entered!".
//  - In the monochrome scheme the picker's header row is white on black.
//  - A picked pathname is kept whole in FileSpec, however long: a cut one
//    would name another file.
//  - The erase dialog deletes the one entry named (a link itself, never what
//    it points to); a name it cannot open for reading and writing, a
//    directory or a read-only file among them, is "Unable to find ==> ".
#pragma once

#include <string>

namespace ui {

// The field formats of the dialogs.
const std::string& PathFormat40();  // 40 '*': the file pathname screens
const std::string& PathFormat50();  // 50 '*': change directory, erase
const std::string& MaskFormat();    // 12 '*': the file mask

// The file pathname screen on FileSpec. While it is accepted blank, the
// System Directory Listing is shown and the screen asked again with the
// picked name. Ends when `aborted` (Esc) or FileSpec is not empty.
void AskFileName(bool& aborted);

// The System Directory Listing over FileMask: a title window on rows 1-3
// and the directory picker below it. A picked file's pathname goes into
// FileSpec; after Esc FileSpec is unchanged. The screen is put back.
void ShowSystemDirectory();

// Asks for a new current directory (a blank answer picks one in the
// directory picker, five-column view) and changes to it; a directory that
// cannot be entered gives "Invalid Drive or Path was entered!" in a message
// box. Esc changes nothing.
void AskChangeDirectory();

// Edits FileMask; Esc leaves it as it was.
void AskFileMask();

// Asks for a file name (a blank answer picks one), asks again to confirm
// after a warning sound, and erases the file: "Unable to find ==> " + name
// when it cannot be opened, "Unable to Erase ==> " + name when the erase
// fails. `aborted` is true when the user left with Esc.
void AskEraseFile(bool& aborted);

}  // namespace ui
