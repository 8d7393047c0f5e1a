// The directory list model: reading a listing file into DirList, the file
// name of an entry, tag marks and the browser's sort orders.
#include "filemgr/dir_list.h"

#include <algorithm>

#include "app/settings.h"
#include "platform/dos/files.h"
#include "ui/toolkit/strings.h"

namespace filemgr {

namespace dos = platform::dos;

DirListTable DirList;
std::string VolumeLine;
std::string DirectoryLine;
std::string FreeLine;
bool AnyTagged = false;

namespace {

constexpr std::size_t kHeaderWidth = 255;      // the header texts
constexpr std::size_t kStopLength = 40;        // a shorter line ends the entries
constexpr char kCtrlZ = 26;
// A listing is a few kilobytes; a peer's file beyond this is not read further.
constexpr std::size_t kMaxListingBytes = 4u << 20;

// The text of a listing file, read line by line. The text ends at the end of
// the file or at a Ctrl-Z.
class ListingText {
 public:
  explicit ListingText(std::string text) : text_(std::move(text)) {
    std::size_t z = text_.find(kCtrlZ);
    if (z != std::string::npos) text_.resize(z);
  }

  // The next line without its line end (CR, CR LF or LF), cut to `width`;
  // the rest of a longer line is skipped. "" at the end of the text.
  std::string ReadLine(std::size_t width) {
    std::size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string::npos) end = text_.size();
    std::string line = text_.substr(pos_, std::min(end - pos_, width));
    pos_ = end;
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return line;
  }

  // True when every character left is a blank or a control character.
  bool OnlyBlanksRemain() const {
    return std::all_of(text_.begin() + static_cast<std::ptrdiff_t>(pos_), text_.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 32; });
  }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

// Reads the whole file at `path` (up to kMaxListingBytes). False when it
// cannot be opened or read.
bool ReadListingFile(const std::string& path, std::string& text) {
  dos::File file;
  if (file.Open(path, dos::OpenMode::kRead) != dos::kOk) return false;
  text.clear();
  char buf[4096];
  while (text.size() < kMaxListingBytes) {
    std::size_t got = 0;
    if (file.Read(buf, sizeof buf, got) != dos::kOk) return false;
    if (got == 0) break;
    text.append(buf, got);
  }
  if (text.size() > kMaxListingBytes) text.resize(kMaxListingBytes);
  return true;
}

void ClearList() {
  AnyTagged = false;
  for (std::string& slot : DirList.items) slot.clear();
  DirList.count = 0;
}

void Append(const std::string& entry) {
  DirList[++DirList.count] = entry.substr(0, kEntryWidth);
}

bool ValidRange(int first, int last) { return first >= 1 && last <= kDirSlots && first < last; }

std::vector<std::string>::iterator Slot(int index) {
  return DirList.items.begin() + (index - 1);
}

}  // namespace

bool ReadDirListFrom(const std::string& path, bool remote, std::string* failure) {
  ClearList();
  std::string raw;
  if (!ReadListingFile(path, raw)) {
    VolumeLine.clear();
    DirectoryLine.clear();
    FreeLine.clear();
    // A peer's list still offers "." so that the user can ask for it again.
    if (remote) Append(kSyntheticDot);
    if (failure) *failure = "Unable to read the directory listing " + path;
    return false;
  }

  ListingText text(std::move(raw));
  text.ReadLine(kHeaderWidth);
  text.ReadLine(kHeaderWidth);
  VolumeLine = text.ReadLine(kHeaderWidth);
  DirectoryLine = text.ReadLine(kHeaderWidth);
  text.ReadLine(kHeaderWidth);

  if (remote) {
    Append(kSyntheticDot);
    if (VolumeLine.find("is HP48") != std::string::npos &&
        ui::toolkit::WordCount(DirectoryLine) >= 6) {
      Append(kSyntheticDotDot);
    }
  }

  // The entry loop. The line is kept whole (to 255) for the free-space
  // search below; the entry takes its first 50 characters.
  std::string line;
  for (;;) {
    line = text.ReadLine(kHeaderWidth);
    std::string entry = line.substr(0, kEntryWidth);
    bool bracket = entry.find('(') != std::string::npos;
    if (entry.size() >= kMinEntryLine && !bracket) Append(entry + " ");
    if (text.OnlyBlanksRemain() || entry.size() < kStopLength || bracket ||
        DirList.count >= kMaxDirEntries) {
      break;
    }
  }

  // The free-space text: from the line that ended the entries on, the first
  // line holding "free", without its leading blanks and cut after "free".
  std::size_t at = line.find("free");
  while (at == std::string::npos && !text.OnlyBlanksRemain()) {
    line = text.ReadLine(kHeaderWidth);
    at = line.find("free");
  }
  if (at == std::string::npos) {
    FreeLine.clear();
  } else {
    std::size_t start = line.find_first_not_of(' ');
    FreeLine = line.substr(start, at + 4 - start);
  }
  return true;
}

