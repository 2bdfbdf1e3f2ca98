#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace services {

class ReportService;

// The stand-in list master server, TCP on 127.0.0.1 only. It answers a list
// request with the games its reporting master holds (the record flags chosen
// per test), enciphered with the game's secret key; reports a set error;
// pushes messages 1..4 on request; answers a server-info request with the
// game's full keys and passes a client's message for a game on to it as a
// client message. One thread serves every connection.
class ListService {
 public:
  explicit ListService(ReportService& report);
  ~ListService();
  ListService(const ListService&) = delete;
  ListService& operator=(const ListService&) = delete;

  bool Start(uint16_t port);
  void Stop();
  uint16_t Port() const;

  void SetSecretKey(const std::string& key);
  // The flags byte of every listed record (default: its port and the keys).
  void SetRecordFlags(uint8_t flags);
  // A key's type in the key list: 0 text (default), 1 byte, 2 u16.
  void SetKeyType(const std::string& key, uint8_t type);
  // Non-empty: every answer is this error.
  void SetError(const std::string& text);
  // The player's address as the master reports it (host order; default 127.0.0.1).
  void SetMyAddress(uint32_t ip);

  // Sent to every connection that has its answer: a new key list (message 1),
  // a game's record (2), an echo (3), a game gone (4).
  void PushKeyList(const std::vector<std::pair<uint8_t, std::string>>& keys);
  void PushServer(uint16_t gamePort);
  void PushEcho(const std::vector<uint8_t>& body);
  void PushRemoved(uint16_t gamePort);

  // The list requests received, each whole; echoes sent back.
  std::vector<std::vector<uint8_t>> Requests() const;
  std::vector<std::vector<uint8_t>> Echoes() const;
  bool WaitForRequests(size_t count, uint32_t timeoutMs) const;
  bool WaitForEchoes(size_t count, uint32_t timeoutMs) const;

  // The plain start of an answer and the enciphered rest, as this master
  // sends them to a client whose request carried clientChallenge.
  static std::vector<uint8_t> Answer(const std::string& secretKey, const uint8_t clientChallenge[8],
                                     const std::vector<uint8_t>& plain);

  // Called from the service's thread with a short line per event (never a key).
  void SetObserver(std::function<void(const std::string&)> observer);

 private:
  struct State;
  State* state_;
};

// A game that answers the text query protocol with scripted datagrams, UDP
// on 127.0.0.1 only (for the query engine's tests).
class TextQueryGame {
 public:
  TextQueryGame() = default;
  ~TextQueryGame();
  bool Start();
  void Stop();
  uint16_t Port() const { return port_; }
  // Each query is answered with these datagrams in order.
  void SetAnswers(const std::vector<std::string>& datagrams);
  uint32_t Queries() const;

 private:
  struct State;
  State* state_ = nullptr;
  uint16_t port_ = 0;
};

}  // namespace services
