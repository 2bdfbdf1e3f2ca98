#pragma once
#include <cstdint>

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Z_ByteReader;
class Z_ByteWriter;
class Z_File;
struct Z_Matrix;
struct Z_OrientedBox;

// A rigid shape that cloth particles bump into. Every kind has a broad test
// against a cloth's bounds and a per-particle test that gives a push-out and a
// new velocity. Saved forms: a base block and a shape block, each with its own
// version 100.
class Z_ClothCollider {
 public:
  enum Kind : uint32_t { kSphere = 0, kBox = 1, kPlane = 2, kCylinder = 3, kCapsule = 4, kKindCount = 5 };
  static constexpr uint32_t kBlockVersion = 100;
  static constexpr float kDefaultBounce = 0.95f;

  explicit Z_ClothCollider(uint32_t k) : kind(k) {}
  virtual ~Z_ClothCollider() = default;

  // Reads the collider's saved form (exactly SavedSize bytes). False on a
  // short read or a block version other than 100; the collider may then be
  // partly filled and the caller discards it.
  bool Load(Z_File& file);
  virtual bool Load(Z_ByteReader& in);
  virtual bool AfterLoad() { return true; }
  bool Save(Z_File& file) const;
  virtual bool Save(Z_ByteWriter& out) const;
  virtual bool AfterSave() { return true; }
  virtual uint32_t SavedSize() const = 0;

  virtual void SetDefaults();
  // Sets the rasterizer's world matrix to a unit shape placed and sized like
  // this collider.
  void SetDrawTransform() const;
  // The same, and the shape's debug colour made the current material (the
  // material lives only for the call).
  void SetDrawTransformColoured() const;
  // Opaque ARGB debug colour of a kind: sphere red, box green, plane blue,
  // cylinder yellow, capsule magenta; white for anything else.
  static uint32_t DebugColour(uint32_t kind);
  virtual void GetDrawMatrix(Z_Matrix& out) const = 0;

  // Broad test against a cloth's bounding box.
  virtual bool Overlaps(const Z_OrientedBox& bounds) const = 0;
  virtual void SetScale(float s) = 0;
  // Moves the shape to a world position and orientation: spheres take the
  // position only, planes neither.
  virtual void Place(const Z_Vector&, const Z_Quaternion&) {}
  // Particle position p and velocity v in; on a hit, the push-out and the new
  // velocity (push included) out.
  virtual bool Collide(const Z_Vector& p, const Z_Vector& v, Z_Vector& push, Z_Vector& newVelocity) const = 0;

  // Pools: copy the base and shape fields of a template of the same kind;
  // clear the shape fields back to a new collider's.
  virtual void CopyFrom(const Z_ClothCollider& other) = 0;
  virtual void ResetShape() = 0;

  float bounce = 0.0f;
  uint32_t kind;
  float scale = 1.0f;
  uint8_t enabled = 0;

 protected:
  void CopyBase(const Z_ClothCollider& other);
  // v + n·|n·v|·(2 − bounce) + push, n the push direction: the response of
  // boxes, cylinders and capsules.
  void PushResponse(const Z_Vector& push, const Z_Vector& v, Z_Vector& newVelocity) const;
  static bool ReadVector(Z_ByteReader& in, Z_Vector& v);
  static void WriteVector(Z_ByteWriter& out, const Z_Vector& v);
  static bool ReadShapeVersion(Z_ByteReader& in);
  static constexpr uint32_t kBaseSize = 13;
};
