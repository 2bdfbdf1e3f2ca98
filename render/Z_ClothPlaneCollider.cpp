/*
 * Keeps cloth particles on the front side of an endless plane, the points p where normal · p
 * equals offset. Collide and Overlaps both use offset − normal · p as the depth behind it, which
 * is a true distance only for a normal of unit length. Load and Save must keep the same field
 * order.
 */
#include "render/Z_ClothPlaneCollider.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"

bool Z_ClothPlaneCollider::Load(Z_ByteReader& in) {
  return Z_ClothCollider::Load(in) && ReadShapeVersion(in) && ReadVector(in, normal) && in.ReadF32(offset) &&
         ReadVector(in, second);
}

bool Z_ClothPlaneCollider::Save(Z_ByteWriter& out) const {
  Z_ClothCollider::Save(out);
  out.WriteU32(kBlockVersion);
  WriteVector(out, normal);
  out.WriteF32(offset);
  WriteVector(out, second);
  return true;
}

void Z_ClothPlaneCollider::SetDefaults() {
  Z_ClothCollider::SetDefaults();
  kind = kPlane;
  normal = Z_Vector{0.0f, 0.0f, 1.0f, 0.0f};
  offset = 0.0f;
  second = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
}

void Z_ClothPlaneCollider::GetDrawMatrix(Z_Matrix& out) const {
  // A unit square in the plane through normal × offset, facing the normal.
  Z_Vector up = normal;
  // The helper axis must not be nearly parallel to the normal, or the cross product would shrink
  // towards zero; for a normal close to z, x is used.
  Z_Vector side = (normal.z > 0.9f || normal.z < -0.9f) ? kAxisX : kAxisZ;
  Z_Vector a, b;
  Z_Vector::Cross(side, up, a);  // up × side
  a.Normalize();
  Z_Vector::Cross(a, up, b);  // up × a
  out.Identity();
  out.SetRotationRows(a, b, up);
  out.m[3][0] = normal.x * offset;
  out.m[3][1] = normal.y * offset;
  out.m[3][2] = normal.z * offset;
}

bool Z_ClothPlaneCollider::Overlaps(const Z_OrientedBox& bounds) const {
  Z_Matrix pose;
  bounds.GetPose(pose);
  const Z_Vector& e = bounds.halfExtents;
  for (int i = 0; i < 8; ++i) {
    // The three bits of i pick the signs: i = 5 is the corner +x, -y, +z.
    Z_Vector corner{(i & 1) ? e.x : -e.x, (i & 2) ? e.y : -e.y, (i & 4) ? e.z : -e.z, 1.0f};
    Z_Matrix::TransformPoint(pose, corner);
    if (offset - Z_Vector::Dot(normal, corner) >= 0.0f) return true;
  }
  return false;
}

bool Z_ClothPlaneCollider::Collide(const Z_Vector& p, const Z_Vector& v, Z_Vector& push,
                                   Z_Vector& newVelocity) const {
  const float a = offset - Z_Vector::Dot(normal, p);
  if (a <= 0.0f) return false;
  push = Z_Vector{normal.x * a, normal.y * a, normal.z * a, 0.0f};
  Z_Vector vel = v;
  const float g = Z_Vector::Dot(normal, v);
  if (g < 0.0f) {
    // Only motion into the plane is changed. With g = -3, a bounce of 1 removes that part and a
    // bounce of 0 turns it into +3, before the push is added.
    const float k = g * (2.0f - bounce);
    vel.x -= normal.x * k;
    vel.y -= normal.y * k;
    vel.z -= normal.z * k;
  }
  newVelocity = Z_Vector{vel.x + push.x, vel.y + push.y, vel.z + push.z, v.w};
  return true;
}

void Z_ClothPlaneCollider::CopyFrom(const Z_ClothCollider& other) {
  CopyBase(other);
  const auto& o = static_cast<const Z_ClothPlaneCollider&>(other);
  normal = o.normal;
  offset = o.offset;
  second = o.second;
}

void Z_ClothPlaneCollider::ResetShape() {
  // A zero normal and offset give a depth of 0, so Collide reports no hit until the shape is set
  // again.
  normal = second = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  offset = 0.0f;
}