bool ReadDirList(std::string* failure) {
  return ReadDirListFrom(app::settings.WorkPath + "DIR.LST", app::RemoteListing, failure);
}

std::string EntryFileName(int index) {
  if (index < 1 || index > DirList.count) return "";
  const std::string& entry = DirList[index];
  std::size_t name_at = entry.find_first_not_of(' ');
  if (name_at == std::string::npos) return "";
  std::size_t name_end = std::min(entry.find(' ', name_at), entry.size());
  std::string name = entry.substr(name_at, name_end - name_at);
  std::size_t ext_at = entry.find_first_not_of(' ', name_end);
  // The second word is the extension when it begins within the name field.
  if (ext_at != std::string::npos && ext_at < 12) {
    std::size_t ext_end = std::min(entry.find(' ', ext_at), entry.size());
    name += "." + entry.substr(ext_at, ext_end - ext_at);
  }
  return name.substr(0, app::kLongText);
}

bool IsDirectoryEntry(int index) {
  if (index < 1 || index > kDirSlots) return false;
  const std::string& entry = DirList[index];
  return entry.size() >= kDirColumn && entry[kDirColumn - 1] == 'D';
}

bool IsDotEntry(int index) {
  if (index < 1 || index > kDirSlots) return false;
  const std::string& entry = DirList[index];
  return !entry.empty() && entry[0] == '.';
}

bool HasTagMark(int index) {
  if (index < 1 || index > kDirSlots) return false;
  const std::string& entry = DirList[index];
  return entry.size() >= kTagColumn && entry[kTagColumn - 1] == TagMark;
}

void SetTagMark(int index, bool tagged) {
  if (index < 1 || index > kDirSlots) return;
  std::string& entry = DirList[index];
  if (entry.size() < kTagColumn) entry.resize(kTagColumn, ' ');
  entry[kTagColumn - 1] = tagged ? TagMark : ' ';
}

bool AnyEntryTagged() {
  for (int i = 1; i <= DirList.count; ++i) {
    if (HasTagMark(i)) return true;
  }
  return false;
}

void UntagAll() {
  for (int i = 1; i <= DirList.count; ++i) {
    if (HasTagMark(i)) SetTagMark(i, false);
  }
  AnyTagged = false;
}

void SortEntries(int first, int last) {
  // std::string compares its characters as unsigned codes, a prefix first.
  if (ValidRange(first, last)) std::sort(Slot(first), Slot(last) + 1);
}

void ReverseEntries(int first, int last) {
  if (ValidRange(first, last)) std::reverse(Slot(first), Slot(last) + 1);
}

void SortDirList(bool descending) {
  int gathered = 0;
  for (int i = 1; i <= DirList.count; ++i) {
    if (IsDirectoryEntry(i)) {
      ++gathered;
      std::swap(DirList[i], DirList[gathered]);
    }
  }
  if (gathered > 1) {
    SortEntries(1, gathered);
    if (descending) ReverseEntries(1, gathered);
  }
  if (DirList.count - gathered > 1) {
    SortEntries(gathered + 1, DirList.count);
    if (descending) ReverseEntries(gathered + 1, DirList.count);
  }
}

}  // namespace filemgr
