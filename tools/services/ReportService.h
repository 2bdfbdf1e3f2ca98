#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace services {

// The stand-in reporting master server, UDP on 127.0.0.1 only. It keeps each
// reporting game's latest heartbeat with its keys (for the list master),
// challenges a game that reports for the first time and checks the answer
// with the same secret key, and sends queries, echoes, errors and client
// messages to a game on a test's request. One thread serves the socket.
class ReportService {
 public:
  struct Game {
    uint32_t ip = 0;  // host order
    uint16_t port = 0;
    uint8_t instanceKey[4] = {};
    std::map<std::string, std::string> keys;  // the heartbeat's pairs and server keys
    std::vector<uint8_t> groups;              // the player and team blocks as sent
    int32_t lastState = 0;                    // the heartbeat's "statechanged" (0 without)
    uint32_t heartbeats = 0;
    uint32_t keepAlives = 0;
    bool challenged = false;
    bool validated = false;  // answered the challenge rightly
    bool exited = false;     // sent state 2
  };
  // One datagram the master received.
  struct Datagram {
    uint16_t port = 0;
    std::vector<uint8_t> bytes;
  };

  ReportService();
  ~ReportService();
  ReportService(const ReportService&) = delete;
  ReportService& operator=(const ReportService&) = delete;

  // Listens on 127.0.0.1:port (0: the system chooses); false when it cannot.
  bool Start(uint16_t port);
  void Stop();
  uint16_t Port() const;

  // Without a key no game is challenged. The challenge text (default: a
  // fresh one per game).
  void SetSecretKey(const std::string& key);
  void SetChallenge(const std::string& text);
  // Records what arrives but sends nothing by itself.
  void SetSilent(bool silent);

  std::vector<Game> Games() const;
  bool FindGame(uint16_t port, Game& out) const;
  std::vector<Datagram> Received() const;
  // Waits at most timeoutMs for a received datagram from port whose first
  // byte is type (past the first skip of them); false at the deadline.
  bool WaitFor(uint16_t port, uint8_t type, uint32_t skip, uint32_t timeoutMs, Datagram& out) const;

  // Sends raw bytes to the game at 127.0.0.1:port.
  void SendTo(uint16_t port, const std::vector<uint8_t>& bytes);
  // FE FD, the type and the game's instance key (as its heartbeat gave it) before the body.
  void SendPacket(uint16_t port, uint8_t type, const std::vector<uint8_t>& body);
  // A client message (type 6) with its key; natCookie set: the message is the
  // negotiation magic and the cookie.
  void SendClientMessage(uint16_t port, uint32_t messageKey, const std::vector<uint8_t>& message);
  static std::vector<uint8_t> NatMessage(uint32_t cookie);

  // Called from the service's thread with a short line per event (never a key).
  void SetObserver(std::function<void(const std::string&)> observer);

 private:
  struct State;
  State* state_;
};

}  // namespace services
