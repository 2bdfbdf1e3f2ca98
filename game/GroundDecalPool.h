#pragma once
#include <cstdint>
#include <vector>

#include "game/GroundDecal.h"

// A fixed pool of ground decals handed out by type. Handles are 1-based slot
// indices (0 none). The game keeps one global pool, set up at start-up.
class GroundDecalPool {
 public:
  static GroundDecalPool& Global();

  // Frees any previous decals and makes count free ones.
  void Init(uint32_t count);
  void Free();
  // A free decal of the type, or 0 when the pool is exhausted or not set up.
  uint32_t CreateByType(uint32_t startTime, int32_t type);
  void Release(uint32_t handle);
  GroundDecal* GetDecal(uint32_t handle);
  uint32_t ActiveCount() const { return active_; }

 private:
  std::vector<GroundDecal> decals_;
  std::vector<uint8_t> used_;
  uint32_t active_ = 0;
};
