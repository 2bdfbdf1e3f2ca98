#pragma once
#include "net/Z_SessionOnlineClient.h"

// The game's online client. Until the online services are built it is never
// connected: address translation, which needs it, stays out of reach, and
// every negotiation asked of it fails.
class OnlineClient : public Z_SessionOnlineClient {
 public:
  static OnlineClient& Instance();

  // Started on first use with the settings file's game and distribution ids
  // and the online protocol number; the values are kept for the service.
  bool Init(int32_t gameId, int32_t distributionId, uint32_t protocol);
  bool IsStarted() const { return started_; }
  int32_t GameId() const { return gameId_; }
  int32_t DistributionId() const { return distributionId_; }
  uint32_t Protocol() const { return protocol_; }
  // What the online screens show of the connection.
  const char16_t* Status() const { return u"not connected"; }

  bool IsConnected() override;
  void SetNegotiationCallback(NegotiationCallback callback, void* user) override;
  void TellCookie(uint32_t cookie, uint32_t ip, uint16_t port) override;
  Result Negotiate(uint32_t cookie, Z_DataGramSocket* socket) override;
  void Think() override;

 private:
  bool started_ = false;
  int32_t gameId_ = -1;
  int32_t distributionId_ = -1;
  uint32_t protocol_ = 0;
  NegotiationCallback callback_ = nullptr;
  void* callbackUser_ = nullptr;
};
