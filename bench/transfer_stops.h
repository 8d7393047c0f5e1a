// What the benchmarks of a transfer's waits share (bench_wait_ends,
// bench_line_pulls): files of seeded random bytes, a look for a message
// window on the terminal of the real program, and the figures they print.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/quolan_session.h"

namespace bench::waits {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string Random(std::size_t n, unsigned s) {
  std::mt19937 gen(s);
  std::string data(n, '\0');
  for (char& c : data) c = static_cast<char>(gen());
  return data;
}

// True when a row above the status line holds `text`: a message window.
inline bool InWindow(const QuolanSession& s, const std::string& text) {
  for (int r = 1; r < TerminalScreen::kRows; ++r) {
    if (s.screen().Row(r).find(text) != std::string::npos) return true;
  }
  return false;
}

// "median / worst" of `ms`, and how many were missed.
inline std::string Figures(std::vector<double> ms, int missed) {
  if (ms.empty()) return "no stop seen (" + std::to_string(missed) + " missed)";
  std::sort(ms.begin(), ms.end());
  char text[96];
  std::snprintf(text, sizeof text, "%6.1f / %6.1f", ms[ms.size() / 2], ms.back());
  std::string s = text;
  if (missed > 0) s += " (" + std::to_string(missed) + " missed)";
  return s;
}

}  // namespace bench::waits
