// The listing files the server sends and the file manager reads: the
// directory listing ("$QUOLAN$.DIR") and the free-space report
// ("$QUOLAN$.SPC"), in their fixed column layouts.
//
// Choices made for Linux and for what the layout leaves open:
//  - There are no drive letters, so the drive part of the volume line is
//    empty. The one file system has no volume label that DOS would report;
//    the volume line then reads " Volume in drive  has no label", as DOS
//    words it. It never contains "is HP48", by which the file manager tells
//    a calculator's listing from a PC's.
//  - The directory line shows the current directory as a POSIX path.
//  - Names are the entries' DOS short names: the name field holds 8.3 names.
//  - A listing holds at most 255 entry lines (the most the reader and the
//    pick list take). Further entries are left out, and the summary counts
//    the lines written.
//  - The text is put together in memory and written in one piece after the
//    directory was searched. Any failure to create, write or close the file
//    removes it and gives false, so a caller never sends half a listing.
//  - Both files are written as received files are (WriteWholeFile): a new
//    file of its own renamed into place, never through a link planted under
//    the name (a symbolic link, a device or a directory there refuses the
//    file; a hard link is replaced, not written through). The listing is
//    first put in place empty, so that it lists itself with size 0.
//  - The free-space report asks for drive number (character code - 64):
//    0..26 ("@" and "A".."Z") name the one file system; any other character
//    names no drive, and the report shows -1 as for a drive that cannot be
//    read.
#include "server/listing.h"

#include <cstdio>
#include <vector>

#include "app/settings.h"
#include "platform/dos/files.h"
#include "platform/dos/temporary_file.h"

namespace server {
namespace {

namespace dos = platform::dos;

// Every entry but the volume label.
constexpr uint8_t kListMask = dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem |
                              dos::kAttrDirectory | dos::kAttrArchive;

// The text of a number, padded on the left with blanks to `width`; a longer
// number keeps its first `width` digits so that the columns stay in place.
std::string RightAligned(uint64_t n, std::size_t width) {
  std::string digits = std::to_string(n);
  if (digits.size() > width) return digits.substr(0, width);
  return std::string(width - digits.size(), ' ') + digits;
}

std::string ZeroFilled2(unsigned n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", n % 100);
  return text;
}

std::string LeftAligned(const std::string& s, std::size_t width) {
  if (s.size() >= width) return s.substr(0, width);
  return s + std::string(width - s.size(), ' ');
}

// The volume label of the current drive as a directory search for
// volume-label entries reports it; empty when there is none.
std::string VolumeLabel() {
  dos::SearchRec rec;
  for (int rc = dos::FindFirst("*.*", dos::kAttrVolume, rec); rc == dos::kOk;
       rc = dos::FindNext(rec)) {
    if (rec.attr & dos::kAttrVolume) return rec.name;
  }
  return "";
}

}  // namespace

std::string NameField(const std::string& name) {
  if (name == "." || name == "..") return LeftAligned(name, 12);
  std::string base = name;
  std::string ext;
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  return LeftAligned(base, 9) + LeftAligned(ext, 3);
}

std::string EntryLine(const std::string& name, uint8_t attr, uint32_t time, uint32_t size,
                      bool long_form) {
  std::string line = NameField(name);
  if (!long_form) return line;

  unsigned date = time >> 16;
  unsigned day = date & 0x1F;
  unsigned month = (date >> 5) & 0x0F;
  unsigned year = 1980 + ((date >> 9) & 0x7F);
  unsigned hour = (time >> 11) & 0x1F;
  unsigned minute = (time >> 5) & 0x3F;

  line += RightAligned(size, 9);
  line += ' ';
  line += ZeroFilled2(month) + "-" + ZeroFilled2(day) + "-" + ZeroFilled2(year % 100);
  line += ' ';
  line += RightAligned(hour > 12 ? hour - 12 : hour, 2);
  line += ':';
  line += ZeroFilled2(minute);
  line += hour < 12 ? 'a' : 'p';
  line += ' ';
  line += attr == 0 ? 'N' : '-';
  line += (attr & dos::kAttrArchive) ? 'A' : '-';
  line += (attr & dos::kAttrReadOnly) ? 'R' : '-';
  line += (attr & dos::kAttrHidden) ? 'H' : '-';
  line += (attr & dos::kAttrSystem) ? 'S' : '-';
  line += (attr & dos::kAttrDirectory) ? 'D' : '-';
  return line;
}

bool WriteDirListing(const std::string& path, const std::string& mode) {
  const std::string& eol = app::settings.LineTerminator;
  bool long_form = !mode.empty() && (mode[0] == 'L' || mode[0] == 'l');

  // In place first, so that a listing file inside the listed directory lists
  // itself, empty.
  if (!dos::WriteWholeFile(path, "")) return false;

  std::string text = "$QUOLAN$.DIR" + eol + eol;
  std::string label = VolumeLabel();
  text += label.empty() ? " Volume in drive  has no label" : " Volume in drive  is " + label;
  text += eol;
  text += " Directory of  " + dos::GetCurrentDir() + eol;
  text += eol;

  int count = 0;
  dos::SearchRec rec;
  for (int rc = dos::FindFirst("*.*", kListMask, rec); rc == dos::kOk && count < kMaxListingEntries;
       rc = dos::FindNext(rec)) {
    std::string name = rec.name == "." || rec.name == ".." ? rec.name : rec.short_name;
    text += EntryLine(name, rec.attr, rec.time, rec.size, long_form) + eol;
    ++count;
  }

  text += eol;
  text += "        " + std::to_string(count) + " File(s)   " + std::to_string(dos::DiskFree(0)) +
          " bytes free" + eol;
  if (dos::WriteWholeFile(path, text)) return true;
  dos::Erase(path);  // the empty one goes too
  return false;
}

bool WriteFreeSpace(const std::string& path, char drive_char) {
  const std::string& eol = app::settings.LineTerminator;

  int drive = static_cast<unsigned char>(drive_char) - 64;
  int64_t free_bytes = drive >= 0 && drive <= 26 ? dos::DiskFree(drive) : -1;
  std::string text = "$QUOLAN$.SPC" + eol + eol;
  text += "Free Space on drive " + std::string(1, drive_char) + ": is " + std::to_string(free_bytes) +
          " bytes" + eol;
  return dos::WriteWholeFile(path, text);
}

void DeleteListingFile(const std::string& path) {
  // The file was closed by its writer; a file that is already gone, or that
  // cannot be removed, is left to Terminate's clean-up of DIR.LST.
  dos::Erase(path);
}

}  // namespace server
