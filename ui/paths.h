// Path operations: taking a path apart, making it absolute, searching PATH
// for a file, and changing the current directory.
//
// Paths are POSIX paths. '/' is the separator and a '\' that the user typed
// or the peer sent is read as '/'; every path these operations build uses
// '/'. There are no drive letters: the drive part of every path is empty and
// a colon is an ordinary character of a name. So the one root is "/", which
// plays the part of a drive root ("C:\"): it is kept whole wherever a drive
// root would be.
//
// Choices made for Linux:
//  - PATH is a list of directories separated by ':'; empty entries are
//    skipped (the current directory has been tried first anyway).
//  - ChangeDirTo of "/" (or "\") goes to the root directory, as the drive
//    root "C:\" does, rather than doing nothing.
//  - No path is cut to a length limit here: a cut path names another place.
#pragma once

#include <string>

namespace ui {

// The separator the program writes.
constexpr char kPathSeparator = '/';

// True for '/' and '\', the two characters read as a separator.
bool IsSeparator(char c);

// The path with every '\' turned into '/'.
std::string WithSlashes(const std::string& path);

// The path ending in a separator: a '/' is appended unless the path is empty
// or already ends in '/' or '\'.
std::string WithBackslash(const std::string& path);

// The directory part of a path: everything before its last separator; "/"
// when that separator is the first character (a file in the root); "" when
// the path has no separator. "/work/QUOLAN.CFG" gives "/work",
// "/QUOLAN.CFG" gives "/", "QUOLAN.CFG" gives "". Separators come out as '/'.
std::string DirectoryOf(const std::string& path);

// The name made absolute: a name that begins with a separator is already
// absolute and is returned with its separators as '/'; any other name gets
// the current directory (ending in '/') in front. Nothing else (".", "..",
// links) is resolved.
std::string FullPathOf(const std::string& name);

// True when `name` names an existing entry as typed (relative names against
// the current directory); otherwise tries each directory of the PATH
// environment variable in order (a PATH of 5 characters or fewer is not
// searched) and, at the first directory holding the name, replaces `name` by
// that directory + '/' + name and gives true. False when nothing was found;
// `name` is then unchanged.
bool FindOnPath(std::string& name);

// Changes the current directory to `path`. A non-empty path that does not end
// in a separator gets a '/' appended (the caller's text changes too). An empty path changes nothing and gives true. The
// root "/" is used whole; any other path without its trailing separator.
// True when the directory was changed.
bool ChangeDirTo(std::string& path);

}  // namespace ui
