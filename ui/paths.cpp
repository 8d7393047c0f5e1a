// Path operations over the DOS file services of platform/dos.
#include "ui/paths.h"

#include <cstddef>

#include "platform/dos/files.h"

namespace ui {

namespace {

// PATH values this short hold no directory worth searching.
constexpr std::size_t kShortestSearchedPath = 5;

// The separator of the directories in PATH.
constexpr char kPathListSeparator = ':';

}  // namespace

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Works on a copy, so the caller's string keeps its backslashes.
std::string WithSlashes(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = kPathSeparator;
  }
  return out;
}

std::string WithBackslash(const std::string& path) {
  // An empty path stays empty: a separator added to it would turn "nothing" into the root.
  if (path.empty() || IsSeparator(path.back())) return path;
  return path + kPathSeparator;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t last = path.find_last_of("/\\");
  if (last == std::string::npos) return "";
  if (last == 0) return std::string(1, kPathSeparator);
  return WithSlashes(path.substr(0, last));
}

std::string FullPathOf(const std::string& name) {
  if (!name.empty() && IsSeparator(name.front())) return WithSlashes(name);
  // WithBackslash adds no second '/' when the current directory is the root, so "a.txt" there
  // gives "/a.txt".
  return WithBackslash(platform::dos::GetCurrentDir()) + WithSlashes(name);
}

bool FindOnPath(std::string& name) {
  if (platform::dos::FileExists(name)) return true;
  const std::string path = platform::dos::GetEnv("PATH");
  if (path.size() <= kShortestSearchedPath) return false;
  std::size_t start = 0;
  // The last directory has no ':' after it and ends at path.size(), so start then becomes size + 1
  // and the loop stops. A PATH ending in ':' gives one more round with an empty piece, which is
  // skipped.
  while (start <= path.size()) {
    std::size_t end = path.find(kPathListSeparator, start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    if (!dir.empty()) {
      const std::string candidate = WithBackslash(WithSlashes(dir)) + name;
      if (platform::dos::FileExists(candidate)) {
        name = candidate;
        return true;
      }
    }
    start = end + 1;
  }
  return false;
}

bool ChangeDirTo(std::string& path) {
  if (path.empty()) return true;
  // With the separator put on here, the pop_back below can remove only a separator: "docs" becomes
  // "docs/" for the caller and "docs" for ChangeDir.
  path = WithBackslash(path);
  std::string target = WithSlashes(path);
  // The root is used whole; any other directory without its trailing '/'.
  if (target.size() > 1) target.pop_back();
  return platform::dos::ChangeDir(target) == platform::dos::kOk;
}

}  // namespace ui
