/*
 * Gives cloth particles an oriented box to bump into. Collide asks the box for a surface point,
 * takes the difference from the particle as the push, and lets the base class turn that push into
 * a velocity. Load and Save handle the base block first and the box's own block after it, so both
 * must keep the same field order.
 */
#include "render/Z_ClothBoxCollider.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Matrix.h"

bool Z_ClothBoxCollider::Load(Z_ByteReader& in) {
  return Z_ClothCollider::Load(in) && ReadShapeVersion(in) && box.Load(in) && in.ReadF32(boundingRadiusSquared);
}

bool Z_ClothBoxCollider::Save(Z_ByteWriter& out) const {
  Z_ClothCollider::Save(out);
  out.WriteU32(kBlockVersion);
  box.Save(out);
  out.WriteF32(boundingRadiusSquared);
  return true;
}

void Z_ClothBoxCollider::SetDefaults() {
  Z_ClothCollider::SetDefaults();
  kind = kBox;
  box.halfExtents = Z_Vector{0.5f, 0.5f, 0.5f, 0.0f};
  box.centre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  box.orientation = Z_Quaternion{};
  // Agrees with the half extents above: 3 × 0.5² = 0.75.
  boundingRadiusSquared = 0.75f;
}

void Z_ClothBoxCollider::GetDrawMatrix(Z_Matrix& out) const {
  // A unit cube of half extent 1, sized by the half extents, then posed.
  Z_Matrix pose;
  box.GetPose(pose);
  Z_Matrix size;
  size.Identity();
  size.ScaleBy(box.halfExtents.x, box.halfExtents.y, box.halfExtents.z);
  Z_Matrix::Multiply(out, size, pose);
}

bool Z_ClothBoxCollider::Overlaps(const Z_OrientedBox& bounds) const {
  const float d2 = Z_Vector::DistanceSquared(box.centre, bounds.centre);
  return d2 < Z_Vector::LengthSquared(box.halfExtents) + Z_Vector::LengthSquared(bounds.halfExtents);
}

// The half extents already carry the current scale, so they change by the ratio of new to old:
// going from 2 to 3 multiplies them by 1.5.
void Z_ClothBoxCollider::SetScale(float s) {
  const float f = s / scale;
  box.halfExtents.x *= f;
  box.halfExtents.y *= f;
  box.halfExtents.z *= f;
  scale = s;
}

bool Z_ClothBoxCollider::Collide(const Z_Vector& p, const Z_Vector& v, Z_Vector& push, Z_Vector& newVelocity) const {
  Z_Vector surface;
  if (!box.PushOut(p, surface, false)) return false;
  push = Z_Vector{surface.x - p.x, surface.y - p.y, surface.z - p.z, 0.0f};
  PushResponse(push, v, newVelocity);
  return true;
}

void Z_ClothBoxCollider::CopyFrom(const Z_ClothCollider& other) {
  CopyBase(other);
  // The cast is unchecked, so other must really be a box; the pools see to this by choosing the
  // pool from the template's kind.
  const auto& o = static_cast<const Z_ClothBoxCollider&>(other);
  box = o.box;
  boundingRadiusSquared = o.boundingRadiusSquared;
}

void Z_ClothBoxCollider::ResetShape() {
  box = Z_OrientedBox{};
  boundingRadiusSquared = 0.0f;
}
