// String and file utilities of the toolkit.
#include "ui/toolkit/strings.h"

#include <vector>

#include "platform/dos/files.h"
#include "platform/screen/screen.h"

namespace ui::toolkit {

namespace {

// A word is stored only once it holds a character, so leading, trailing and repeated spaces give
// no empty words: " a  b " gives "a" and "b". WordCount and ExtractWords both split here, which
// keeps their word numbers in step.
std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  std::string word;
  for (char c : s) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is emptied before the next word is
      // built in it.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The last component of the path: everything after the last separator.
std::string LastComponent(const std::string& path) {
  std::size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

}  // namespace

std::string PadRight(const std::string& s, int width) {
  // Comparing as int also returns s whole for a negative width. Past this test width exceeds the
  // length, so the unsigned subtraction below cannot wrap.
  if (static_cast<int>(s.size()) >= width) return s;
  return s + std::string(static_cast<std::size_t>(width) - s.size(), ' ');
}

std::string PadLeft(const std::string& s, int width) {
  if (static_cast<int>(s.size()) >= width) return s;
  return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

std::string UpperCase(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

int WordCount(const std::string& s) { return static_cast<int>(Words(s).size()); }

std::string ExtractWords(int start, int count, const std::string& s) {
  std::vector<std::string> words = Words(s);
  std::string out;
  if (start < 1) {
    // Start -1 with count 4 asks for words -1 to 2; count drops to 2 and start becomes 1, leaving
    // words 1 and 2.
    count += start - 1;  // the words before the first do not exist
    start = 1;
  }
  for (int i = start; i < start + count && i <= static_cast<int>(words.size()); ++i) {
    if (!out.empty()) out += ' ';
    out += words[static_cast<std::size_t>(i - 1)];
  }
  return out;
}

int LastPos(char what, const std::string& s) {
  std::size_t pos = s.rfind(what);
  // Adding 1 to the 0-based index keeps a match on the first character (1) apart from no match
  // (0).
  return pos == std::string::npos ? 0 : static_cast<int>(pos) + 1;
}

std::string IntToText(long long n) { return std::to_string(n); }

bool FileExists(const std::string& pattern) { return platform::dos::FileExists(pattern); }

std::string DrivePart(const std::string& /*path*/) { return std::string(); }

std::string DirPart(const std::string& path) {
  std::size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return std::string();
  // For "/a" the general case below would give "", the same answer as for a path without a
  // separator.
  if (sep == 0) return path.substr(0, 1);  // the root
  return path.substr(0, sep);
}

std::string NamePart(const std::string& path) {
  std::string name = LastComponent(path);
  // The dot is sought in the last component alone, so one in a directory name does not count:
  // "a.b/c" gives "c".
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ExtPart(const std::string& path) {
  std::string name = LastComponent(path);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

void WarningSound() {
  platform::screen::Tone(800, 150);
  platform::screen::Tone(600, 100);
}

}  // namespace ui::toolkit
