#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace services {

// The stand-in presence service, on 127.0.0.1 only: a connection manager
// (login by challenge, response and proof; profile requests; logout) and a
// search manager (the nicks of an account), answered from accounts the
// caller adds. Buddy messages pass between logged-in accounts; a profile
// reply carries the signature the buddy's client checks. One thread serves both. Tests script it: a fixed server
// challenge, a first message or login reply of their own, error 262 to a
// login that carries cached ids, a proof one digit off, closing at the login,
// replies written one byte at a time, search replies of their own and
// searches closed before their reply.
class PresenceService {
 public:
  // Bounds on what one client can make the server hold.
  static constexpr size_t kMaxMessage = 65536;
  static constexpr size_t kMaxConnections = 64;

  PresenceService();
  ~PresenceService();
  PresenceService(const PresenceService&) = delete;
  PresenceService& operator=(const PresenceService&) = delete;

  // Listens on 127.0.0.1 (0: the system chooses each port); false when it cannot.
  bool Start(uint16_t connectionPort, uint16_t searchPort);
  void Stop();
  bool IsRunning() const;
  uint16_t ConnectionPort() const;
  uint16_t SearchPort() const;

  // An account's nick (one profile); an e-mail may have several.
  void AddAccount(const std::string& email, const std::string& password, const std::string& nick, int32_t userId,
                  int32_t profileId);
  // The pairs a profile request of this profile is answered with (between
  // "\pi\\profileid\N" and "\sig\...").
  void SetProfileInfo(int32_t profileId, const std::string& pairs);

  // Scripts (each stays until changed; empty text: the normal answer).
  void SetServerChallenge(const std::string& challenge);
  void SetFirstMessage(const std::string& raw);
  void SetLoginReply(const std::string& raw);
  void SetRetryOnCachedIds(bool on);
  void SetProofOff(bool on);
  void SetCloseOnLogin(bool on);
  void SetByteByByte(bool on);
  void SetSearchReply(const std::string& raw);  // sent whole, then the search closes
  void SetSearchCloseEarly(bool on);
  // Raw text to every connection-manager client.
  void SendToAll(const std::string& raw);
  // Sends toProfileId's client the status of fromProfileId: online at
  // 127.0.0.1 and the given port (0: the port its login announced). False
  // when nobody to tell is logged in.
  bool AnnounceStatus(int32_t fromProfileId, int32_t toProfileId, uint16_t port = 0);
  // The next count profile requests of this profile get a signature that
  // no client accepts.
  void SetStaleSignatures(int32_t profileId, int32_t count);
  // Closes every connection at once.
  void DropAll();

  // Every message received by either manager, "\final\" left off; a search's
  // password shows as "*".
  std::vector<std::string> Messages() const;
  // Waits at most timeoutMs for a received message that begins with text.
  bool WaitForMessage(const std::string& text, uint32_t timeoutMs) const;
  uint32_t Connections() const;        // accepted by the connection manager
  uint32_t SearchConnections() const;  // accepted by the search manager
  // Called from the service's thread with a line per message: its first key
  // and the account's e-mail or nick, never a password, response or proof.
  void SetObserver(std::function<void(const std::string&)> observer);

 private:
  struct State;
  State* state_;
};

// The program's presence service: accounts given as "email:nick:userid:profileid"
// share the password in the environment variable VORNS_PRESENCE_PASSWORD (a
// password on the command line would show in the process list). Prints its
// two addresses and every message's observer line; false (with a message)
// when an account is malformed or a port cannot be had.
bool StartPresenceService(PresenceService& service, uint16_t connectionPort, uint16_t searchPort,
                          const std::vector<std::string>& accounts);

}  // namespace services
