// The mark of a transfer under way, and the exit hook that cancels the peer.
#include "xymodem/underway.h"

#include "platform/dos/exit.h"
#include "xymodem/packet.h"

namespace xymodem {

namespace {

int g_underway = 0;  // live holders
platform::dos::ExitProc g_previous = nullptr;

void CancelPeerAtEnd() {
  if (g_underway > 0) CancelPeer();
  if (g_previous != nullptr) g_previous();
}

}  // namespace

TransferUnderway::TransferUnderway() { ++g_underway; }

TransferUnderway::~TransferUnderway() { --g_underway; }

bool TransferIsUnderway() { return g_underway > 0; }

void InstallCancelAtEnd() {
  if (platform::dos::GetExitProc() == CancelPeerAtEnd) return;
  g_previous = platform::dos::GetExitProc();
  platform::dos::SetExitProc(CancelPeerAtEnd);
}

}  // namespace xymodem
