// Files received from the peer: written under a temporary name in the
// directory of the file they are to become, and put in its place only when
// they are complete, so that a failed receive never leaves part of a file
// under the real name and never changes a file that stood there.
//
// The name of the file to become is taken exactly as given: its directory
// part is looked up as every path is (without regard to case, short aliases
// accepted), but its last component is never matched by case or alias, and
// an entry under that name that is not a regular file (a link, a directory,
// a device) is neither written through nor replaced.
//
// Choices made here:
// - The temporary is ".QLN" + six hexadecimal digits + ".$$$" beside the
//   target, created afresh (never an existing name, never through a link).
//   It takes the permission bits of the file it replaces, so that a private
//   file stays private; a new file gets 0666 less the umask.
// - Commit flushes the data to the disk before the rename, so that a crash
//   after it cannot leave an empty file where the old one was.
// - A modification time given for the file (the sender's) is set just
//   before that flush, after the last write, so the file appears under its
//   name with it.
// - A link, directory or device that appears under the name while the file
//   comes in is found at Commit, which then refuses.
// - One temporary at a time is known to the exit hook of StartFileServices,
//   which removes it however the program ends (a signal, a run-time error).
// - A temporary is locked (flock) from its creation until it is in place or
//   gone, so that one left by a crash (SIGKILL, a power cut) can be told from
//   one that a running receive holds. Temporaries are never reported by the
//   directory search (dir_search.cpp): a leftover is never listed, matched
//   or sent, and start-up removes the old ones.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::dos {

// The RAII holder of one file being received. The destructor discards a
// temporary that was not committed.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Prepares to receive the file `target`. Fails with kAccessDenied when an
  // entry that is not a regular file stands under that exact name, or a
  // read-only file; with kPathNotFound when its directory does not exist or
  // the name is empty, "." or ".."; otherwise with the DOS code of the
  // failed create. Returns kOk with the temporary open for writing.
  int Create(const std::string& target);
  bool is_open() const { return fd_ >= 0; }
  // True when a regular file stood under the target's name at Create: the
  // one that Commit replaces.
  bool replaces_file() const { return replaces_; }

  // Writes all n bytes. Returns kOk or the DOS code; error_number() then
  // tells the errno.
  int Write(const void* buf, std::size_t n);
  // The modification time (seconds since 1970, UTC) the file is to have in
  // place, as the sender gave it; set at Commit, after the last write.
  void SetModifiedTime(int64_t seconds) { modified_ = seconds; }
  // Flushes the file to the disk, closes it and renames it over the target,
  // which must still be absent or a regular file. Returns kOk, or the DOS
  // code of what failed (kAccessDenied for an entry in the way), in which
  // case the temporary is removed and the target left as it was.
  int Commit();
  // Closes and removes the temporary; nothing when none is open.
  void Discard();
  // The errno of the last failure of Create, Write or Commit; 0 when none.
  int error_number() const { return errno_; }

 private:
  int fd_ = -1;
  std::string temp_;
  std::string target_;
  bool replaces_ = false;
  int errno_ = 0;
  int64_t modified_ = -1;  // -1: the time of the last write
};

// Writes `data` as the whole of the file `target` as a received file is
// written: a new file of its own, renamed into place over a regular file
// that stood there (so never written through a link of any kind, a hard
// link included). False, with nothing changed under the name, when it
// cannot (an entry that is no regular file or is read-only stands there,
// the disk is full, ...).
bool WriteWholeFile(const std::string& target, const std::string& data);

// What the user is told when a write fails in a way that a transfer reports
// and survives: "Disk full" (ENOSPC), "Disk quota exceeded" (EDQUOT), "File
// too large" (EFBIG: the file-size limit, or the file system's largest
// file) and "Disk write error" (EIO). Empty for any other errno.
std::string WriteFailureReason(int err);

// True when `name` is one of this program's temporaries: ".QLN", six
// lower-case hexadecimal digits, ".$$$".
bool IsTemporaryName(const std::string& name);

// Removes from `dir` the temporaries left behind by a program that ended
// without removing them: regular files under a temporary's name, last
// changed before `started` (the program's start when not given) and held
// by no running program (their lock is free). Returns how many went.
int RemoveLeftoverTemporaries(const std::string& dir, const timespec& started);
int RemoveLeftoverTemporaries(const std::string& dir);

// The file services' part of start-up: notes the program's start (for
// RemoveLeftoverTemporaries); SIGXFSZ is ignored, so that a write beyond the
// file-size limit fails with EFBIG (which a receive reports) instead of
// ending the program; and an exit hook is registered that removes an
// unfinished temporary file however the program ends. Once.
void StartFileServices();

}  // namespace platform::dos
