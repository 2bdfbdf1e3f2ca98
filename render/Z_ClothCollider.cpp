/*
 * Holds what the collider shapes share: the base block of the saved form, debug drawing and the
 * velocity response to a push. The file versions of Load and Save go through a memory block and
 * then the virtual reader and writer versions, so a shape overrides only those. A shape calls the
 * base version first, then handles its own block.
 */
#include "render/Z_ClothCollider.h"

#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_Matrix.h"
#include "render/Z_Material.h"
#include "render/Z_Rasterizer.h"

bool Z_ClothCollider::Load(Z_File& file) {
  std::vector<uint8_t> bytes(SavedSize());
  if (!file.Read(bytes.data(), uint32_t(bytes.size()), 1)) return false;
  Z_ByteReader in(bytes.data(), bytes.size());
  return Load(in);
}

bool Z_ClothCollider::Save(Z_File& file) const {
  Z_ByteWriter out;
  // The whole form is built in memory first, so a shape that fails to save writes nothing to the
  // file.
  if (!Save(out)) return false;
  return file.Write(out.Bytes().data(), uint32_t(out.Size()), 1);
}

bool Z_ClothCollider::Load(Z_ByteReader& in) {
  // Scale is not part of the saved form, so a loaded shape counts as unscaled and later SetScale
  // calls work from 1.
  scale = 1.0f;
  enabled = 0;
  uint32_t version = 0, storedKind = 0;
  if (!in.ReadU32(version) || version != kBlockVersion) return false;
  if (!in.ReadF32(bounce) || !in.ReadU32(storedKind) || !in.ReadU8(enabled)) return false;
  // A block of another kind cannot be read into this shape's fields.
  return storedKind == kind;
}

bool Z_ClothCollider::Save(Z_ByteWriter& out) const {
  out.WriteU32(kBlockVersion);
  out.WriteF32(bounce);
  out.WriteU32(kind);
  out.WriteU8(enabled);
  return true;
}

void Z_ClothCollider::SetDefaults() {
  enabled = 1;
  bounce = kDefaultBounce;
}

void Z_ClothCollider::SetDrawTransform() const {
  Z_Matrix m;
  GetDrawMatrix(m);
  Z_Rasterizer::SetWorldMatrix(m);
}

void Z_ClothCollider::SetDrawTransformColoured() const {
  SetDrawTransform();
  const Z_ColorFloat colour(DebugColour(kind));
  Z_Material m;
  m.SetDefault();
  // Lit in its colour whatever the unit mesh's vertices carry, untextured.
  m.diffuse = m.ambient = colour;
  m.diffuseSource = m.ambientSource = 0;
  m.stages[0].colorOp = m.stages[0].alphaOp = 2;  // select argument 1
  m.stages[0].colorArg1 = m.stages[0].alphaArg1 = 0;  // diffuse
  m.SetAsCurrentMaterial();
}

uint32_t Z_ClothCollider::DebugColour(uint32_t k) {
  static constexpr uint32_t kColours[kKindCount] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
                                                     0xFFFF00FFu};
  return k < kKindCount ? kColours[k] : 0xFFFFFFFFu;
}

// The kind is left out because it belongs to the object's class, which a copy cannot change.
void Z_ClothCollider::CopyBase(const Z_ClothCollider& other) {
  bounce = other.bounce;
  scale = other.scale;
  enabled = other.enabled;
}

void Z_ClothCollider::PushResponse(const Z_Vector& push, const Z_Vector& v, Z_Vector& newVelocity) const {
  Z_Vector n = push;
  n.Normalize();
  // The absolute value makes the added speed point along the push whichever way the particle
  // moves. With bounce 0.95, push (0, 0.1, 0) and v (0, -2, 0), g is 2 × 1.05 = 2.1 and the new y
  // speed is -2 + 2.1 + 0.1 = 0.2.
  float g = Z_Vector::Dot(n, v);
  if (g < 0.0f) g = -g;
  g *= 2.0f - bounce;
  newVelocity.x = v.x + n.x * g + push.x;
  newVelocity.y = v.y + n.y * g + push.y;
  newVelocity.z = v.z + n.z * g + push.z;
  newVelocity.w = v.w;
}

bool Z_ClothCollider::ReadVector(Z_ByteReader& in, Z_Vector& v) {
  return in.ReadF32(v.x) && in.ReadF32(v.y) && in.ReadF32(v.z) && in.ReadF32(v.w);
}

void Z_ClothCollider::WriteVector(Z_ByteWriter& out, const Z_Vector& v) {
  out.WriteF32(v.x);
  out.WriteF32(v.y);
  out.WriteF32(v.z);
  out.WriteF32(v.w);
}

// Reads the version that opens the shape block, separate from the base block's, so it must be
// called right after the base Load.
bool Z_ClothCollider::ReadShapeVersion(Z_ByteReader& in) {
  uint32_t version = 0;
  return in.ReadU32(version) && version == kBlockVersion;
}
