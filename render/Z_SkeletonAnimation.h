#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "render/Z_BoneTrack.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

// One skeletal animation: a key track per bone, and how far bone 0 (the
// root) moves over one cycle.
class Z_SkeletonAnimation {
 public:
  void GetRootDelta(uint32_t bone, Z_Vector& out) const { out = bone < positionDelta.size() ? positionDelta[bone] : Z_Vector{0, 0, 0, 1}; }
  void GetRootRotationDelta(uint32_t bone, Z_Quaternion& out) const { out = bone < rotationDelta.size() ? rotationDelta[bone] : Z_Quaternion{}; }
  bool HasPositionDelta(uint32_t bone) const { return bone < hasPositionDelta.size() && hasPositionDelta[bone]; }
  bool HasRotationDelta(uint32_t bone) const { return bone < hasRotationDelta.size() && hasRotationDelta[bone]; }
  // Deltas from each bone's first to last key, then the root motion matrix.
  void ComputeRootDeltas();

  Z_Matrix rootMotion = Z_Matrix(Z_Quaternion{});
  Z_Matrix rootMotionInverse = Z_Matrix(Z_Quaternion{});
  std::vector<Z_Vector> positionDelta;
  std::vector<Z_Quaternion> rotationDelta;
  std::u16string name;
  float duration = 0.0f;
  std::vector<Z_BoneTrack> tracks;
  std::vector<uint8_t> hasPositionDelta;
  std::vector<uint8_t> hasRotationDelta;
};
