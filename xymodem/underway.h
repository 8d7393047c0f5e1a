// A transfer under way, for the end of the program: while one runs, an end
// of the program (an ending signal, a run-time error) first tells the peer
// that this side gives up (CAN twice), so that the peer reports a failure
// at once instead of waiting out its own time-outs.
//
// The CANs are sent by an exit hook, on the program's own thread where the
// end runs (a signal's handler only records it, platform/dos/signals.h).
// Whatever the peer answers within 55 ms, unless it is a cancel of its own,
// gets them again (at most twice), since a receiver may drop CANs that came
// in one piece with the block before them; a silent peer holds the end up
// for those 55 ms.
// Start-up registers it after the serial driver's hook, so it runs before
// the driver closes the port, and the port's closing lets them go out.
#pragma once

namespace xymodem {

// The RAII holder of "a transfer is under way" (a file being sent or
// received, from the first prompt or wait to the last answer). Holders
// nest; the mark lasts while any is alive.
class TransferUnderway {
 public:
  TransferUnderway();
  ~TransferUnderway();
  TransferUnderway(const TransferUnderway&) = delete;
  TransferUnderway& operator=(const TransferUnderway&) = delete;
};

// True while a TransferUnderway lives.
bool TransferIsUnderway();

// Registers the exit hook that cancels the peer of a transfer under way.
// Once (a second call while it is the newest hook does nothing); after the
// serial driver's InitSerial.
void InstallCancelAtEnd();

}  // namespace xymodem
