// The terminal face (being written): for now it reports no terminal.
#include <cstdio>

#include "platform/screen/terminal_face.h"

namespace platform::screen::terminal {

bool Start() {
  std::fputs("quolan: the terminal screen is not available yet\n", stderr);
  return false;
}
void Stop() {}
void Refresh() {}
void Drain() {}
int PendingKeyDueMs() { return -1; }
bool IsColour() { return false; }
void Bell() {}

}  // namespace platform::screen::terminal
