// Pieces shared by the file services and the directory search inside
// platform/dos: how a directory's names and short names are taken, how DOS
// wildcards match, and how an entry's attribute byte is made from its status.
// Not for use outside platform/dos.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/files.h"

namespace platform::dos {

struct DirEntryName {
  std::string name;        // the real name on disk
  std::string short_name;  // its DOS 8.3 name within the directory
};

// The names of one directory at one moment, sorted by name (byte order),
// with "." and ".." first in every directory but the root.
struct DirSnapshot {
  std::string dir;  // the directory as given to the search ("" = current)
  std::vector<DirEntryName> entries;
};

// Reads directory `dir` ("" = the current one). Returns kOk or the DOS code.
int ReadDirSnapshot(const std::string& dir, DirSnapshot& snap);

// dir + "/" + name; `dir` "" means the current directory.
std::string JoinPath(const std::string& dir, const std::string& name);

// The directory part (without the last '/') and the last component of a path
// whose backslashes are already slashes. "/x" gives "/" and "x"; "x" gives
// "" and "x".
void SplitPath(const std::string& path, std::string& dir, std::string& last);

// True when `name` matches the DOS wildcard pattern `pattern`.
bool MatchesDosPattern(const std::string& pattern, const std::string& name);

// The attribute byte of entry `name` with status `st`.
uint8_t AttributesOf(const std::string& name, const struct stat& st);

// stat, and lstat for a link that leads nowhere. True when one worked.
bool StatEntry(const std::string& path, struct stat& st);

// The DOS code for a failure `err` on `path` (resolved): a missing entry
// whose directory is missing too gives kPathNotFound.
int PathError(const std::string& path, int err);

}  // namespace platform::dos
