#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Z_KeyTrack.h"

// Keyed data as its owners hold it: the key records in one array and a track
// that points into it. The records live and die with the array; the track
// only points.
template <typename Key>
struct Z_KeySet {
  uint32_t count = 0;
  std::unique_ptr<Key[]> keys;
  Z_KeyTrack track;

  // count default keys and a track sized for exactly count nodes over a life
  // of 0..length; false when the allocation fails.
  bool Prepare(uint32_t keyCount, float length = 1.0f) {
    Free();
    if (keyCount == 0) {
      track.SetLength(length);
      return true;
    }
    keys.reset(new (std::nothrow) Key[keyCount]);
    if (!keys) return false;
    count = keyCount;
    return track.Reset(length, keyCount, 0);
  }
  void Free() {
    track.Destroy();
    keys.reset();
    count = 0;
  }
  // The key current at time, typed.
  Key* Find(float time) { return static_cast<Key*>(track.Find(time)); }
};
