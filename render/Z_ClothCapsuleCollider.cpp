/*
 * Collides particles with a capsule lying along its local z axis. A particle is taken into local
 * space, pushed out sideways along the straight part or away from an end's centre beyond it, and
 * the push is handed on with the same pose to the cylinder's shared finishing step.
 */
#include "render/Z_ClothCapsuleCollider.h"

#include <cmath>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"

void Z_ClothCapsuleCollider::SetDefaults() {
  Z_ClothCylinderCollider::SetDefaults();
  // Set after the base call so that the kind ends up as capsule whatever that call stores.
  kind = kCapsule;
}

bool Z_ClothCapsuleCollider::Overlaps(const Z_OrientedBox& bounds) const {
  const float d2 = Z_Vector::DistanceSquared(centre, bounds.centre);
  const float reach = radius + height;
  return d2 < Z_Vector::LengthSquared(bounds.halfExtents) + reach * reach;
}

bool Z_ClothCapsuleCollider::Collide(const Z_Vector& p, const Z_Vector& v, Z_Vector& push,
                                     Z_Vector& newVelocity) const {
  Z_Matrix pose;
  Z_Vector local;
  ToLocal(p, pose, local);
  // Neither the straight part nor the end spheres reach farther than the radius from the axis, so
  // this rejects for both.
  if (local.x * local.x + local.y * local.y > radiusSquared) return false;
  Z_Vector localPush;
  if (local.z < -halfHeight || local.z > halfHeight) {
    // Past an end: out of that end's sphere, along the line from its centre.
    const float endZ = local.z < 0.0f ? -halfHeight : halfHeight;
    Z_Vector d{local.x, local.y, local.z - endZ, 0.0f};
    const float d2 = Z_Vector::LengthSquared(d);
    if (d2 > radiusSquared) return false;
    // With radius 1, half height 2 and a particle at (0, 0, 2.5), d is (0, 0, 0.5), the depth is
    // 0.5 and the push lifts it to z = 3. Since z lies strictly past the end, d has a length to
    // normalize.
    const float depth = radius - std::sqrt(d2);
    d.Normalize();
    localPush = Z_Vector{d.x * depth, d.y * depth, d.z * depth, 0.0f};
  } else {
    RadialPush(local, localPush);
  }
  FinishPush(pose, localPush, v, push, newVelocity);
  return true;
}
