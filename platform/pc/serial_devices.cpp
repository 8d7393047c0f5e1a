// The serial devices present, found by name under the device directory.
#include "platform/pc/serial_devices.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace platform::pc {

namespace {

namespace fs = std::filesystem;

std::string& Dir() {
  static std::string dir = "/dev";
  return dir;
}

// The names in `dir` (not recursing) that begin with `prefix`, sorted.
std::vector<std::string> NamesStartingWith(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  return names;
}

// ttyUSB2 before ttyUSB10: a shorter number first, then by its digits.
bool InNumberOrder(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

const std::string& DeviceDirectory() { return Dir(); }

void SetDeviceDirectory(const std::string& dir) { Dir() = dir; }

std::vector<SerialDevice> FindSerialDevices() {
  const fs::path root = Dir();
  std::vector<SerialDevice> found;
  std::set<std::string> named;  // targets of the by-id links

  const fs::path by_id = root / "serial" / "by-id";
  std::vector<std::string> links = NamesStartingWith(by_id, "");
  std::sort(links.begin(), links.end());
  for (const std::string& name : links) {
    const fs::path link = by_id / name;
    std::error_code ec;
    const fs::path to = fs::read_symlink(link, ec);
    SerialDevice d{link.string(), ""};
    if (!ec) d.target = (to.is_absolute() ? to : (by_id / to)).lexically_normal().string();
    if (!d.target.empty()) named.insert(d.target);
    found.push_back(d);
  }

  for (const char* prefix : {"ttyUSB", "ttyACM"}) {
    std::vector<std::string> names = NamesStartingWith(root, prefix);
    std::sort(names.begin(), names.end(), InNumberOrder);
    for (const std::string& name : names) {
      const std::string path = (root / name).string();
      if (named.count(path) == 0) found.push_back({path, ""});
    }
  }
  return found;
}

}  // namespace platform::pc
