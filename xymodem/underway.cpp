// The mark of a transfer under way, and the exit hook that cancels the peer.
#include "xymodem/underway.h"

#include "platform/dos/exit.h"
#include "serial/serial_port.h"
#include "xymodem/packet.h"
#include "xymodem/wire.h"

namespace xymodem {

namespace {

int g_underway = 0;  // live holders
platform::dos::ExitProc g_previous = nullptr;

// How long the peer is given to answer what came before the CANs (a
// receiver on a fast line answers a block within milliseconds), and how
// often it is cancelled again when it does: the end stays within a second.
constexpr int16_t kAnswerTicks = 1;  // 55 ms
constexpr int kCancelRepeats = 2;

// What the peer sent within kAnswerTicks, read whole: nothing, its own
// cancel (two CANs in a row), or something else.
enum class Answer { kNone, kCancelled, kOther };

Answer PeerAnswer() {
  int16_t b = ReadWireByte(kAnswerTicks);
  if (b < 0) return Answer::kNone;
  Answer answer = Answer::kOther;
  for (int16_t last = -1; b >= 0; last = b, b = serial::ByteAvailable() ? serial::ReadByte() : int16_t{-1}) {
    if (b == kCan && last == kCan) answer = Answer::kCancelled;
  }
  return answer;
}

void CancelPeerAtEnd() {
  if (g_underway > 0) {
    CancelPeer();
    // A receiver that got the CANs in one piece with the block before them
    // drops them with the rest of its input as it makes ready for the next
    // block (lrzsz's rx does), and then answers the block: an answer that
    // is not a cancel of its own gets the CANs again.
    for (int i = 0; i < kCancelRepeats && PeerAnswer() == Answer::kOther; ++i) CancelPeer();
  }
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
