#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PresenceConnection;

// What the presence service tells about a profile.
struct PresenceProfileInfo {
  enum Sex : int32_t { kMale = 1280, kFemale = 1281, kNotStated = 1282 };
  std::string nick;       // 30
  std::string email;      // 50
  std::string firstName;  // 30
  std::string lastName;   // 30
  std::string homePage;   // 75
  int32_t icq = -1;
  std::string zipCode;      // 10
  std::string countryCode;  // 2
  float longitude = 0, latitude = 0;
  std::string place;  // 127
  int32_t birthDay = 0, birthMonth = 0, birthYear = 0;
  int32_t sex = kNotStated;
  int32_t publicMask = -1;
  std::string aimName;  // 50
  int32_t picture = 0, occupation = 0, industry = 0, income = 0, maritalStatus = 0, childCount = 0,
          interests1 = 0, ownership1 = 0, connectionType = 0;
};

// One profile the client knows. Records live in growing bucket arrays, so a
// pointer to one holds only until the next call that may add a record.
struct PresenceProfile {
  int32_t profileId = 0;
  int32_t userId = 0;
  bool hasBuddyStatus = false;  // the buddy status itself comes with the buddy messages
  std::unique_ptr<PresenceProfileInfo> info;
  std::string requestSignature;
  int32_t requestCount = 0;
  std::string peerSignature;
  // Neither buddy status, information nor signatures.
  bool IsEmpty() const { return !hasBuddyStatus && !info && requestSignature.empty() && peerSignature.empty(); }
};

// 32 buckets keyed by profile id (taken as unsigned, modulo 32); each bucket
// an array with room for 4 at first, growing by 4.
struct PresenceProfileTable {
  static constexpr uint32_t kBuckets = 32;
  std::vector<PresenceProfile> buckets[kBuckets];
  int32_t count = 0;
};

// The cache file's name under the base folder, its format number, and the
// bounds its reader keeps.
constexpr const char* kPresenceInfoCacheName = "gp.info";
constexpr int32_t kPresenceInfoCacheFormat = 2;
constexpr size_t kPresenceInfoCacheMaxLine = 511;
constexpr int32_t kPresenceInfoCacheMaxRecords = 4096;

PresenceProfile* PresenceFindProfile(PresenceConnection* c, int32_t profileId);
// The record, created empty when missing; none for ids of 0 or less.
PresenceProfile* PresenceGetProfile(PresenceConnection* c, int32_t profileId);
void PresenceRemoveProfile(PresenceConnection* c, int32_t profileId);
// Drops every record's buddy status and signatures and removes those left empty.
void PresenceClearBuddyData(PresenceConnection* c);
void PresenceClearProfiles(PresenceConnection* c);

// Asks the connection manager for a profile's information (an operation
// without callback); its reply fills the record.
int32_t PresenceRequestProfileInfo(PresenceConnection* c, int32_t profileId);
// The record whose stored information has this nick and e-mail, if any.
PresenceProfile* PresenceFindCachedLogin(PresenceConnection* c, const char* nick, const char* email);
// The reply to a get-information operation; the operation's result is set.
void PresenceHandleProfileInfo(PresenceConnection* c, int32_t operationId, const std::string& message);

// Day, month and year of a birthday as the service allows them.
bool PresenceBirthdayValid(int32_t day, int32_t month, int32_t year);

// "gp.info" at the given host path (the base folder's in the game).
void PresenceReadInfoCache(PresenceConnection* c, const std::string& hostPath);
// Written to a temporary file and moved into place; false when a write failed
// (the old file then stays).
bool PresenceWriteInfoCache(PresenceConnection* c, const std::string& hostPath);
// The same reader over text in memory (the fuzz harness).
void PresenceReadInfoCacheText(PresenceConnection* c, const std::string& text);
std::string PresenceInfoCacheText(PresenceConnection* c);
// The base folder's "gp.info".
std::string PresenceInfoCachePath();
