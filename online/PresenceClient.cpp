#include "online/PresenceClient.h"

#include "online/PresenceConnection.h"

namespace {

void IgnoreError(PresenceConnection*, const void*, void*) {}

}  // namespace

PresenceClient& PresenceClient::Instance() {
  static PresenceClient client;
  return client;
}

bool PresenceClient::Init(int32_t gameId) {
  if (started_) return true;
  if (PresenceInitialize(&connection_, gameId) != kPresenceOk) return false;
  PresenceSetCallback(connection_, kPresenceErrorSlot, &IgnoreError, nullptr);
  gameId_ = gameId;
  started_ = true;
  return true;
}

bool PresenceClient::IsConnected() const {
  const PresenceConnection* c = connection_;
  if (!c) return false;
  return (c->state >= kPresenceConnecting && c->state <= kPresenceLoggedIn) || c->searchCount > 0 ||
         !c->queue.empty() || !c->operations.empty();
}

bool PresenceClient::IsLoggedIn() const { return connection_ && connection_->state == kPresenceLoggedIn; }

void PresenceClient::Process() { PresenceProcess(connection_); }

const char16_t* PresenceClient::Status() const {
  if (!connection_) return u"not connected";
  switch (connection_->state) {
    case kPresenceConnecting:
    case kPresenceConnected:
      return u"logging in";
    case kPresenceLoggedIn:
      return u"logged in";
    default:
      return u"not connected";
  }
}
