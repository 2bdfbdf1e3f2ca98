#pragma once
#include <cstdint>
#include <deque>
#include <vector>

class ServerRecord;

// Asks listed servers for their keys over UDP, at most maxConcurrent at a
// time, matches the answers to the servers by their source address, stores
// the keys in the records and measures the round trip. A server unanswered
// for kTimeoutMs is given up. Speaks the reporting protocol (version 1) or
// the older text protocol (any other version). Main thread only; the records
// stay the caller's, and a record destroyed or removed while queued is taken
// out first.
class QueryEngine {
 public:
  static constexpr uint32_t kTimeoutMs = 2500;
  static constexpr uint32_t kMaxBasicKeys = 20;
  static constexpr uint32_t kMaxDatagram = 2099;
  static constexpr uint32_t kMaxDatagramsPerThink = 64;
  enum Code : int32_t { kAnswered = 0, kTimedOut = 1, kIdle = 2 };
  enum Kind : int32_t { kBasic = 0, kFull = 1 };
  using Callback = void (*)(QueryEngine* engine, int32_t code, ServerRecord* server, void* user);

  QueryEngine() = default;
  ~QueryEngine() { Shutdown(); }
  QueryEngine(const QueryEngine&) = delete;
  QueryEngine& operator=(const QueryEngine&) = delete;

  // False when no UDP socket could be opened.
  bool Init(uint32_t maxConcurrent, int32_t version, Callback callback, void* user);
  void AddBasicKey(uint8_t keyId);
  void ClearBasicKeys() { basicKeyCount_ = 0; }
  uint32_t BasicKeyCount() const { return basicKeyCount_; }
  void Query(ServerRecord* server, bool atFront, int32_t kind);
  void Cancel(ServerRecord* server);
  void Think();
  void Shutdown();

  void SetMyAddress(uint32_t networkOrderAddress) { myAddress_ = networkOrderAddress; }
  uint32_t InFlight() const { return uint32_t(inFlight_.size()); }
  uint32_t Waiting() const { return uint32_t(waiting_.size()); }
  int32_t Socket() const { return socket_; }

  // Stores one answer in a server queried with the given kind (no socket
  // involved): true when the answer completes the query.
  bool ReadAnswer(ServerRecord& server, const char* data, uint32_t length) const;

  using TickSource = uint32_t (*)();
  static void SetTickSource(TickSource source);

 private:
  void Send(ServerRecord* server);
  void Complete(ServerRecord* server, uint32_t now);
  bool Destination(const ServerRecord& server, uint32_t& ip, uint16_t& port) const;
  bool ReadBinary(ServerRecord& server, const char* data, uint32_t length) const;
  bool ReadText(ServerRecord& server, const char* data, uint32_t length) const;

  int32_t version_ = 1;
  uint32_t maxConcurrent_ = 20;
  Callback callback_ = nullptr;
  void* user_ = nullptr;
  int32_t socket_ = -1;
  uint8_t basicKeys_[kMaxBasicKeys] = {};
  uint32_t basicKeyCount_ = 0;
  uint32_t myAddress_ = 0;
  std::vector<ServerRecord*> inFlight_;
  std::deque<ServerRecord*> waiting_;
};
