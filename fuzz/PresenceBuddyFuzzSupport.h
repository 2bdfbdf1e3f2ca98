#pragma once
// What the buddy-traffic fuzz targets share: a logged-in connection without
// sockets, and a check of every queued callback's argument.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "online/PresenceBuddies.h"
#include "online/PresenceConnection.h"
#include "online/PresencePeer.h"
#include "online/PresenceTransfers.h"
#include "platform/BaseFolder.h"

namespace buddyfuzz {

inline void Ignore(PresenceConnection*, const void*, void*) {}

inline PresenceConnection* NewConnection(bool transfers) {
  static const bool once = (platform::SetBaseFolder("/nonexistent-vorns-fuzz/"), true);
  (void)once;
  PresenceConnection* c = nullptr;
  if (PresenceInitialize(&c, 1) != kPresenceOk) __builtin_trap();
  c->infoCache = false;  // nothing written
  for (int32_t slot = 0; slot < kPresenceSlotCount; ++slot)
    if (slot != kPresenceTransferSlot || transfers) PresenceSetCallback(c, slot, &Ignore, nullptr);
  c->state = kPresenceLoggedIn;
  c->nick = "Hero";
  c->password = "pw";
  c->profileId = 2001;
  c->sessionKey = 5;
  return c;
}

// Every queued argument keeps its bounds; then the connection goes (its
// received files with it, so that runs leave nothing behind).
inline void CheckAndDestroy(PresenceConnection* c) {
  for (const PresenceQueuedCall& q : c->queue) {
    switch (q.kind) {
      case kPresenceArgBuddyMessage:
        if (q.text.size() > 1024 * 1024) __builtin_trap();
        break;
      case kPresenceArgBuddyRequest:
        if (q.text.size() > 1024) __builtin_trap();
        break;
      case kPresenceArgTransfer:
        if (q.transfer.event < kPresenceTransferOffered || q.transfer.event > kPresenceTransferFileFailed ||
            q.text.size() > 1024)
          __builtin_trap();
        break;
      case kPresenceArgBuddyStatus:
        if (q.status.buddyIndex < 0) __builtin_trap();
        break;
      default:
        break;
    }
  }
  if (c->peers.size() > kPresenceMaxPeers) __builtin_trap();
  for (auto& t : c->transfers)
    if (t->next > t->files.size() || t->files.size() > size_t(kPresenceMaxTransferFiles)) __builtin_trap();
  const std::string folder = c->transferFolder;
  PresenceCloseAllPeers(c);
  if (!folder.empty()) {
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error)) std::filesystem::remove(e.path(), error);
  }
  PresenceDestroy(&c);
  if (!folder.empty() && std::filesystem::exists(folder)) __builtin_trap();  // the folder goes when empty
}

}  // namespace buddyfuzz
