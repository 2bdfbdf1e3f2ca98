/*
 * A sphere that cloth collides with, its radius kept in squared form too so that Collide can
 * reject a miss without a square root.
 */
#pragma once
#include "render/Z_ClothCollider.h"

class Z_ClothSphereCollider : public Z_ClothCollider {
 public:
  Z_ClothSphereCollider() : Z_ClothCollider(kSphere) {}

  bool Load(Z_ByteReader& in) override;
  bool Save(Z_ByteWriter& out) const override;
  /* Has to match Save: base block, version, centre, radius, radiusSquared. */
  uint32_t SavedSize() const override { return kBaseSize + 4 + 16 + 4 + 4; }
  void SetDefaults() override;
  void GetDrawMatrix(Z_Matrix& out) const override;
  bool Overlaps(const Z_OrientedBox& bounds) const override;
  void SetScale(float s) override;
  /* A sphere is the same at any rotation, so the quaternion is ignored. */
  void Place(const Z_Vector& position, const Z_Quaternion&) override { centre = position; }
  bool Collide(const Z_Vector& p, const Z_Vector& v, Z_Vector& push, Z_Vector& newVelocity) const override;
  void CopyFrom(const Z_ClothCollider& other) override;
  void ResetShape() override;

  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  float radius = 0.0f;
  float radiusSquared = 0.0f;
};
