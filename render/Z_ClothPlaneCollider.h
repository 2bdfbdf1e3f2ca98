#pragma once
#include "render/Z_ClothCollider.h"

// Particles below the plane (offset − normal · p > 0) are pushed back to it.
class Z_ClothPlaneCollider : public Z_ClothCollider {
 public:
  Z_ClothPlaneCollider() : Z_ClothCollider(kPlane) {}

  bool Load(Z_ByteReader& in) override;
  bool Save(Z_ByteWriter& out) const override;
  uint32_t SavedSize() const override { return kBaseSize + 4 + 16 + 4 + 16; }
  void SetDefaults() override;
  void GetDrawMatrix(Z_Matrix& out) const override;
  bool Overlaps(const Z_OrientedBox& bounds) const override;
  void SetScale(float s) override { scale = s; }
  bool Collide(const Z_Vector& p, const Z_Vector& v, Z_Vector& push, Z_Vector& newVelocity) const override;
  void CopyFrom(const Z_ClothCollider& other) override;
  void ResetShape() override;

  Z_Vector normal{0.0f, 0.0f, 0.0f, 0.0f};
  float offset = 0.0f;
  Z_Vector second{0.0f, 0.0f, 0.0f, 0.0f};  // kept and saved; the collision does not read it
};
