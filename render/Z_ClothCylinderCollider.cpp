/*
 * Collides cloth particles with a cylinder and reads and writes its saved form. Collide takes the
 * particle into the cylinder's frame with ToLocal, chooses a push along the axis or away from it,
 * and has FinishPush turn that into a world push and a new velocity. The squared radius and half
 * height are stored beside the plain sizes and Collide tests against the stored ones, so whatever
 * changes a size must update them too, as SetScale does.
 */
#include "render/Z_ClothCylinderCollider.h"

#include <cmath>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"

// The derived sizes are taken as stored, not worked out again. The order must match Save field by
// field, with w of the orientation first.
bool Z_ClothCylinderCollider::Load(Z_ByteReader& in) {
  return Z_ClothCollider::Load(in) && ReadShapeVersion(in) && ReadVector(in, centre) && in.ReadF32(orientation.w) &&
         in.ReadF32(orientation.x) && in.ReadF32(orientation.y) && in.ReadF32(orientation.z) &&
         in.ReadF32(radius) && in.ReadF32(radiusSquared) && in.ReadF32(height) && in.ReadF32(halfHeight) &&
         in.ReadF32(boundingRadiusSquared);
}

bool Z_ClothCylinderCollider::Save(Z_ByteWriter& out) const {
  Z_ClothCollider::Save(out);
  out.WriteU32(kBlockVersion);
  WriteVector(out, centre);
  out.WriteF32(orientation.w);
  out.WriteF32(orientation.x);
  out.WriteF32(orientation.y);
  out.WriteF32(orientation.z);
  out.WriteF32(radius);
  out.WriteF32(radiusSquared);
  out.WriteF32(height);
  out.WriteF32(halfHeight);
  out.WriteF32(boundingRadiusSquared);
  return true;
}

void Z_ClothCylinderCollider::SetDefaults() {
  Z_ClothCollider::SetDefaults();
  kind = kCylinder;
  centre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  orientation = Z_Quaternion{};
  radius = radiusSquared = 1.0f;
  height = 2.0f;
  halfHeight = 1.0f;
  // radius² + height² = 1 + 4, the same sum SetScale forms.
  boundingRadiusSquared = 5.0f;
}

void Z_ClothCylinderCollider::GetDrawMatrix(Z_Matrix& out) const {
  // A unit shape of radius 1 and half height 1, sized, then posed.
  Z_Matrix pose;
  pose.Identity();
  pose.SetPositionRotation(centre, orientation);
  Z_Matrix size;
  size.Identity();
  size.ScaleBy(radius, radius, halfHeight);
  Z_Matrix::Multiply(out, size, pose);
}

bool Z_ClothCylinderCollider::Overlaps(const Z_OrientedBox& bounds) const {
  const float d2 = Z_Vector::DistanceSquared(centre, bounds.centre);
  return d2 < Z_Vector::LengthSquared(bounds.halfExtents) + radius * radius + height * height;
}

void Z_ClothCylinderCollider::SetScale(float s) {
  // The factor is relative to the scale already applied: going from 1 to 2 and then to 3
  // multiplies by 2 and by 1.5, so a radius of 1 ends at 3.
  const float f = s / scale;
  radius *= f;
  height *= f;
  radiusSquared = radius * radius;
  halfHeight = height * 0.5f;
  boundingRadiusSquared = radiusSquared + height * height;
  scale = s;
}

void Z_ClothCylinderCollider::ToLocal(const Z_Vector& p, Z_Matrix& pose, Z_Vector& local) const {
  pose.Identity();
  pose.SetPositionRotation(centre, orientation);
  Z_Matrix inverse = pose;
  inverse.Invert();
  local = Z_Vector{p.x, p.y, p.z, 1.0f};
  Z_Matrix::TransformPoint(inverse, local);
}

void Z_ClothCylinderCollider::FinishPush(const Z_Matrix& pose, const Z_Vector& localPush, const Z_Vector& v,
                                         Z_Vector& push, Z_Vector& newVelocity) const {
  Z_Vector world{localPush.x, localPush.y, localPush.z, 1.0f};
  Z_Matrix::TransformPoint(pose, world);
  // Transforming the push as a point adds the centre to the rotated vector, so the centre is taken
  // off again. Unrotated at (5, 0, 0), a push of (1, 0, 0) becomes (6, 0, 0) and then (1, 0, 0)
  // again.
  push = Z_Vector{world.x - centre.x, world.y - centre.y, world.z - centre.z, 0.0f};
  PushResponse(push, v, newVelocity);
}

void Z_ClothCylinderCollider::RadialPush(const Z_Vector& local, Z_Vector& localPush) const {
  const float r = std::sqrt(local.x * local.x + local.y * local.y);
  Z_Vector n{local.x, local.y, 0.0f, 0.0f};
  n.Normalize();
  const float depth = radius - r;
  localPush = Z_Vector{n.x * depth, n.y * depth, 0.0f, 0.0f};
}

bool Z_ClothCylinderCollider::Collide(const Z_Vector& p, const Z_Vector& v, Z_Vector& push,
                                      Z_Vector& newVelocity) const {
  Z_Matrix pose;
  Z_Vector local;
  ToLocal(p, pose, local);
  const float r2 = local.x * local.x + local.y * local.y;
  const float az = local.z < 0.0f ? -local.z : local.z;
  if (r2 > radiusSquared || az > halfHeight) return false;
  Z_Vector localPush;
  const float e = halfHeight - az;
  if (radiusSquared - r2 > e * e) {
    // Nearer a cap than the side: out along the axis.
    const float dz = local.z > 0.0f ? halfHeight - local.z : -(local.z + halfHeight);
    // The sign follows the half the point is in: with halfHeight 1, z = 0.75 moves by 0.25 and z =
    // -0.75 by -0.25, each ending on its cap.
    localPush = Z_Vector{0.0f, 0.0f, dz, 0.0f};
  } else {
    RadialPush(local, localPush);
  }
  FinishPush(pose, localPush, v, push, newVelocity);
  return true;
}

void Z_ClothCylinderCollider::CopyFrom(const Z_ClothCollider& other) {
  CopyBase(other);
  // The cast is unchecked: the caller must pass a collider that really is a cylinder or derives
  // from it.
  const auto& o = static_cast<const Z_ClothCylinderCollider&>(other);
  centre = o.centre;
  orientation = o.orientation;
  radius = o.radius;
  radiusSquared = o.radiusSquared;
  height = o.height;
  halfHeight = o.halfHeight;
  boundingRadiusSquared = o.boundingRadiusSquared;
}

void Z_ClothCylinderCollider::ResetShape() {
  centre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  orientation = Z_Quaternion{};
  radius = radiusSquared = height = halfHeight = boundingRadiusSquared = 0.0f;
}
