// The one orderly way out of the program.
#pragma once

namespace app {

// Shows the closing message, deletes WorkPath + "DIR.LST" when it exists,
// puts back the screen that was there before start-up and ends the program
// with exit code 0 (the exit hooks then close the port). Never returns.
[[noreturn]] void Terminate();

}  // namespace app
