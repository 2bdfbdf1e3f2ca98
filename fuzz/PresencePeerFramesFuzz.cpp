// Any bytes as what a peer connection delivers, from its authentication on:
// the first byte picks the side (bit 0: this side opened it) and the size of
// the chunks the rest arrives in. Offers are refused (no transfer callback).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/PresenceBuddyFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  PresenceConnection* c = buddyfuzz::NewConnection(false);
  auto peer = std::make_unique<PresencePeer>();
  peer->state = kPeerAuthenticating;
  peer->initiator = (data[0] & 1) != 0;
  peer->profileId = peer->initiator ? 3001 : -1;
  peer->deadline = PresencePeerNow() + PresencePeer::kIdleSeconds;
  PresencePeer& p = *peer;
  c->peers.push_back(std::move(peer));
  const size_t chunk = size_t(data[0] >> 1) * 64 + 1;
  for (size_t at = 1; at < size; at += chunk) {
    const size_t n = size - at < chunk ? size - at : chunk;
    if (!PresencePeerTakeInput(c, p, reinterpret_cast<const char*>(data + at), n)) break;
    if (p.state == kPeerAwaitingSignature) break;  // "\anack\": it would connect anew
  }
  if (p.in.size() > PresencePeer::kMaxData + PresencePeer::kMaxHeader + size) __builtin_trap();
  buddyfuzz::CheckAndDestroy(c);
  return 0;
}
