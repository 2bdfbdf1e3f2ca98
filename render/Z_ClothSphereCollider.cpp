/*
 * Pushes cloth particles out of a sphere, and loads, saves, scales and places that sphere. Collide
 * works from radiusSquared alone, while Overlaps and GetDrawMatrix use radius, so a change of size
 * has to update both. Load reads the fields in the order Save writes them, base block first.
 */
#include "render/Z_ClothSphereCollider.h"

#include <cmath>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"

bool Z_ClothSphereCollider::Load(Z_ByteReader& in) {
  return Z_ClothCollider::Load(in) && ReadShapeVersion(in) && ReadVector(in, centre) && in.ReadF32(radius) &&
         in.ReadF32(radiusSquared);
}

bool Z_ClothSphereCollider::Save(Z_ByteWriter& out) const {
  Z_ClothCollider::Save(out);
  out.WriteU32(kBlockVersion);
  WriteVector(out, centre);
  out.WriteF32(radius);
  out.WriteF32(radiusSquared);
  return true;
}

void Z_ClothSphereCollider::SetDefaults() {
  Z_ClothCollider::SetDefaults();
  kind = kSphere;
  centre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  radius = 1.0f;
  radiusSquared = 1.0f;
}

void Z_ClothSphereCollider::GetDrawMatrix(Z_Matrix& out) const {
  out.Identity();
  out.ScaleBy(radius, radius, radius);
  out.m[3][0] = centre.x;
  out.m[3][1] = centre.y;
  out.m[3][2] = centre.z;
}

bool Z_ClothSphereCollider::Overlaps(const Z_OrientedBox& bounds) const {
  return bounds.IntersectsSphere(centre, radius, false);
}

void Z_ClothSphereCollider::SetScale(float s) {
  // The factor is relative to the current scale, which must not be zero: at scale 1 and radius 2,
  // SetScale(3) gives radius 6 and radiusSquared 36.
  const float f = s / scale;
  radius *= f;
  radiusSquared = radius * radius;
  scale = s;
}

bool Z_ClothSphereCollider::Collide(const Z_Vector& p, const Z_Vector& v, Z_Vector& push,
                                    Z_Vector& newVelocity) const {
  Z_Vector d{p.x - centre.x, p.y - centre.y, p.z - centre.z, 0.0f};
  const float d2 = Z_Vector::LengthSquared(d);
  if (d2 >= radiusSquared) return false;
  // A particle at the centre keeps a zero direction, so its push is zero.
  d.Normalize();
  const float depth = std::sqrt(radiusSquared) - std::sqrt(d2);
  push = Z_Vector{d.x * depth, d.y * depth, d.z * depth, 0.0f};
  const float speed = v.Length();
  float q = Z_Vector::Dot(d, v);
  if (q < -speed) q = -speed;
  if (q > speed) q = speed;
  // Bounce 1 cancels the velocity along d, bounce 0 reverses it. Example: radius 2, particle at
  // distance 1 along x, x velocity -3, bounce 1: push is 1 and the new x velocity is -3 + 3 + 1 =
  // 1.
  const float k = q * (2.0f - bounce);
  newVelocity = Z_Vector{v.x - d.x * k + push.x, v.y - d.y * k + push.y, v.z - d.z * k + push.z, v.w};
  return true;
}

void Z_ClothSphereCollider::CopyFrom(const Z_ClothCollider& other) {
  CopyBase(other);
  // The cast is unchecked, so other must be a sphere collider.
  const auto& o = static_cast<const Z_ClothSphereCollider&>(other);
  centre = o.centre;
  radius = o.radius;
  radiusSquared = o.radiusSquared;
}

void Z_ClothSphereCollider::ResetShape() {
  centre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  radius = radiusSquared = 0.0f;
}
