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
  PresenceClient() = default;
  ~PresenceClient();
  PresenceClient(const PresenceClient&) = delete;
  PresenceClient& operator=(const PresenceClient&) = delete;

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
  // Logs in (not blocking; the password is handed on, never kept here): the
  // status callback gets 6 on success, -9 with the result record on failure,
  // -6 when the request could not start.
  bool Connect(const char* email, const char* nick, const char* password);
  // The nicks of an account (e-mail cut to 50, password to 30 characters);
  // the answer reaches callback as a PresenceNicksArg.
  bool CheckUser(const char* email, const char* password, void (*callback)(PresenceConnection*, const void*, void*),
                 void* user);
  void Disconnect();
  enum Status : int32_t { kLoggedIn = 6, kRequestFailed = -6, kLoginFailed = -9 };
  using StatusCallback = void (*)(int32_t code, const void* data, void* user);
  void SetStatusCallback(StatusCallback callback, void* user) {
    statusCallback_ = callback;
    statusUser_ = user;
  }

  // Hands a code to the status callback (the connect routine's way out).
  void ReportStatus(int32_t code, const void* data);
  // The presence connection (none before Init).
  PresenceConnection* Connection() const { return connection_; }

 private:
  bool started_ = false;
  int32_t gameId_ = -1;
  PresenceConnection* connection_ = nullptr;
  StatusCallback statusCallback_ = nullptr;
  void* statusUser_ = nullptr;
};
