#include "render/Z_SkeletonCache.h"

void Z_SkeletonCache::Setup(uint32_t capacity) {
  workPositions.assign(capacity, Z_Vector{0, 0, 0, 1});
  workRotations.assign(capacity, Z_Quaternion{});
  capacity_ = capacity;
  ResetList();
}

void Z_SkeletonCache::Reset() {
  workPositions.clear();
  workRotations.clear();
  capacity_ = 0;
  Clear();
}
