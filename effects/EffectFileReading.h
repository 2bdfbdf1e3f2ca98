#pragma once
#include <cstdint>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_FixedString.h"
#include "foundation/Z_KeySet.h"

// The pieces every record reader of the effect file shares.
class EffectFileReading {
 public:
  // An f32 record or key version that must be 1.0 or more.
  static bool ReadVersion(Z_ByteReader& in, float& version);
  static bool ReadVersion(Z_ByteReader& in) {
    float v = 0.0f;
    return ReadVersion(in, v);
  }
  // A name in its 64-byte field of UTF-16 units; text past 31 units or past
  // the first zero is dropped.
  static bool ReadName(Z_ByteReader& in, Z_FixedString<31>& name);
  // A byte followed by three unread bytes.
  static bool ReadPaddedU8(Z_ByteReader& in, uint8_t& v);
  // A key count whose keys (at least smallestKey bytes each) still fit in the
  // bytes left; refuses counts that could never be read before anything is
  // allocated for them.
  static bool ReadKeyCount(Z_ByteReader& in, uint32_t& count, uint64_t smallestKey);

  // Allocates count keys with their defaults, then reads each and files it in
  // the track at its own time; a key at an earlier key's time stays in the
  // array, out of the track.
  template <typename Key, typename ReadKey>
  static bool ReadKeys(Z_ByteReader& in, Z_KeySet<Key>& set, uint32_t count, uint64_t smallestKey, ReadKey readKey) {
    if (!in.CanRead(count, smallestKey) || !set.Prepare(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      if (!readKey(in, set.keys[i])) return false;
      set.track.Insert(&set.keys[i], set.keys[i].time);
    }
    return true;
  }
};
