#pragma once
#include <cstdint>

struct PresenceConnection;

// The game's presence client (logins, nick lookups, profiles): a wrapper over
// the presence connection, created on the session's first online request.
// The session processes it while it has work (see IsConnected). The online
// screens log in and look nicks up through Connection().
class PresenceClient {
 public:
  static PresenceClient& Instance();

  // Starts the presence connection with the game id as its product id; no
  // presence event reaches the game but the screens' own callbacks.
  bool Init(int32_t gameId);
  bool IsStarted() const { return started_; }
  int32_t GameId() const { return gameId_; }
  // The connection is connecting, logging in or logged in, or has a lookup
  // or callback waiting: the session then processes it each frame.
  bool IsConnected() const;
  bool IsLoggedIn() const;
  void Process();
  const char16_t* Status() const;
  // The presence connection (none before Init).
  PresenceConnection* Connection() const { return connection_; }

 private:
  bool started_ = false;
  int32_t gameId_ = -1;
  PresenceConnection* connection_ = nullptr;
};
