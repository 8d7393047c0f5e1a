// Program end, as the runtime of a DOS program gives it: a chain of exit
// hooks that runs at every end (normal end, run-time error, an ending
// signal or a hang-up of the terminal, see signals.h), and the report that
// ends the program on an unhandled I/O error with its error number as exit
// code.
//
// A component that registers a hook keeps the hook that was in force before
// (GetExitProc) and calls it at the end of its own, so the hooks run newest
// first. Halt runs the chain exactly once.
#pragma once

#include <string>

namespace platform::dos {

using ExitProc = void (*)();

ExitProc GetExitProc();
void SetExitProc(ExitProc proc);

// Runs the hooks in force, newest first, each once: what Halt does before
// the program ends (and what an end by a signal does, signals.h).
void RunExitChain();

// Ends the program with `code`: runs the exit chain, then the halt handler.
// Each hook is taken out of force before it is called, so a hook may either
// call the hook it saved or put it back with SetExitProc; every hook runs
// once, and a later Halt runs only hooks registered since.
[[noreturn]] void Halt(int code);

// Ends the program after a run-time error: writes one line naming the error
// number (and `what`, when given) to standard error, then Halt(code).
[[noreturn]] void RunError(int code, const std::string& what = "");

// Ends the program when a file operation failed that the program does not
// test itself: RunError with the DOS error code and the operation and path.
// `operation` is a verb ("erase", "open"); the line then reads
// "Runtime error 5: Cannot erase /x/DIR.LST (access denied)".
[[noreturn]] void IoError(int code, const std::string& operation, const std::string& path);

// What Halt does after the exit chain ran: by default std::exit(code). Tests
// put a handler in place that throws HaltCalled, so that a call of Terminate
// can be tested in-process.
struct HaltCalled {
  int code;
};
using HaltHandler = void (*)(int code);
void SetHaltHandler(HaltHandler handler);  // nullptr: back to std::exit
HaltHandler GetHaltHandler();
[[noreturn]] void ThrowHaltCalled(int code);  // a ready-made handler for tests

}  // namespace platform::dos
