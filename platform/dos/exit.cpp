// Program end: the exit chain, Halt and run-time error reports. The signal
// handlers, and the end a signal leads to, are in signals.cpp.
//
// Choices made here:
// - The chain runs as the DOS runtime runs it: Halt takes the hook in force
//   and clears it before calling it, and repeats while a hook put another in
//   force. A hook may therefore either call the hook it saved or put it back
//   with SetExitProc; either way every hook runs once. A Halt called from
//   inside a hook carries on with what is left of the chain.
// - IoError's line reads "Runtime error N: Cannot <operation> <path>
//   (<reason>)"; an operation that already begins with "Cannot" is kept as
//   it stands.
#include "platform/dos/exit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform::dos {

namespace {

std::atomic<ExitProc> g_exit_proc{nullptr};
std::atomic<HaltHandler> g_halt_handler{nullptr};

const char* ErrorText(int code) {
  switch (code) {
    case 1: return "invalid function number";
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 6: return "invalid file handle";
    case 8: return "not enough memory";
    case 12: return "invalid file access code";
    case 15: return "invalid drive number";
    case 16: return "cannot remove current directory";
    case 17: return "cannot rename across drives";
    case 18: return "no more files";
    case 100: return "disk read error";
    case 101: return "disk write error";
    case 102: return "file not assigned";
    case 103: return "file not open";
    case 104: return "file not open for input";
    case 105: return "file not open for output";
    case 106: return "invalid numeric format";
    case 150: return "disk is write-protected";
    case 151: return "unknown unit";
    case 152: return "drive not ready";
    case 153: return "unknown command";
    case 154: return "CRC error in data";
    case 156: return "disk seek error";
    case 157: return "unknown media type";
    case 158: return "sector not found";
    case 160: return "device write fault";
    case 161: return "device read fault";
    case 162: return "hardware failure";
    default: return nullptr;
  }
}

}  // namespace

ExitProc GetExitProc() { return g_exit_proc.load(); }

void SetExitProc(ExitProc proc) { g_exit_proc.store(proc); }

void RunExitChain() {
  for (;;) {
    ExitProc proc = g_exit_proc.exchange(nullptr);
    if (proc == nullptr) return;
    proc();
  }
}

void Halt(int code) {
  RunExitChain();
  HaltHandler handler = g_halt_handler.load();
  if (handler != nullptr) handler(code);
  std::exit(code);
}

void RunError(int code, const std::string& what) {
  std::fflush(stdout);
  if (what.empty()) {
    std::fprintf(stderr, "Runtime error %d\n", code);
  } else {
    std::fprintf(stderr, "Runtime error %d: %s\n", code, what.c_str());
  }
  std::fflush(stderr);
  Halt(code);
}

void IoError(int code, const std::string& operation, const std::string& path) {
  std::string what = operation;
  if (what.rfind("Cannot", 0) != 0) what = "Cannot " + what;
  if (!path.empty()) what += " " + path;
  if (const char* text = ErrorText(code)) {
    what += " (";
    what += text;
    what += ")";
  }
  RunError(code, what);
}

void SetHaltHandler(HaltHandler handler) { g_halt_handler.store(handler); }

HaltHandler GetHaltHandler() { return g_halt_handler.load(); }

void ThrowHaltCalled(int code) { throw HaltCalled{code}; }

}  // namespace platform::dos
