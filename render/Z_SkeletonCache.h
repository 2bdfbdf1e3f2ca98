#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "render/Z_ResourceCache.h"
#include "render/Z_Skeleton.h"

// The skeleton cache, with the working arrays the pose computation uses.
class Z_SkeletonCache : public Z_ResourceCache<Z_Skeleton> {
 public:
  // Sizes the working arrays (positions (0, 0, 0, 1), identity rotations)
  // and empties the entry list.
  void Setup(uint32_t capacity);
  // Frees the working arrays and every cached skeleton.
  void Reset();
  uint32_t GetCapacity() const { return capacity_; }

  std::vector<Z_Vector> workPositions;
  std::vector<Z_Quaternion> workRotations;

 protected:
  // A skeleton is posed through the working arrays, one entry a bone: once
  // they are set up, a skeleton with more bones than they hold is refused.
  bool LoadResource(Z_Skeleton& skeleton, const std::vector<uint8_t>& bytes) override;

 private:
  uint32_t capacity_ = 0;
};
