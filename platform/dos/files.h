// The DOS file services on a POSIX file system.
//
// Paths: a '\' is read as '/'; there are no drive letters (a leading "X:" is
// not taken apart here: callers that know about drives strip it); a name is
// looked up exactly first and then without regard to case, and a DOS short
// alias (LONGNA~1.TXT) found by the directory search is accepted wherever a
// name is. Every failure carries the DOS error code of the same failure on
// DOS, mapped from errno by DosErrorFromErrno.
//
// Choices: a missing entry is "file not found" (2), or "path not found" (3)
// when its directory is missing too; an existing name is "access denied" (5);
// EIO is 162 and a missing device or medium 152. There are no volume labels:
// a search for the volume bit alone finds nothing. Rename never replaces an
// existing name. Directory searches report entries in name order, "." and
// ".." first (not at the root "/").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::dos {

// DOS error codes used by the program.
enum DosError : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kOutOfMemory = 8,
  kInvalidAccessCode = 12,
  kInvalidDrive = 15,
  kNoMoreFiles = 18,
  kDiskFull = 101,       // the runtime's "disk write error"
  kFileNotOpen = 103,    // the runtime's "file not open"
  kWriteProtected = 150,
  kDriveNotReady = 152,
  kGeneralFailure = 162,
};

// The one table from errno to DOS error codes.
int DosErrorFromErrno(int err);

// Turns a path as the user typed it or the peer sent it into the real path
// on disk: backslashes become slashes, and each component that does not exist
// as written is matched without regard to case, then as a short alias. The
// last component need not exist (a file about to be created keeps its name
// as given when nothing matches).
std::string ResolvePath(const std::string& path);

// Open modes, as DOS numbers them.
enum class OpenMode : int { kRead = 0, kWrite = 1, kReadWrite = 2 };

// An open file: the RAII holder of one descriptor. A file that is read-only
// (its owner has no write permission) cannot be opened for writing, even by
// root, as on DOS.
class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens an existing file. Returns kOk or the DOS error code.
  int Open(const std::string& path, OpenMode mode);
  // Creates the file, or empties an existing one (DOS Rewrite), for reading
  // and writing. With no_follow, a symbolic link planted under that name is
  // not followed (the call fails with kAccessDenied instead).
  int Create(const std::string& path, bool no_follow = false);
  // Closes the file; kOk also when it was not open.
  int Close();
  bool is_open() const { return fd_ >= 0; }

  // Reads up to n bytes; `got` is how many came (0 at the end). Returns kOk
  // or the DOS error code.
  int Read(void* buf, std::size_t n, std::size_t& got);
  // Writes all n bytes. Returns kOk or the DOS error code (kDiskFull when the
  // disk took fewer).
  int Write(const void* buf, std::size_t n);
  int Write(const std::string& text) { return Write(text.data(), text.size()); }
  // The file's size in bytes, or -1 on error.
  int64_t Size();
  // The time of the last change (seconds since 1970, UTC) and the type and
  // permission bits, as the system keeps them (DOS's GetFTime, with the
  // mode a Unix peer is told of). False on error.
  bool Stamp(int64_t& modified, uint32_t& mode);
  // Moves the position to byte `pos` from the start.
  int Seek(int64_t pos);

 private:
  int fd_ = -1;
};

// Deletes a file. Returns kOk or the DOS error code.
int Erase(const std::string& path);
// Renames a file. Returns kOk or the DOS error code.
int Rename(const std::string& from, const std::string& to);

// Attribute bits as DOS reports them.
enum Attribute : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrAnyFile = 0x3F,
};

// The attributes of an existing entry, or -1 (with `error` set) when it
// cannot be found.
int GetAttributes(const std::string& path, int* error = nullptr);

// Packs a local time as DOS does: date in the high word, time in the low
// word; years before 1980 show as 1980.
uint32_t PackDosTime(int64_t unix_seconds);

// The names of one directory with their short names, taken by FindFirst.
struct DirSnapshot;

// One entry reported by the directory search, and the search's state.
struct SearchRec {
  uint8_t attr = 0;          // Attribute bits
  uint32_t time = 0;         // packed DOS date and time of the last change
  uint32_t size = 0;         // bytes (files over 4 GiB report 0xFFFFFFFF)
  std::string name;          // the real name on disk
  std::string short_name;    // the DOS 8.3 name: the name itself when it fits,
                             // else a unique alias such as LONGNA~1.TXT

  // Search state, private to FindFirst / FindNext.
  std::string dir_;
  std::string pattern_;
  uint8_t mask_ = 0;
  std::size_t next_ = 0;
  std::shared_ptr<const DirSnapshot> snapshot_;
};

// Starts a directory search of `pattern` (a directory part and a last
// component with the wildcards * and ?, matched as DOS matches on a long-name
// volume: "*.*" matches every name, with or without a dot; letters without
// regard to case) for entries the attribute mask lets through: plain files
// always; hidden, system and directory entries only when their bit is in the
// mask. Returns kOk with `rec` filled, kNoMoreFiles (18) when nothing
// matches, or kPathNotFound (3) when the directory does not exist.
int FindFirst(const std::string& pattern, uint8_t mask, SearchRec& rec);
// The next entry of the search begun by FindFirst; kNoMoreFiles at the end.
int FindNext(SearchRec& rec);

// The short-name alias of `name` among the names of directory `dir`.
std::string ShortName(const std::string& dir, const std::string& name);

// True when a directory search of `pattern` finds any entry (any attribute).
bool FileExists(const std::string& pattern);

// The current directory as an absolute POSIX path ("/" at the root).
std::string GetCurrentDir();
// Changes the current directory. Returns kOk or the DOS error code.
int ChangeDir(const std::string& path);
// Free bytes for an unprivileged user on the file system of the current
// directory (every drive number names that one file system), or -1 when it
// cannot be read.
int64_t DiskFree(int drive);

// The value of an environment variable, empty when it is not set.
std::string GetEnv(const std::string& name);

}  // namespace platform::dos
