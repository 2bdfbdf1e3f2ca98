#pragma once
#include "render/Z_ClothCylinderCollider.h"

// A cylinder with a half sphere on each end.
class Z_ClothCapsuleCollider : public Z_ClothCylinderCollider {
 public:
  Z_ClothCapsuleCollider() : Z_ClothCylinderCollider(kCapsule) {}

  void SetDefaults() override;
  bool Overlaps(const Z_OrientedBox& bounds) const override;
  bool Collide(const Z_Vector& p, const Z_Vector& v, Z_Vector& push, Z_Vector& newVelocity) const override;
};
