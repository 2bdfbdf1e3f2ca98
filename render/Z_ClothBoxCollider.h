/*
 * Declares the box kind of cloth collider, which adds an oriented box and a squared radius to the
 * base fields.
 */
#pragma once
#include "foundation/Z_OrientedBox.h"
#include "render/Z_ClothCollider.h"

class Z_ClothBoxCollider : public Z_ClothCollider {
 public:
  Z_ClothBoxCollider() : Z_ClothCollider(kBox) {}

  bool Load(Z_ByteReader& in) override;
  bool Save(Z_ByteWriter& out) const override;
  /* 13 base bytes, 4 for the shape version, 48 for the box and 4 for the radius: 69. Loading from
     a file reads exactly this many, so a new saved field must be counted here. */
  uint32_t SavedSize() const override { return kBaseSize + 4 + 48 + 4; }
  void SetDefaults() override;
  void GetDrawMatrix(Z_Matrix& out) const override;
  bool Overlaps(const Z_OrientedBox& bounds) const override;
  void SetScale(float s) override;
  void Place(const Z_Vector& position, const Z_Quaternion& orientation) override {
    box.centre = position;
    box.orientation = orientation;
  }
  bool Collide(const Z_Vector& p, const Z_Vector& v, Z_Vector& push, Z_Vector& newVelocity) const override;
  void CopyFrom(const Z_ClothCollider& other) override;
  void ResetShape() override;

  Z_OrientedBox box;
  float boundingRadiusSquared = 0.0f;
};
