/*
 * Works out how far each bone moves and turns between its first and last key, and from bone 0 the
 * matrices that carry the root over one cycle.
 */
#include "render/Z_SkeletonAnimation.h"



void Z_SkeletonAnimation::ComputeRootDeltas() {
  const size_t n = tracks.size();
  positionDelta.assign(n, Z_Vector{0, 0, 0, 1});
  rotationDelta.assign(n, Z_Quaternion{});
  hasPositionDelta.assign(n, 0);
  hasRotationDelta.assign(n, 0);
  for (size_t b = 0; b < n; ++b) {
    const Z_BoneTrack& t = tracks[b];
    if (t.keyCount <= 1) continue;
    if (t.HasPositions()) {
      const Z_Vector& a = t.positions.front();
      const Z_Vector& z = t.positions.back();
      const float d[3] = {z.x - a.x, z.y - a.y, z.z - a.z};
      float* out[3] = {&positionDelta[b].x, &positionDelta[b].y, &positionDelta[b].z};
      // Axes are judged separately, and one that moves enough sets the bone's flag: a move of (2,
      // 0.004, 0) is kept as (2, 0, 0).
      for (int i = 0; i < 3; ++i)
        if (d[i] >= 0.01f || d[i] <= -0.01f) {
          *out[i] = d[i];
          hasPositionDelta[b] = 1;
        }
    }
    if (t.HasRotations()) {
      const Z_Quaternion& a = t.rotations.front();
      const Z_Quaternion& z = t.rotations.back();
      if (a.w != z.w || a.x != z.x || a.y != z.y || a.z != z.z) {
        Z_Quaternion delta{a.w, -a.x, -a.y, -a.z};
        Z_Quaternion::MultiplyInto(z, delta);  // conjugate(first) x last
        rotationDelta[b] = delta;
        hasRotationDelta[b] = 1;
      }
    }
  }
  if (n > 0) {
    rootMotion = Z_Matrix(positionDelta[0], rotationDelta[0]);
    rootMotionInverse = rootMotion;
    // A matrix that cannot be inverted gives an identity, so stepping back a cycle then changes
    // nothing.
    if (!rootMotionInverse.Invert()) rootMotionInverse.Identity();
  }
}
