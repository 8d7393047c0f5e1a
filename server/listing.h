// The listing files the server sends: the directory listing and the
// free-space report, in their fixed text layouts. Every line ends with
// LineTerminator.
#pragma once

#include <string>

namespace server {

// Writes the listing of the current directory to `path` (replacing it):
// mode beginning with L or l gives the long form, anything else names only.
// False (with the file removed) when it could not be written whole.
bool WriteDirListing(const std::string& path, const std::string& mode);
// Writes the free-space report for drive `drive_char` ('@' = current).
bool WriteFreeSpace(const std::string& path, char drive_char);
// Deletes a listing or free-space file after it was sent.
void DeleteListingFile(const std::string& path);

}  // namespace server
