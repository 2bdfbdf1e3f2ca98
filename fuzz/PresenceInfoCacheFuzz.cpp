// Any bytes as the "gp.info" cache: read into a fresh table, whose records
// keep their ids, count and text bounds; written back and read again, the
// table is the same size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "online/PresenceConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PresenceConnection first;
  PresenceReadInfoCacheText(&first, std::string(reinterpret_cast<const char*>(data), size));
  if (first.profiles.count < 0 || first.profiles.count > kPresenceInfoCacheMaxRecords) __builtin_trap();
  int32_t seen = 0;
  for (uint32_t b = 0; b < PresenceProfileTable::kBuckets; ++b) {
    for (const PresenceProfile& p : first.profiles.buckets[b]) {
      ++seen;
      if (p.profileId <= 0 || uint32_t(p.profileId) % PresenceProfileTable::kBuckets != b) __builtin_trap();
      if (p.info && (p.info->nick.size() > 30 || p.info->email.size() > 50 || p.info->homePage.size() > 75 ||
                     p.info->countryCode.size() > 2 || p.info->zipCode.size() > 10))
        __builtin_trap();
    }
  }
  if (seen != first.profiles.count) __builtin_trap();
  PresenceConnection second;
  PresenceReadInfoCacheText(&second, PresenceInfoCacheText(&first));
  if (second.profiles.count != first.profiles.count) __builtin_trap();
  return 0;
}
