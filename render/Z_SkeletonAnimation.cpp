#include "render/Z_SkeletonAnimation.h"

#include "render/Z_ModelMath.h"

void Z_SkeletonAnimation::ComputeRootDeltas() {
  const size_t n = tracks.size();
  positionDelta.assign(n, Z_StoredVector{0, 0, 0, 1});
  rotationDelta.assign(n, Z_StoredQuaternion{});
  hasPositionDelta.assign(n, 0);
  hasRotationDelta.assign(n, 0);
  for (size_t b = 0; b < n; ++b) {
    const Z_BoneTrack& t = tracks[b];
    if (t.keyCount <= 1) continue;
    if (t.HasPositions()) {
      const Z_StoredVector& a = t.positions.front();
      const Z_StoredVector& z = t.positions.back();
      const float d[3] = {z.x - a.x, z.y - a.y, z.z - a.z};
      float* out[3] = {&positionDelta[b].x, &positionDelta[b].y, &positionDelta[b].z};
      for (int i = 0; i < 3; ++i)
        if (d[i] >= 0.01f || d[i] <= -0.01f) {
          *out[i] = d[i];
          hasPositionDelta[b] = 1;
        }
    }
    if (t.HasRotations()) {
      const Z_StoredQuaternion& a = t.rotations.front();
      const Z_StoredQuaternion& z = t.rotations.back();
      if (a.w != z.w || a.x != z.x || a.y != z.y || a.z != z.z) {
        const Z_StoredQuaternion conj{a.w, -a.x, -a.y, -a.z};
        rotationDelta[b] = model_math::Product(conj, z);
        hasRotationDelta[b] = 1;
      }
    }
  }
  if (n > 0) {
    rootMotion = model_math::FromPositionRotation(&positionDelta[0], &rotationDelta[0]);
    model_math::Invert(rootMotion, rootMotionInverse);
  }
}
