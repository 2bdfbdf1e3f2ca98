#include "tools/kit/KitDecal.h"

#include "foundation/Z_ByteWriter.h"

namespace kit {

namespace {

void Floats(Z_ByteWriter& out, const float* f, int n) {
  for (int i = 0; i < n; ++i) out.WriteF32(f[i]);
}

void WriteDecal(Z_ByteWriter& out, const DecalRecordDesc& d) {
  out.WriteU32(d.version);
  Floats(out, d.baseSize, 4);
  Floats(out, d.builtBaseSize, 4);
  Floats(out, d.position, 4);
  Floats(out, d.builtPosition, 4);
  for (float f : {d.rotation, d.builtRotation, d.alpha, d.maxAlpha}) out.WriteF32(f);
  Floats(out, d.scale, 2);
  Floats(out, d.builtScale, 2);
  Floats(out, d.startScale, 2);
  Floats(out, d.endScale, 2);
  for (uint32_t u : {d.startTime, d.fadeInDelay, d.fadeInTime, d.lifetime, d.fadeOutTime, d.growDelay, d.growTime})
    out.WriteU32(u);
  out.WriteU8(d.finished);
  out.WriteU8(d.fadeOutNow);
  out.WriteU32(d.diffuse);
  out.WriteU32(d.specular);
  out.WriteI32(d.sortValue);
  out.WriteI32(d.layer);
  for (uint8_t b : {d.alwaysVisible, d.storedFlag, d.diffuseFromTerrain, d.allowedOverWater, d.followWater,
                    d.matureContent})
    out.WriteU8(b);
  if (d.version >= 2) out.WriteU8(d.noHeightCheck);
  if (d.version >= 3) out.WriteU8(d.specularFromTerrain);
  out.WriteU8(d.geometryDirty);
  out.WriteU8(d.geometryValid);
  for (int32_t i : d.grid) out.WriteI32(i);
  for (int32_t i : d.window) out.WriteI32(i);
  Floats(out, d.mapping, 6);
  Floats(out, d.boundsHalfExtents, 4);
  Floats(out, d.boundsCentre, 4);
  out.WriteF32(d.halfHeight);
  for (uint8_t b : {d.active, d.enabled, d.visibleThisFrame, d.additive}) out.WriteU8(b);
}

}  // namespace

std::vector<uint8_t> BuildDecalRecord(const DecalRecordDesc& d) {
  Z_ByteWriter out;
  WriteDecal(out, d);
  return out.Bytes();
}

std::vector<uint8_t> BuildGroundDecalRecord(const GroundDecalRecordDesc& d) {
  Z_ByteWriter out;
  WriteDecal(out, d.decal);
  out.WriteU32(d.handle);
  Floats(out, d.scenePosition, 4);
  Floats(out, d.sceneScale, 4);
  Floats(out, d.sceneScaleModifier, 4);
  out.WriteI32(d.type);
  return out.Bytes();
}

}  // namespace kit
