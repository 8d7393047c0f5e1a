// String and file utilities.
#pragma once

#include <string>

namespace ui::toolkit {

// Filled with blanks to width (on the right, or on the left); a longer text
// is given back whole.
std::string PadRight(const std::string& s, int width);
std::string PadLeft(const std::string& s, int width);
// Letters a-z become A-Z; every other byte stays.
std::string UpperCase(const std::string& s);
// Words are split by spaces only (a tab is part of a word).
int WordCount(const std::string& s);
// Words start..start+count-1 (from 1), joined by one space; the words that
// exist of that range ("" when none).
std::string ExtractWords(int start, int count, const std::string& s);
// The 1-based position of the last occurrence of `what` in s, 0 when none.
int LastPos(char what, const std::string& s);
std::string IntToText(long long n);
// True when any directory entry matches the pattern (wildcards allowed).
bool FileExists(const std::string& pattern);
// Path parts. Both '/' and '\' separate (kept as they are written); there
// are no drive letters, so DrivePart is always "" and a colon is part of a
// name. DirPart is everything before the last separator ("" when there is
// none; "/" for a name in the root, so that the root is not lost).
// NamePart is the last component without its extension and ExtPart the part
// after the last dot of the last component, without the dot ("" when it has
// no dot): "a/b.tar.gz" gives "a", "b.tar", "gz".
std::string DrivePart(const std::string& path);
std::string DirPart(const std::string& path);
std::string NamePart(const std::string& path);
std::string ExtPart(const std::string& path);
// 800 Hz for 150 ms, then 600 Hz for 100 ms.
void WarningSound();

}  // namespace ui::toolkit
