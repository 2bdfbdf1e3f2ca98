// Negotiation packets of any shape handed to three running negotiations (one
// over a game socket, two sharing a cookie), with the clock moving between
// them: nothing crashes, and no negotiation ends more than once, even when
// an ending starts another one.
#include <cstddef>
#include <cstdint>

#include "online/NatNegotiation.h"
#include "online/OnlineSettings.h"
#include "platform/UdpSocket.h"

namespace {
uint32_t gTick = 1000;
uint32_t Tick() { return gTick; }
int32_t gEnded[4] = {};

struct Discard : NatGameSocket {
  bool SendTo(const uint8_t*, uint32_t, uint32_t, uint16_t) override { return true; }
  uint16_t LocalPort() const override { return 7175; }
} gGame;

void Progress(int32_t state, void*) {
  if (state != 1 && state != 2) __builtin_trap();
}
void Completed(int32_t result, int32_t ownSocket, NatGameSocket*, const NatPeerAddress*, void* user) {
  const intptr_t index = reinterpret_cast<intptr_t>(user);
  if (result < 0 || result > 3 || ++gEnded[index] > 1) __builtin_trap();
  if (ownSocket >= 0 && result != 0) __builtin_trap();
  if (ownSocket >= 0) platform::UdpClose(ownSocket);  // handed over: ours to close
  // The first ending starts a fourth negotiation from inside NatThink.
  if (index == 0) NatNegotiate(2, 0, &Progress, &Completed, reinterpret_cast<void*>(intptr_t{3}));
}
}  // namespace

// Records: [flags][length][bytes...]; flags bit 0: handed over from the game
// socket (else from any), bit 1: sent by the servers' address (else a
// stranger's), bits 2..7: the clock moves by that many 100 ms.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NatShutdown();
  NatSetTickSource(&Tick);
  OnlineSettings::Set(OnlineSettings::kNatServer1, {"127.0.0.1", 9});
  OnlineSettings::Set(OnlineSettings::kNatServer2, {"127.0.0.1", 9});
  for (int32_t& e : gEnded) e = 0;
  gTick = 1000;
  if (NatNegotiateWithSocket(&gGame, 1, 0, &Progress, &Completed, nullptr) != kNatStarted ||
      NatNegotiate(1, 1, &Progress, &Completed, reinterpret_cast<void*>(intptr_t{1})) != kNatStarted ||
      NatNegotiate(2, 1, &Progress, &Completed, reinterpret_cast<void*>(intptr_t{2})) != kNatStarted) {
    NatShutdown();
    return 0;
  }
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t flags = data[at];
    const size_t length = data[at + 1];
    at += 2;
    const size_t n = length < size - at ? length : size - at;
    NatProcessPacket(data + at, n, 0x0100007Fu, flags & 2 ? 9 : 7175, flags & 1 ? &gGame : nullptr);
    at += n;
    gTick += uint32_t(flags >> 2) * 100u;
    NatThink();
    if (NatNegotiationCount() > nat::kMaxNegotiations) __builtin_trap();
  }
  NatShutdown();
  return 0;
}
