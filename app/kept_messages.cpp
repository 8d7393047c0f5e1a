// Kept lines and the queue of device reports, shared with the receive thread.
#include "app/kept_messages.h"

#include <unistd.h>

#include <deque>
#include <mutex>

namespace app {

namespace {

std::mutex kept_mutex;
std::vector<std::string> kept;
std::size_t printed = 0;
std::deque<std::string> reports;

}  // namespace

void KeepMessage(const std::string& line) {
  std::lock_guard<std::mutex> lock(kept_mutex);
  kept.push_back(line);
}

std::vector<std::string> KeptMessages() {
  std::lock_guard<std::mutex> lock(kept_mutex);
  return kept;
}

void PrintKeptMessages() {
  // The exit chain runs on the program's own thread, never inside a signal
  // handler, so it may wait the moment a reporting thread holds the lock.
  std::lock_guard<std::mutex> lock(kept_mutex);
  for (; printed < kept.size(); ++printed) {
    const std::string line = kept[printed] + "\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
  }
}

void ReportDevice(const std::string& line) {
  std::lock_guard<std::mutex> lock(kept_mutex);
  reports.push_back(line);
}

bool TakeDeviceReport(std::string& line) {
  std::lock_guard<std::mutex> lock(kept_mutex);
  if (reports.empty()) return false;
  line = reports.front();
  reports.pop_front();
  return true;
}

void ClearKeptMessages() {
  std::lock_guard<std::mutex> lock(kept_mutex);
  kept.clear();
  reports.clear();
  printed = 0;
}

}  // namespace app
