#include "online/OnlineClient.h"

#include "online/NatNegotiation.h"

OnlineClient& OnlineClient::Instance() {
  static OnlineClient client;
  return client;
}

bool OnlineClient::Init(int32_t gameId, int32_t distributionId, uint32_t protocol) {
  gameId_ = gameId;
  distributionId_ = distributionId;
  protocol_ = protocol;
  started_ = true;
  return true;
}

bool OnlineClient::IsConnected() { return false; }

void OnlineClient::SetNegotiationCallback(NegotiationCallback callback, void* user) {
  callback_ = callback;
  callbackUser_ = user;
}

void OnlineClient::TellCookie(uint32_t, uint32_t, uint16_t) {}

OnlineClient::Result OnlineClient::Negotiate(uint32_t, Z_DataGramSocket*) { return kFailure; }

// The session pumps the client while address translation is on: running
// negotiations move on here.
void OnlineClient::Think() { NatThink(); }
