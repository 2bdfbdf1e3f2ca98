// Any bytes as peer messages on an authenticated peer with a transfer
// callback: offers, file beginnings, data, ends, skips, rates, cancels. Files
// are written to the private temporary folder and removed after each run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/PresenceBuddyFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PresenceConnection* c = buddyfuzz::NewConnection(true);
  auto peer = std::make_unique<PresencePeer>();
  peer->state = kPeerConnected;
  peer->profileId = 3001;
  peer->deadline = PresencePeerNow() + PresencePeer::kIdleSeconds;
  PresencePeer& p = *peer;
  c->peers.push_back(std::move(peer));
  PresencePeerTakeInput(c, p, reinterpret_cast<const char*>(data), size);
  // Transfers that are over leave the list; the open ones stay with their peer.
  PresenceProcessTransfers(c);
  for (auto& t : c->transfers)
    if (t->state != kTransferReceiving || t->peer != &p) __builtin_trap();
  buddyfuzz::CheckAndDestroy(c);
  return 0;
}
