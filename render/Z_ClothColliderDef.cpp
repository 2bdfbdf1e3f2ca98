#include "render/Z_ClothColliderDef.h"

#include "foundation/Z_ByteReader.h"
#include "render/Z_ModelFile.h"

uint32_t Z_ClothColliderDef::ColliderDataSize(int32_t kind) {
  // Base block {u32 100, f32 bounce, u32 kind, u8 enabled}, then the shape
  // block with its own u32 100.
  const uint32_t base = 13;
  switch (kind) {
    case 0: return base + 4 + 16 + 4 + 4;       // sphere: centre, radius, radius squared
    case 1: return base + 4 + 48 + 4;           // box: oriented box, bounding radius squared
    case 3:
    case 4: return base + 4 + 16 + 16 + 5 * 4;  // cylinder, capsule
    default: return 0;
  }
}

void Z_ClothColliderDef::Release() {
  position = Z_Vector{0, 0, 0, 1};
  rotation = Z_Quaternion{};
  kind = kNone;
  name.clear();
  index1 = index2 = -1;
  colliderData.clear();
}

bool Z_ClothColliderDef::Read(Z_ByteReader& r) {
  Release();
  float version = 0.0f;
  uint32_t k = 0;
  if (!r.ReadF32(version) || version != 1.0f || !r.ReadU32(k)) return false;
  kind = int32_t(k);
  if (kind != kNone && ColliderDataSize(kind) == 0) return false;
  if (!Z_ModelFile::ReadString(r, name)) return false;
  if (name.size() > 31) name.resize(31);
  if (!Z_ModelFile::ReadVector(r, position) || !Z_ModelFile::ReadQuaternion(r, rotation) || !r.ReadI32(index1) ||
      !r.ReadI32(index2))
    return false;
  if (kind == kNone) return true;
  const uint32_t size = ColliderDataSize(kind);
  const uint8_t* p = r.Take(size);
  if (!p) return false;
  colliderData.assign(p, p + size);
  // Both blocks carry version 100 and the base names the same kind.
  Z_ByteReader c(p, size);
  uint32_t baseVersion = 0, storedKind = 0, shapeVersion = 0;
  float bounce = 0.0f;
  uint8_t enabled = 0;
  if (!c.ReadU32(baseVersion) || !c.ReadF32(bounce) || !c.ReadU32(storedKind) || !c.ReadU8(enabled) ||
      !c.ReadU32(shapeVersion))
    return false;
  return baseVersion == 100 && shapeVersion == 100 && storedKind == k;
}
