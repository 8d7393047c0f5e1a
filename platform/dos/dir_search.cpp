// The DOS directory search on a POSIX file system: wildcard matching, short
// names, the case-insensitive and alias-aware path lookup, FindFirst/FindNext.
//
// Choices made here:
// - Entries come in name order (bytes compared), "." and ".." first; the
//   search takes the directory's names once, at FindFirst, and reads each
//   entry's status as it is reported.
// - Short names: names that fit 8.3 (valid DOS characters, upper-cased) claim
//   themselves first, in name order; when two names differ only in case the
//   first in name order keeps it. Every other name gets an alias in name
//   order: its valid characters upper-cased without dots or blanks (leading
//   dots dropped), the first six (fewer once N has more digits) + "~N", and
//   the first three valid characters after the last dot as extension; a name
//   with no valid character at all is based on "_". N counts from 1 up to
//   the first alias free in the directory.
// - A pattern matches an entry when it matches its real name or its short
//   name. '*' matches any run of characters, dots included; '?' exactly one;
//   a pattern ending in ".*" also matches names without a dot ("*.*" matches
//   every name); a pattern ending in a lone "." matches only names without a
//   dot. Letters match without regard to case (ASCII).
// - There are no volume labels: a search for the volume bit alone finds
//   nothing; the volume bit in any other mask is ignored.
// - A link is reported as what it leads to; a link that leads nowhere is a
//   system entry. "." and ".." are never hidden.
// - The program's own temporaries (temporary_file.h: a file being received,
//   or one a crash left behind) are not there for the search: never listed,
//   matched by a pattern, found by a lookup without regard to case, nor
//   given a short alias (the other names' aliases stay as they are while a
//   file comes in).
// - Path lookup: an exact name wins; otherwise the first name in name order
//   that matches without regard to case; otherwise a short alias. When several
//   names differ only in case, that first one is taken.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/dir_entries.h"
#include "platform/dos/files.h"
#include "platform/dos/temporary_file.h"

namespace platform::dos {

namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool ValidShortChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 128 || u <= 32) return false;
  if (std::isalnum(u)) return true;
  static const std::string kOthers = "!#$%&'()-@^_`{}~";
  return kOthers.find(c) != std::string::npos;
}

// The upper-cased name when it is a valid 8.3 name, else "".
std::string AsShortName(const std::string& name) {
  std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return "";
  if (dot != std::string::npos && (ext.empty() || ext.size() > 3)) return "";
  std::string out;
  for (char c : name) {
    if (c == '.') {
      out += c;
      continue;
    }
    if (!ValidShortChar(c)) return "";
    out += Upper(c);
  }
  return out;
}

std::string CleanForAlias(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (ValidShortChar(c)) out += Upper(c);
  }
  return out;
}

// Names whose aliases share the first six characters and the extension try
// the same aliases; `next_n` remembers where each such family goes on, so a
// directory of many similar names is not searched from ~1 for every name.
std::string MakeAlias(const std::string& name, const std::unordered_set<std::string>& taken,
                      std::unordered_map<std::string, long>& next_n) {
  std::size_t start = name.find_first_not_of('.');
  std::string s = start == std::string::npos ? "" : name.substr(start);
  std::size_t dot = s.rfind('.');
  std::string base = CleanForAlias(s.substr(0, dot));
  std::string ext = dot == std::string::npos ? "" : CleanForAlias(s.substr(dot + 1)).substr(0, 3);
  if (base.empty()) base = "_";
  long& n = next_n[base.substr(0, 6) + "." + ext];
  for (n = std::max(n, 1L);; ++n) {
    std::string suffix = "~" + std::to_string(n);
    std::string alias = base.substr(0, std::min<std::size_t>(6, 8 - suffix.size())) + suffix;
    if (!ext.empty()) alias += "." + ext;
    if (!taken.count(alias)) return alias;
  }
}

// Gives every name of `names` (sorted, unique) its short name.
std::vector<DirEntryName> AssignShortNames(const std::vector<std::string>& names) {
  std::vector<DirEntryName> out(names.size());
  std::unordered_set<std::string> taken;
  for (std::size_t i = 0; i < names.size(); ++i) {
    out[i].name = names[i];
    if (names[i] == "." || names[i] == "..") {
      out[i].short_name = names[i];
      continue;
    }
    std::string own = AsShortName(names[i]);
    if (!own.empty() && taken.insert(own).second) out[i].short_name = own;
  }
  std::unordered_map<std::string, long> next_n;
  for (DirEntryName& e : out) {
    if (!e.short_name.empty()) continue;
    e.short_name = MakeAlias(e.name, taken, next_n);
    taken.insert(e.short_name);
  }
  return out;
}

bool IsRootDir(const std::string& dir) {
  struct stat here {}, root {};
  if (stat(dir.empty() ? "." : dir.c_str(), &here) != 0 || stat("/", &root) != 0) return false;
  return here.st_dev == root.st_dev && here.st_ino == root.st_ino;
}

// Reads the names of `dir` (without "." and "..", and without this
// program's temporaries), sorted.
int ReadNames(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return errno == ENOENT ? kPathNotFound : DosErrorFromErrno(errno);
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != ".." && !IsTemporaryName(n)) names.push_back(std::move(n));
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return kOk;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool Glob(const char* p, const char* n) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p && (*p == '?' || Upper(*p) == Upper(*n))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

