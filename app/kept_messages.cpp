// Kept lines and the queue of device reports, shared with the receive thread.
#include "app/kept_messages.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace app {

namespace {

// A kept line with how often it was kept and when last (a running count of
// every line kept), so that a line kept a thousand times costs its text
// once: a peer that closes and reopens its line for hours keeps the memory
// flat.
struct Counted {
  std::string text;
  int times = 0;
  std::size_t last = 0;
};

std::mutex kept_mutex;
std::vector<Counted> kept;    // each text once, in the order it first came
std::size_t printed = 0;      // how many of `kept` were printed
std::size_t kept_count = 0;   // lines kept in all
std::deque<std::string> reports;

// The virtual PC's reports of a line that went away and came back (see
// platform/pc): "COM1: the peer closed /dev/pts/8; the line is silent until
// a program opens it again" and "COM1: a program opened /dev/pts/8; the line
// is back" for a pseudo-terminal it made, "COM1: /dev/ttyUSB0 went away
// (hung up); the line is silent..." and "COM1: /dev/ttyUSB0 is back" for a
// device. A report is split into its port ("COM1"), the device and whether
// the line went or came back.
enum class LineEvent { kNone, kPeerClosed, kPeerOpened, kDeviceGone, kDeviceBack };

struct Report {
  LineEvent event = LineEvent::kNone;
  std::string port, device;
};

// The shape of each report: the words before and after its device; a
// report of `exact` shape ends with `after`, the others go on after it.
struct Shape {
  LineEvent event;
  const char* before;
  const char* after;
  bool exact;
};
constexpr Shape kShapes[] = {
    {LineEvent::kPeerClosed, "the peer closed ", "; the line is silent", false},
    {LineEvent::kPeerOpened, "a program opened ", "; the line is back", true},
    {LineEvent::kDeviceGone, "", " went away (", false},
    {LineEvent::kDeviceBack, "", " is back", true},
};

Report ReadReport(const std::string& line) {
  Report r;
  const std::size_t colon = line.find(": ");
  if (colon == std::string::npos || line.compare(0, 3, "COM") != 0) return r;
  const std::string rest = line.substr(colon + 2);
  for (const Shape& shape : kShapes) {
    const std::string before = shape.before;
    const std::string after = shape.after;
    if (rest.compare(0, before.size(), before) != 0) continue;
    const std::size_t end = shape.exact ? rest.size() - std::min(rest.size(), after.size()) : rest.find(after);
    if (end == std::string::npos || end <= before.size() || rest.compare(end, after.size(), after) != 0) continue;
    const std::string device = rest.substr(before.size(), end - before.size());
    if (device.find(' ') != std::string::npos) continue;  // a path, not a phrase
    return Report{shape.event, line.substr(0, colon), device};
  }
  return r;
}

// One line of the summary: a line as kept, or the comings and goings of
// one port's device.
struct Entry {
  std::string text;  // the first line as kept
  int count = 0;     // how often that line was kept
  Report report;     // for a line that went away or came back
  int gone = 0, back = 0;
  std::string last_gone;  // the latest report of the line going away
  std::size_t last_gone_at = 0;
};

std::string Times(int n) { return n == 1 ? "once" : std::to_string(n) + " times"; }

std::string EntryText(const Entry& e) {
  if (e.report.event == LineEvent::kNone) {
    return e.count > 1 ? e.text + " (" + std::to_string(e.count) + " times)" : e.text;
  }
  if (e.back == 0) return e.gone > 1 ? e.text + " (" + Times(e.gone) + ")" : e.text;
  const bool pty = e.report.event == LineEvent::kPeerClosed || e.report.event == LineEvent::kPeerOpened;
  std::string text = e.report.port + ": " +
                     (pty ? "the peer closed and reopened " + e.report.device
                          : e.report.device + " went away and came back") +
                     " " + Times(e.back);
  // Gone again at the end: say so, as the line was left.
  if (e.gone > e.back) text += "; then: " + e.last_gone.substr(e.report.port.size() + 2);
  return text;
}

// The summary of counted lines (see SummariseKept).
std::vector<std::string> SummariseCounted(const std::vector<Counted>& lines) {
  std::vector<Entry> entries;
  std::map<std::string, std::size_t> by_text;                            // plain lines
  std::map<std::pair<std::string, std::string>, std::size_t> by_device;  // (port, device)
  for (const Counted& line : lines) {
    const Report r = ReadReport(line.text);
    if (r.event == LineEvent::kNone) {
      auto [it, fresh] = by_text.emplace(line.text, entries.size());
      if (fresh) entries.push_back(Entry{line.text, 0, r, 0, 0, "", 0});
      entries[it->second].count += line.times;
      continue;
    }
    auto [it, fresh] = by_device.emplace(std::make_pair(r.port, r.device), entries.size());
    if (fresh) entries.push_back(Entry{line.text, 0, r, 0, 0, "", 0});
    Entry& e = entries[it->second];
    e.count += line.times;
    if (r.event == LineEvent::kPeerClosed || r.event == LineEvent::kDeviceGone) {
      e.gone += line.times;
      if (e.last_gone.empty() || line.last > e.last_gone_at) {
        e.last_gone = line.text;
        e.last_gone_at = line.last;
      }
    } else {
      e.back += line.times;
    }
  }
  std::vector<std::string> out;
  for (const Entry& e : entries) out.push_back(EntryText(e));
  return out;
}

// Counts `line` into `into`, which holds each text once.
void Count(std::vector<Counted>& into, std::size_t from, const std::string& line, std::size_t at) {
  const auto same = [&line](const Counted& c) { return c.text == line; };
  const auto it = std::find_if(into.begin() + static_cast<std::ptrdiff_t>(from), into.end(), same);
  if (it == into.end()) {
    into.push_back(Counted{line, 1, at});
  } else {
    ++it->times;
    it->last = at;
  }
}

}  // namespace

std::vector<std::string> SummariseKept(const std::vector<std::string>& lines) {
  std::vector<Counted> counted;
  for (std::size_t i = 0; i < lines.size(); ++i) Count(counted, 0, lines[i], i);
  return SummariseCounted(counted);
}

void KeepMessage(const std::string& line) {
  std::lock_guard<std::mutex> lock(kept_mutex);
  Count(kept, printed, line, kept_count++);
}

std::vector<std::string> KeptMessages() {
  std::lock_guard<std::mutex> lock(kept_mutex);
  std::vector<std::string> lines;
  for (const Counted& c : kept) lines.push_back(c.text);
  return lines;
}

void PrintKeptMessages() {
  // The exit chain runs on the program's own thread, never inside a signal
  // handler, so it may wait the moment a reporting thread holds the lock.
  std::lock_guard<std::mutex> lock(kept_mutex);
  const std::vector<Counted> fresh(kept.begin() + static_cast<std::ptrdiff_t>(printed), kept.end());
  printed = kept.size();
  for (const std::string& summary : SummariseCounted(fresh)) {
    const std::string line = summary + "\n";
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
  kept_count = 0;
}

}  // namespace app
