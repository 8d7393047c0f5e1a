// The directory list model: one directory listing (the PC's own or the
// peer's), read from WorkPath + "DIR.LST" into the program-wide table
// DirList with its three header texts, and the operations the browser's keys
// use on its entries (file name, tag marks, sorting).
//
// An entry is one listing line (cut to 50 characters) with one blank added,
// so a long-form line of 44 characters gives an entry of 45: the name field
// in columns 1-12 (first word the name, a second word starting there the
// extension), "D" in column 44 for a directory, TagMark in column 45 when
// tagged. Entries beginning with "." are the entries "." and "..".
//
// Choices where the listing layout leaves things open:
//  - A listing that cannot be opened or read leaves empty header texts,
//    AnyTagged false and an empty list, except that a peer's list still
//    holds the synthetic "." (from which the user can ask for the listing
//    again); ReadDirList returns false with a message the caller shows
//    ("Unable to read the directory listing " + path). Nothing is shown by
//    ReadDirList itself. Line 1 is not checked: a peer may mark its
//    listing otherwise.
//  - FreeLine is empty when the listing has no line containing "free" (the
//    free space of an earlier listing, perhaps of the other machine, would
//    be misleading). The search looks at lines of up to 255 characters, so
//    a summary line longer than an entry still gives its "free".
//  - Line ends: a line ends at CR, at CR LF (one line end) and also at a
//    lone LF, so a listing written with the default terminator LF, by this
//    program or by a peer, reads as well as one written with CR. A Ctrl-Z
//    (26) ends the text.
//  - Only the first 4 MiB of a listing file are read (255 entries take
//    some 13 KB; a peer's oversized file is not read whole).
//  - The pick list's vector: DirList.items[0] is entry 1; all 400 slots
//    exist, those above the count are empty texts.
#pragma once

#include <string>
#include <vector>

namespace filemgr {

constexpr int kDirSlots = 400;            // entry slots of DirList
constexpr int kMaxDirEntries = 255;       // the most entries in use
constexpr std::size_t kEntryWidth = 50;   // an entry's text is at most this long
constexpr std::size_t kMinEntryLine = 41; // shorter lines are never entries
constexpr int kDirColumn = 44;            // "D" here marks a directory
constexpr int kTagColumn = 45;            // TagMark here marks a tagged entry
constexpr char TagMark = static_cast<char>(251);

// The synthetic entries the model puts at the head of a peer's listing.
constexpr char kSyntheticDot[] = ".                 0.0 00-00-00 12:00a -----D ";
constexpr char kSyntheticDotDot[] = "..                0.0 00-00-00 12:00a -----D ";

struct DirListTable {
  std::vector<std::string> items = std::vector<std::string>(kDirSlots);  // [0] is entry 1
  int count = 0;                                                         // 0..255

  // Entry `index` (1..400). Out-of-range indexes are a programming error.
  std::string& operator[](int index) { return items.at(static_cast<std::size_t>(index - 1)); }
  const std::string& operator[](int index) const {
    return items.at(static_cast<std::size_t>(index - 1));
  }
};

// The one directory list and its header texts (program-wide, live for the run).
extern DirListTable DirList;
extern std::string VolumeLine;     // line 3 of the listing
extern std::string DirectoryLine;  // line 4 of the listing
extern std::string FreeLine;       // summary line from its first non-blank up to "free"
extern bool AnyTagged;             // at least one entry in use carries TagMark

// Reads app::settings.WorkPath + "DIR.LST" (app::RemoteListing tells a
// peer's listing from the local one) and replaces DirList, its count and the
// three header texts; clears AnyTagged. For a peer's listing entry 1 is the
// synthetic "." and, when VolumeLine contains "is HP48" and DirectoryLine has
// six or more blank-separated words, entry 2 the synthetic "..". Then every
// line longer than 40 characters without "(" becomes an entry, until a
// shorter line, a line with "(", the end of the text or the 255th entry.
// Returns false when the file cannot be opened or read: the list is then
// empty (a peer's holds ".") and `*failure` (when given) holds the message
// for the caller.
bool ReadDirList(std::string* failure = nullptr);

// Reads the listing at `path` as ReadDirList does (for callers and tests
// that hold the listing elsewhere).
bool ReadDirListFrom(const std::string& path, bool remote, std::string* failure = nullptr);

// The file name of entry `index` (1..count): its first blank-separated word,
// followed by "." and the second word when that word begins at or before
// column 12; "" for an index out of range or an empty entry. At most 255
// characters.
std::string EntryFileName(int index);

// True when entry `index` has "D" in column 44.
bool IsDirectoryEntry(int index);
// True when entry `index` begins with "." (the entries "." and "..").
bool IsDotEntry(int index);
// True when entry `index` carries TagMark in column 45.
bool HasTagMark(int index);
// Puts TagMark (or a blank) into column 45 of entry `index`, first filling a
// shorter entry with blanks to 45 characters. Does not touch AnyTagged.
void SetTagMark(int index, bool tagged);
// Whether any entry 1..count carries TagMark (what AnyTagged should hold).
bool AnyEntryTagged();
// Blanks column 45 of every tagged entry and clears AnyTagged.
void UntagAll();

// Sorts entries first..last (1-based, inclusive) in place, ascending by
// their whole texts compared byte by byte as unsigned codes (a prefix sorts
// first). Ranges with first >= last, or reaching outside 1..400, are left
// as they are.
void SortEntries(int first, int last);
// Reverses the order of entries first..last in place (same ranges rule).
void ReverseEntries(int first, int last);
// The browser's order: directories (column 44 "D") gathered at the front,
// then each group sorted, ascending or, with `descending`, descending.
void SortDirList(bool descending);

}  // namespace filemgr
