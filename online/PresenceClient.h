#pragma once
#include <cstdint>

// The game's presence client (logins, buddies, profiles). Until the presence
// service is built it starts but never connects, so the session never asks it
// to process and the online screens show it as not connected.
class PresenceClient {
 public:
  static PresenceClient& Instance();

  bool Init(int32_t gameId);
  bool IsStarted() const { return started_; }
  int32_t GameId() const { return gameId_; }
  bool IsConnected() const { return false; }
  void Process() {}
  const char16_t* Status() const { return u"not connected"; }

 private:
  bool started_ = false;
  int32_t gameId_ = -1;
};
