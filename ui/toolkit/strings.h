// String and file utilities.
#pragma once

#include <string>

namespace ui::toolkit {

std::string PadRight(const std::string& s, int width);  // filled with blanks to width
std::string PadLeft(const std::string& s, int width);
std::string UpperCase(const std::string& s);
// Words are split by spaces only (a tab is part of a word).
int WordCount(const std::string& s);
std::string ExtractWords(int start, int count, const std::string& s);  // words start..start+count-1, joined by one space
// The 1-based position of the last occurrence of `what` in s, 0 when none.
int LastPos(char what, const std::string& s);
std::string IntToText(long long n);
// True when any directory entry matches the pattern (wildcards allowed).
bool FileExists(const std::string& pattern);
// Path parts, DOS style (a '\' or '/' separates): the upper-case drive
// letter ("" without one), the directory without drive and trailing
// backslash, the name without extension, the extension without its dot.
std::string DrivePart(const std::string& path);
std::string DirPart(const std::string& path);
std::string NamePart(const std::string& path);
std::string ExtPart(const std::string& path);
// 800 Hz for 150 ms, then 600 Hz for 100 ms.
void WarningSound();

}  // namespace ui::toolkit
