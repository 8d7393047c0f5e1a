// The one orderly way out of the program.
#pragma once

namespace app {

// Exit statuses, as Linux programs give them: 0 for an end the user or the
// peer asked for, kUsageError when the command line was wrong (a usage text
// or the bad port message was shown).
constexpr int kExitOk = 0;
constexpr int kUsageError = 2;

// Shows the closing message, deletes WorkPath + "DIR.LST" when it exists,
// puts back the screen that was there before start-up and ends the program
// with `status` (the exit hooks then close the port). Never returns.
[[noreturn]] void Terminate(int status = kExitOk);

}  // namespace app
