/*
 * Sizes the working arrays for posing and refuses skeletons that would not fit them.
 */
#include "render/Z_SkeletonCache.h"

void Z_SkeletonCache::Setup(uint32_t capacity) {
  workPositions.assign(capacity, Z_Vector{0, 0, 0, 1});
  workRotations.assign(capacity, Z_Quaternion{});
  capacity_ = capacity;
  ResetList();
}

bool Z_SkeletonCache::LoadResource(Z_Skeleton& skeleton, const std::vector<uint8_t>& bytes) {
  if (!skeleton.LoadFromMemory(bytes.data(), bytes.size())) return false;
  // A capacity of 0 means the arrays are not set up, so there is no limit yet.
  if (capacity_ != 0 && skeleton.GetBoneCount() > capacity_) {
    skeleton.Release();
    SetError("more bones than the working arrays hold");
    return false;
  }
  return true;
}

void Z_SkeletonCache::Reset() {
  workPositions.clear();
  workRotations.clear();
  capacity_ = 0;
  Clear();
}