// Finds the name on disk for one path component in `dir`, or "" when none.
std::string LookUpComponent(const std::string& dir, const std::string& comp) {
  std::vector<std::string> names;
  if (ReadNames(dir, names) != kOk) return "";
  for (const std::string& n : names) {
    if (EqualNoCase(n, comp)) return n;
  }
  if (comp.find('~') == std::string::npos) return "";
  for (const DirEntryName& e : AssignShortNames(names)) {
    if (EqualNoCase(e.short_name, comp)) return e.name;
  }
  return "";
}

int NextMatch(SearchRec& rec) {
  if (!rec.snapshot_) return kNoMoreFiles;
  const DirSnapshot& snap = *rec.snapshot_;
  while (rec.next_ < snap.entries.size()) {
    const DirEntryName& e = snap.entries[rec.next_++];
    if (!MatchesDosPattern(rec.pattern_, e.name) && !MatchesDosPattern(rec.pattern_, e.short_name)) {
      continue;
    }
    struct stat st {};
    if (!StatEntry(JoinPath(rec.dir_, e.name), st)) continue;  // gone meanwhile
    uint8_t attr = AttributesOf(e.name, st);
    const uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory;
    if ((attr & special) & ~rec.mask_) continue;
    rec.attr = attr;
    rec.time = PackDosTime(st.st_mtime);
    if (S_ISDIR(st.st_mode)) {
      rec.size = 0;
    } else {
      rec.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    }
    rec.name = e.name;
    rec.short_name = e.short_name;
    return kOk;
  }
  return kNoMoreFiles;
}

}  // namespace

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

void SplitPath(const std::string& path, std::string& dir, std::string& last) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir.clear();
    last = path;
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    last = path.substr(slash + 1);
  }
}

bool MatchesDosPattern(const std::string& pattern, const std::string& name) {
  if (Glob(pattern.c_str(), name.c_str())) return true;
  const bool has_dot = name.find('.') != std::string::npos;
  std::size_t len = pattern.size();
  if (len >= 2 && pattern.compare(len - 2, 2, ".*") == 0 && !has_dot) {
    return Glob(pattern.substr(0, len - 2).c_str(), name.c_str());
  }
  if (len >= 2 && pattern.back() == '.' && pattern[len - 2] != '.' && !has_dot) {
    return Glob(pattern.substr(0, len - 1).c_str(), name.c_str());
  }
  return false;
}

int ReadDirSnapshot(const std::string& dir, DirSnapshot& snap) {
  std::vector<std::string> names;
  int rc = ReadNames(dir, names);
  if (rc != kOk) return rc;
  if (!IsRootDir(dir)) names.insert(names.begin(), {".", ".."});
  snap.dir = dir;
  snap.entries = AssignShortNames(names);
  return kOk;
}

std::string ResolvePath(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.empty()) return p;
  const bool absolute = p.front() == '/';
  const bool trailing = p.size() > 1 && p.back() == '/';
  std::string out = absolute ? "/" : "";
  bool found = true;  // every component so far exists
  std::size_t pos = 0;
  while (pos <= p.size()) {
    std::size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    std::string comp = p.substr(pos, end - pos);
    pos = end + 1;
    if (comp.empty()) continue;
    if (found && comp != "." && comp != "..") {
      struct stat st {};
      if (lstat(JoinPath(out, comp).c_str(), &st) != 0) {
        std::string real = LookUpComponent(out, comp);
        if (real.empty()) {
          found = false;
        } else {
          comp = real;
        }
      }
    }
    out = JoinPath(out, comp);
  }
  if (trailing && !out.empty() && out.back() != '/') out += '/';
  return out;
}

int FindFirst(const std::string& pattern, uint8_t mask, SearchRec& rec) {
  rec = SearchRec{};
  std::string p = pattern;
  std::replace(p.begin(), p.end(), '\\', '/');
  std::string dir, last;
  SplitPath(p, dir, last);
  dir = ResolvePath(dir);
  auto snap = std::make_shared<DirSnapshot>();
  int rc = ReadDirSnapshot(dir, *snap);
  if (rc != kOk) return rc;
  if (last.empty() || mask == kAttrVolume) return kNoMoreFiles;
  rec.dir_ = dir;
  rec.pattern_ = last;
  rec.mask_ = mask;
  rec.snapshot_ = std::move(snap);
  return NextMatch(rec);
}

int FindNext(SearchRec& rec) { return NextMatch(rec); }

std::string ShortName(const std::string& dir, const std::string& name) {
  if (name == "." || name == "..") return name;
  std::vector<std::string> names;
  ReadNames(ResolvePath(dir), names);
  if (!std::binary_search(names.begin(), names.end(), name)) {
    names.insert(std::upper_bound(names.begin(), names.end(), name), name);
  }
  for (const DirEntryName& e : AssignShortNames(names)) {
    if (e.name == name) return e.short_name;
  }
  return "";
}

bool FileExists(const std::string& pattern) {
  SearchRec rec;
  return FindFirst(pattern, kAttrAnyFile, rec) == kOk;
}

}  // namespace platform::dos
