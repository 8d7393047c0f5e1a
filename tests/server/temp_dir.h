// A temporary directory for the server's tests: made fresh, entered as the
// current directory, and removed (with the old current directory put back)
// at the end. Files are made with chosen sizes, times and permissions.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace server_test {

// Seconds since the epoch of a UTC date and time (the tests run with TZ=UTC).
inline time_t UtcTime(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return timegm(&tm);
}

inline void SetTime(const std::string& path, time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempDir {
 public:
  TempDir() {
    old_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "quolan-server-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // A file of `size` bytes (of 'x') at `name`, relative to the current
  // directory, stamped `when` and with permission bits `mode`.
  static void File(const std::string& name, std::size_t size, time_t when, mode_t mode = 0644) {
    {
      std::ofstream out(name, std::ios::binary | std::ios::trunc);
      out << std::string(size, 'x');
    }
    chmod(name.c_str(), mode);
    SetTime(name, when);
  }
  static void Dir(const std::string& name, time_t when) {
    std::filesystem::create_directory(name);
    SetTime(name, when);
  }

 private:
  std::filesystem::path old_;
  std::string path_;
};

}  // namespace server_test
