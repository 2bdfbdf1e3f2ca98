#include "online/PresenceClient.h"

PresenceClient& PresenceClient::Instance() {
  static PresenceClient client;
  return client;
}

bool PresenceClient::Init(int32_t gameId) {
  gameId_ = gameId;
  started_ = true;
  return true;
}
