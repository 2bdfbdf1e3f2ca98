#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "net/ListedGameAddress.h"

class QueryEngine;

// One listed game: its addresses as the list master and its queries gave
// them, its keys and its ping. Addresses and ports are kept in network order
// as they came. Keys and values are shared texts (SharedText); keys are found
// without regard to case. A copy holds its own references and is never part
// of a query.
class ServerRecord {
 public:
  // flags
  static constexpr uint8_t kHasBasicKeys = 1;
  static constexpr uint8_t kHasFullKeys = 2;
  static constexpr uint8_t kBasicQuery = 4;
  static constexpr uint8_t kFullQuery = 8;
  static constexpr uint8_t kQueryFlags = 4 | 8 | 16;
  // wireFlags: the record's flags byte as listed; bit 0x10 also marks a failed query.
  static constexpr uint8_t kWirePort = 0x10;
  static constexpr uint8_t kWirePrivate = 2;
  static constexpr uint8_t kWirePrivatePort = 0x20;
  static constexpr uint8_t kWireIcmp = 8;
  static constexpr uint8_t kWireKeys = 0x40;
  static constexpr uint8_t kWirePairs = 0x80;
  static constexpr uint8_t kWireQueryFailed = 0x10;
  static constexpr uint32_t kBuckets = 8;
  static constexpr uint32_t kMaxKeys = 256;

  uint32_t publicAddress = 0;
  uint16_t publicPort = 0;
  uint32_t privateAddress = 0;
  uint16_t privatePort = 0;
  uint32_t icmpAddress = 0;
  uint8_t flags = 0;
  uint8_t wireFlags = 0;
  uint32_t ping = 0;
  ServerRecord* next = nullptr;  // the list's removed records

  ServerRecord() = default;
  ServerRecord(const ServerRecord& other);
  ServerRecord& operator=(const ServerRecord& other);
  ~ServerRecord();

  const char* GetString(const char* key, const char* fallback) const;
  int32_t GetInt(const char* key, int32_t fallback) const;  // "ping" answers ping
  double GetFloat(const char* key, double fallback) const;
  // Replaces or adds the pair; false when a new key would pass kMaxKeys or
  // there is no memory.
  bool SetString(const char* key, const char* value);
  bool SetInt(const char* key, int32_t value);
  // As SetString, for a key and a value that are shared texts already
  // (SharedText::Add answered them; valueShared false: a plain value).
  bool SetShared(const char* sharedKey, const char* value, bool valueShared);
  using KeyVisitor = void (*)(const char* key, const char* value, void* user);
  void EnumKeys(KeyVisitor visitor, void* user) const;
  uint32_t KeyCount() const { return keyCount_; }
  void ClearKeys();

  // The fields joining reads, with this player's address as the list master saw it.
  ListedGameAddress JoinAddress(uint32_t myAddress) const;

  // The engine querying this record (none when idle); kept by QueryEngine.
  QueryEngine* queryEngine = nullptr;

 private:
  bool Set(const char* key, const char* value, bool keyShared, bool valueShared);
  void CopyKeys(const ServerRecord& other);
  std::vector<std::pair<const char*, const char*>> buckets_[kBuckets];
  uint32_t keyCount_ = 0;
};
