#pragma once
#include "net/Z_SessionOnlineClient.h"

// The game's online client. Until the online services are built it is never
// connected: address translation, which needs it, stays out of reach, and
// every negotiation asked of it fails.
class OnlineClient : public Z_SessionOnlineClient {
 public:
  static OnlineClient& Instance();

  bool IsConnected() override;
  void SetNegotiationCallback(NegotiationCallback callback, void* user) override;
  void TellCookie(uint32_t cookie, uint32_t ip, uint16_t port) override;
  Result Negotiate(uint32_t cookie, Z_DataGramSocket* socket) override;
  void Think() override;

 private:
  NegotiationCallback callback_ = nullptr;
  void* callbackUser_ = nullptr;
};
