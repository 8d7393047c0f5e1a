// The listing files the server sends: the directory listing and the
// free-space report, in their fixed text layouts. Every line ends with
// LineTerminator.
#pragma once

#include <cstdint>
#include <string>

namespace server {

// The most entry lines a listing holds; further entries are left out.
constexpr int kMaxListingEntries = 255;

// The 12-character name field of an 8.3 name: the base blank-filled to 9,
// the extension (from the last dot, without it) blank-filled to 3; "." and
// ".." are not split.
std::string NameField(const std::string& name);
// One entry line: the name field alone (short form), or the 44 columns of
// the long form: name field, size right-aligned in 9, date MM-DD-YY, time
// in 12-hour form with "a"/"p", and the attribute letters NARHSD. `time` is
// a packed DOS date and time.
std::string EntryLine(const std::string& name, uint8_t attr, uint32_t time, uint32_t size,
                      bool long_form);

// Writes the listing of the current directory to `path` (a new file renamed
// over a regular file of that name, never written through a link): mode
// beginning with L or l gives the long form, anything else names only.
// False (with the file removed) when it could not be written whole.
bool WriteDirListing(const std::string& path, const std::string& mode);
// Writes the free-space report for drive `drive_char` ('@' = current) to
// `path` (as the listing is written). False (with nothing left under the
// name) when it could not be written whole.
bool WriteFreeSpace(const std::string& path, char drive_char);
// Deletes a listing or free-space file after it was sent.
void DeleteListingFile(const std::string& path);

}  // namespace server
