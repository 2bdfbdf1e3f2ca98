#pragma once
#include <cstdint>
#include <mutex>

#include "foundation/Z_Random.h"
#include "render/AnimationCacheCore.h"
#include "render/UVAnimation.h"

class Z_Archive;

// The use-counted UV animations of the UV-animation archive, by member
// index, over a pool of animation objects; also animations made empty for
// the interface to fill. Handles are slot + 1, 0 is none. Also keeps the
// generator every UV-animation player draws from: never the synchronised
// one, so animations cannot disturb the simulation.
class UVAnimationCache {
 public:
  static constexpr uint32_t kPoolSize = 1024;

  static UVAnimationCache& Instance();

  // Start-up and shutdown: SetArchive + InitPool, Clear + FreeTable.
  void Init(uint32_t count, Z_Archive* archive);
  void Free();

  void SetArchive(uint32_t count, Z_Archive* archive) { core_.SetArchive(count, archive); }
  void FreeTable() { core_.FreeTable(); }
  void InitPool() { core_.InitPool(kPoolSize); }
  void Clear() { core_.Clear(); }
  uint32_t Acquire(uint32_t index) { return core_.Acquire(index); }
  uint32_t CreateEmpty() { return core_.CreateEmpty(); }
  // An animation made in code under a member index the archive lacks; the
  // animation's texture use passes to the cache.
  uint32_t Register(uint32_t index, const UVAnimation& made) { return core_.Register(index, made); }
  void Release(uint32_t handle) { core_.Release(handle); }
  UVAnimation* Get(uint32_t handle) { return core_.Get(handle); }
  // Uses of a member's entry, 0 when not loaded.
  uint32_t GetUseCount(uint32_t index) { return core_.GetUseCount(index); }
  uint32_t FreeCount() { return core_.FreeCount(); }

  // The UV animations' own generator, drawn under its lock (players run on
  // the loading thread and the main thread).
  static void SeedRandom(uint32_t seed);
  static uint32_t RandomBelow(uint32_t n);
  static float RandomRangeFloat(float a, float b);

 private:
  AnimationCacheCore<UVAnimation> core_;
  std::mutex randomLock_;
  Z_Random random_;
};
