// Any bytes as "\bm\" messages from the connection manager, one per
// "\final\": texts, requests, statuses, invitations, pings (answered) and the
// rest. Nothing connects: a peer a status makes waits for a signature.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/PresenceBuddyFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PresenceConnection* c = buddyfuzz::NewConnection(false);
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size() && !c->disconnectRequested) {
    size_t end = text.find("\\final\\", start);
    if (end == std::string::npos) end = text.size();
    const std::string m = text.substr(start, end - start);
    if (m.rfind("\\bm\\", 0) == 0) PresenceHandleBuddyMessage(c, m);
    start = end + 7;
  }
  for (auto& p : c->peers)
    if (p->socket >= 0 || p->state > kPeerSignatureKnown) __builtin_trap();
  buddyfuzz::CheckAndDestroy(c);
  return 0;
}
