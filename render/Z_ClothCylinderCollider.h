#pragma once
#include "foundation/Z_Quaternion.h"
#include "render/Z_ClothCollider.h"

// A cylinder about its local z axis, posed by centre and orientation. The
// capsule shares its fields and saved form.
class Z_ClothCylinderCollider : public Z_ClothCollider {
 public:
  Z_ClothCylinderCollider() : Z_ClothCollider(kCylinder) {}

  bool Load(Z_ByteReader& in) override;
  bool Save(Z_ByteWriter& out) const override;
  uint32_t SavedSize() const override { return kBaseSize + 4 + 16 + 16 + 5 * 4; }
  void SetDefaults() override;
  void GetDrawMatrix(Z_Matrix& out) const override;
  bool Overlaps(const Z_OrientedBox& bounds) const override;
  void SetScale(float s) override;
  void Place(const Z_Vector& position, const Z_Quaternion& rotation) override {
    centre = position;
    orientation = rotation;
  }
  bool Collide(const Z_Vector& p, const Z_Vector& v, Z_Vector& push, Z_Vector& newVelocity) const override;
  void CopyFrom(const Z_ClothCollider& other) override;
  void ResetShape() override;

  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Quaternion orientation;
  float radius = 0.0f;
  float radiusSquared = 0.0f;
  float height = 0.0f;
  float halfHeight = 0.0f;
  float boundingRadiusSquared = 0.0f;

 protected:
  explicit Z_ClothCylinderCollider(uint32_t k) : Z_ClothCollider(k) {}
  // The point in the shape's own frame; pose is the frame's matrix.
  void ToLocal(const Z_Vector& p, Z_Matrix& pose, Z_Vector& local) const;
  // A local push back into world space, then the shared velocity response.
  void FinishPush(const Z_Matrix& pose, const Z_Vector& localPush, const Z_Vector& v, Z_Vector& push,
                  Z_Vector& newVelocity) const;
  // normalise((x, y, 0)) × (radius − √(x² + y²)).
  void RadialPush(const Z_Vector& local, Z_Vector& localPush) const;
};
