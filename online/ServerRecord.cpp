/*
 * Holds one listed server as addresses, flags, a ping and a hash table of text keys and values.
 * The table stores pointers counted by SharedText, so each stored pair owns one reference to its
 * key and one to its value. The setters all end in Set, which takes those references, and
 * ClearKeys gives them back on copy assignment and destruction. Numbers are kept as text and
 * parsed at each read.
 */
#include "online/ServerRecord.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "online/QueryEngine.h"
#include "online/SharedText.h"

namespace {
uint32_t KeyBucket(const char* key) { return SharedText::Hash(key) % ServerRecord::kBuckets; }
}  // namespace

ServerRecord::ServerRecord(const ServerRecord& other) { *this = other; }

ServerRecord& ServerRecord::operator=(const ServerRecord& other) {
  if (this == &other) return *this;
  publicAddress = other.publicAddress;
  publicPort = other.publicPort;
  privateAddress = other.privateAddress;
  privatePort = other.privatePort;
  icmpAddress = other.icmpAddress;
  flags = other.flags;
  wireFlags = other.wireFlags;
  ping = other.ping;
  // The link and queryEngine belong to the record itself, not to its data, so neither is taken
  // from the source.
  next = nullptr;
  CopyKeys(other);
  return *this;
}

ServerRecord::~ServerRecord() {
  // Cancelled first, while the keys still exist, so the engine is not left with a pointer to a
  // dead record.
  if (queryEngine) queryEngine->Cancel(this);
  ClearKeys();
}

void ServerRecord::CopyKeys(const ServerRecord& other) {
  ClearKeys();
  for (uint32_t b = 0; b < kBuckets; ++b)
    for (const auto& kv : other.buckets_[b]) {
      buckets_[b].push_back({SharedText::AddReference(kv.first), SharedText::AddReference(kv.second)});
      ++keyCount_;
    }
}

void ServerRecord::ClearKeys() {
  for (auto& bucket : buckets_) {
    for (const auto& kv : bucket) {
      SharedText::Release(kv.first);
      SharedText::Release(kv.second);
    }
    bucket.clear();
  }
  keyCount_ = 0;
}

const char* ServerRecord::GetString(const char* key, const char* fallback) const {
  if (!key) return fallback;
  // Only one bucket is searched, so spellings that differ in case match only when Hash puts them
  // in the same bucket.
  for (const auto& kv : buckets_[KeyBucket(key)])
    if (strcasecmp(kv.first, key) == 0) return kv.second;
  return fallback;
}

int32_t ServerRecord::GetInt(const char* key, int32_t fallback) const {
  // The measured ping field hides any stored key of that name; GetFloat and GetString make no such
  // exception.
  if (key && strcasecmp(key, "ping") == 0) return int32_t(ping);
  const char* v = GetString(key, nullptr);
  // The fallback covers a missing key only: "12abc" reads as 12 and "abc" as 0.
  return v ? int32_t(std::strtol(v, nullptr, 10)) : fallback;
}

double ServerRecord::GetFloat(const char* key, double fallback) const {
  const char* v = GetString(key, nullptr);
  return v ? std::strtod(v, nullptr) : fallback;
}

bool ServerRecord::SetString(const char* key, const char* value) { return Set(key, value, false, false); }

bool ServerRecord::SetShared(const char* sharedKey, const char* value, bool valueShared) {
  return Set(sharedKey, value, true, valueShared);
}

bool ServerRecord::Set(const char* key, const char* value, bool keyShared, bool valueShared) {
  if (!key || !value) return false;
  auto& bucket = buckets_[KeyBucket(key)];
  for (auto& kv : bucket)
    if (kv.first == key || strcasecmp(kv.first, key) == 0) {
      // The new reference is taken before the old one is released, so setting a value to its own
      // stored pointer works, and a failure keeps the old value.
      const char* v = valueShared ? SharedText::AddReference(value) : SharedText::Add(value);
      if (!v) return false;
      SharedText::Release(kv.second);
      kv.second = v;
      return true;
    }
  // The limit applies to new keys only; a full record still accepts changes to existing ones.
  if (keyCount_ >= kMaxKeys) return false;
  const char* k = keyShared ? SharedText::AddReference(key) : SharedText::Add(key);
  const char* v = valueShared ? SharedText::AddReference(value) : SharedText::Add(value);
  if (!k || !v) {
    SharedText::Release(k);
    SharedText::Release(v);
    return false;
  }
  bucket.push_back({k, v});
  ++keyCount_;
  return true;
}

bool ServerRecord::SetInt(const char* key, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", int(value));
  return SetString(key, text);
}

// Visits in bucket order, not insertion order. The visitor must not add or clear keys, since the
// loops walk the live buckets.
void ServerRecord::EnumKeys(KeyVisitor visitor, void* user) const {
  if (!visitor) return;
  for (const auto& bucket : buckets_)
    for (const auto& kv : bucket) visitor(kv.first, kv.second, user);
}

ListedGameAddress ServerRecord::JoinAddress(uint32_t myAddress) const {
  ListedGameAddress a;
  a.wireFlags = wireFlags;
  a.publicIp = publicAddress;
  // Ports change from network to host order here, while the addresses are passed on as stored.
  a.publicPort = ntohs(publicPort);
  a.privateIp = privateAddress;
  a.privatePort = ntohs(privatePort);
  a.myAddress = myAddress;
  return a;
}
