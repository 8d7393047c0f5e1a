// A listing file as the browser reads it (the PC's own or the peer's), and
// the browser's operations on its entries as the input orders them: the
// entry's file name, tagging, untagging, sorting a range, reversing a
// range and the browser's sort. Each keeps the model's rules: the count and
// the entries' lengths, a peer's synthetic "." first as read, tags where
// they were set, the same entries after a sort, and the browser's order
// after it.
//
// Input: a flags byte (bit 0: the peer's listing), the number of
// operations (at most 32), three bytes for each, then the listing.
#include <algorithm>
#include <string>
#include <vector>

#include "app/settings.h"
#include "filemgr/dir_list.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/sandbox.h"

namespace fuzz {

namespace {

using filemgr::DirList;

std::vector<std::string> Entries() {
  return std::vector<std::string>(DirList.items.begin(), DirList.items.begin() + DirList.count);
}

// Byte by byte as unsigned codes, a prefix first: std::string's own order.
bool Ascending(int first, int last) {
  for (int i = first; i < last; ++i) {
    if (DirList[i + 1] < DirList[i]) return false;
  }
  return true;
}
bool Descending(int first, int last) {
  for (int i = first; i < last; ++i) {
    if (DirList[i] < DirList[i + 1]) return false;
  }
  return true;
}

void CheckModel() {
  if (DirList.count < 0 || DirList.count > filemgr::kMaxDirEntries) Finding("count " + std::to_string(DirList.count));
  for (int i = 1; i <= DirList.count; ++i) {
    if (DirList[i].size() > filemgr::kEntryWidth + 1) {
      Finding("entry " + std::to_string(i) + " of " + std::to_string(DirList[i].size()) + " characters");
    }
    if (filemgr::EntryFileName(i).size() > 255) Finding("a file name past 255 characters");
  }
  for (int i = DirList.count + 1; i <= filemgr::kDirSlots; ++i) {
    if (!DirList[i].empty()) Finding("slot " + std::to_string(i) + " above the count is not empty");
  }
}

}  // namespace

void FuzzListing(const uint8_t* data, std::size_t size) {
  Sandbox box;
  InputReader in(data, size);
  const bool remote = (in.Byte() & 1) != 0;
  const int ops = in.Byte() % 33;
  const std::string op_bytes = in.Bytes(static_cast<std::size_t>(ops) * 3);
  WriteFile(app::settings.WorkPath + "DIR.LST", in.Rest());
  app::RemoteListing = remote;
  std::string failure;
  if (!filemgr::ReadDirList(&failure)) Finding("the listing was not read: " + failure);
  if (filemgr::AnyTagged) Finding("a fresh listing is tagged");
  if (remote && (DirList.count < 1 || DirList[1] != filemgr::kSyntheticDot)) Finding("a peer's listing without its \".\"");
  CheckModel();
  const int n = DirList.count;
  for (std::size_t k = 0; k + 2 < op_bytes.size(); k += 3) {
    const auto op = static_cast<uint8_t>(op_bytes[k]);
    // For names and tags 0 and n + 1 are out of range; a range from 0
    // reaches outside the table and is left as it is.
    const int a = static_cast<uint8_t>(op_bytes[k + 1]) % (n + 2);
    const int b = static_cast<uint8_t>(op_bytes[k + 2]) % (n + 2);
    const int first = a % (n + 1), last = n > 0 ? 1 + b % n : 0;
    const std::vector<std::string> before = Entries();
    switch (op % 6) {
      case 0:
        if ((a < 1 || a > n) && !filemgr::EntryFileName(a).empty()) Finding("a name for an entry out of range");
        break;
      case 1:
        if (a < 1 || a > n) break;
        filemgr::SetTagMark(a, (b & 1) != 0);
        if (filemgr::HasTagMark(a) != ((b & 1) != 0)) Finding("the tag mark did not stick");
        break;
      case 2:
        filemgr::UntagAll();
        if (filemgr::AnyEntryTagged() || filemgr::AnyTagged) Finding("tagged after UntagAll");
        break;
      case 3:
        filemgr::SortEntries(first, last);
        if (first >= 1 && first < last && !Ascending(first, last)) Finding("a sorted range is out of order");
        if (first == 0 && Entries() != before) Finding("a range reaching outside was sorted");
        break;
      case 4:
        filemgr::ReverseEntries(first, last);
        if (first == 0 && Entries() != before) Finding("a range reaching outside was reversed");
        break;
      case 5: {
        const bool descending = (b & 1) != 0;
        filemgr::SortDirList(descending);
        int dirs = 0;
        while (dirs < n && filemgr::IsDirectoryEntry(dirs + 1)) ++dirs;
        for (int i = dirs + 1; i <= n; ++i) {
          if (filemgr::IsDirectoryEntry(i)) Finding("a directory after the files");
        }
        if (!(descending ? Descending(1, dirs) && Descending(dirs + 1, n) : Ascending(1, dirs) && Ascending(dirs + 1, n))) {
          Finding("the browser's order does not hold");
        }
        break;
      }
    }
    if (op % 6 >= 3) {
      std::vector<std::string> sorted_before = before, sorted_after = Entries();
      std::sort(sorted_before.begin(), sorted_before.end());
      std::sort(sorted_after.begin(), sorted_after.end());
      if (sorted_before != sorted_after) Finding("reordering changed the entries");
    }
    if (DirList.count != n) Finding("an operation changed the count");
    CheckModel();
  }
}

}  // namespace fuzz
