// The About screen: the program's name, version and purpose in a window over
// the work area, until a time-out or the first key or mouse button.
#pragma once

namespace app {

constexpr const char* kProgramVersion = "1.7";

// Shows the About screen for at most `seconds` (15 at start-up, 40 from the
// menu and Alt-A); a key or mouse button leaves it earlier and is consumed.
// What the window covered is put back.
void ShowAbout(double seconds);

}  // namespace app
