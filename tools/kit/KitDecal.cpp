/*
 * Packs decal descriptions into the bytes of saved records, and supplies the demo's decal
 * pictures, materials and database types. The demo parts refer to each other by fixed numbers, so
 * order matters. The texture and material functions pad the writer with absent entries up to their
 * number, which works only while the writer has not passed it. The type functions take the next
 * free rows of table 49, so AddDemoDecalTypes must run on the empty table and
 * AddDemoBuildingDecalTypes straight after it.
 */
#include "tools/kit/KitDecal.h"

#include <algorithm>
#include <cmath>

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitMaterial.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/QvxWriter.h"

namespace kit {

namespace {

// The order of the calls is the format. Fields are packed without padding, so in every version
// diffuse starts at byte 146, off any 4-byte boundary.
void WriteDecal(Z_ByteWriter& out, const DecalRecordDesc& d) {
  out.WriteU32(d.version);
  out.WriteF32s(d.baseSize, 4);
  out.WriteF32s(d.builtBaseSize, 4);
  out.WriteF32s(d.position, 4);
  out.WriteF32s(d.builtPosition, 4);
  for (float f : {d.rotation, d.builtRotation, d.alpha, d.maxAlpha}) out.WriteF32(f);
  out.WriteF32s(d.scale, 2);
  out.WriteF32s(d.builtScale, 2);
  out.WriteF32s(d.startScale, 2);
  out.WriteF32s(d.endScale, 2);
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
  // These two tests alone make the length vary. geometryDirty lands at byte 168 in version 1, 169
  // in version 2 and 170 in version 3.
  if (d.version >= 2) out.WriteU8(d.noHeightCheck);
  if (d.version >= 3) out.WriteU8(d.specularFromTerrain);
  out.WriteU8(d.geometryDirty);
  out.WriteU8(d.geometryValid);
  for (int32_t i : d.grid) out.WriteI32(i);
  for (int32_t i : d.window) out.WriteI32(i);
  out.WriteF32s(d.mapping, 6);
  out.WriteF32s(d.boundsHalfExtents, 4);
  out.WriteF32s(d.boundsCentre, 4);
  out.WriteF32(d.halfHeight);
  for (uint8_t b : {d.active, d.enabled, d.visibleThisFrame, d.additive}) out.WriteU8(b);
}

}  // namespace

std::vector<uint8_t> BuildDecalRecord(const DecalRecordDesc& d) {
  Z_ByteWriter out;
  WriteDecal(out, d);
  return out.Bytes();
}

// No length stands between the parts, so the scene object's start follows from the decal's
// version: byte 284 for version 3.
std::vector<uint8_t> BuildGroundDecalRecord(const GroundDecalRecordDesc& d) {
  Z_ByteWriter out;
  WriteDecal(out, d.decal);
  WriteSceneObjectRecord(out, d.scene);
  out.WriteU32(d.type);
  return out.Bytes();
}

// A 32 x 32 picture of one colour: a disc whose alpha falls from full inside
// `inner` to none at `outer` (in half widths from the middle), or a ring whose
// alpha peaks half-way between them and falls to none at both.
std::vector<uint8_t> SoftDisc(uint8_t r, uint8_t g, uint8_t b, float inner, float outer, bool ring) {
  std::vector<uint8_t> texels;
  // Used by the ring only: inner 0.55 and outer 0.9 give a peak at 0.725 that falls to none 0.175
  // to either side.
  const float mid = (inner + outer) * 0.5f, half = (outer - inner) * 0.5f;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Measured at texel centres, so x runs from -0.96875 to 0.96875 and the picture is
      // symmetric, its middle lying between texels 15 and 16.
      const float dx = (float(x) + 0.5f - 16.0f) / 16.0f, dy = (float(y) + 0.5f - 16.0f) / 16.0f;
      const float d = std::sqrt(dx * dx + dy * dy);
      // Outer must be greater than inner, or this divides by zero. For the scorch (0.4 to 1.0) a
      // distance of 0.7 gives 0.5, stored as 127.
      const float a = ring ? 1.0f - std::fabs(d - mid) / half : (outer - d) / (outer - inner);
      // The clamp is needed before the cast: inside the disc the value exceeds 1, and in the
      // corners, where the distance nears 1.37, it is negative. Colours go in blue, green, red
      // order, as TGA stores them.
      texels.insert(texels.end(), {b, g, r, uint8_t(std::clamp(a, 0.0f, 1.0f) * 255.0f)});
    }
  return BuildTga(32, 32, 32, texels);
}

void AddDemoDecalTextures(QvxWriter& writer) {
  while (writer.Count() < uint32_t(kDemoScorchTexture)) writer.AddAbsent();
  writer.Add(u"Textures", u"Scorch.tga", SoftDisc(40, 30, 20, 0.4f, 1.0f, false), true);
  // Has no padding of its own: it gets number 1601, kDemoRingTexture, only by following the scorch
  // directly.
  writer.Add(u"Textures", u"Ring.tga", SoftDisc(240, 230, 120, 0.55f, 0.9f, true), true);
}

namespace {

// Texture colour by the vertex colour; texture alpha by the vertex alpha, the
// decal's fade. Clamped: the picture is laid once over the decal.
MaterialDesc DecalMaterial() {
  // The base of both materials here. AddDemoOverlayMaterial replaces its stages but keeps the
  // clamp on sampler 0.
  MaterialDesc m;
  m.stages[0] = {4, 4, 2, 0, 0, 2, 0, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};
  m.stages[1].colorOp = 1;
  m.samplers[0].addressU = m.samplers[0].addressV = 3;  // clamp
  return m;
}

}  // namespace

void AddDemoOverlayMaterial(QvxWriter& writer) {
  // Stage 0 the decal's shape (its alpha); stage 1 the overlay texture in the
  // terrain's own coordinates, coloured by the ground.
  MaterialDesc m = DecalMaterial();
  m.stages[0] = {3, 4, 2, 0, 0, 2, 0, 0, 1, 0, 0, 0, {1, 0, 0, 1}, 0};  // colour: the diffuse only
  m.stages[1] = {4, 2, 2, 1, 0, 1, 0, 0, 1, 1, 0, 0, {1, 0, 0, 1}, 0};  // texture x current; alpha kept
  // DecalMaterial put this value on stage 1, which the overlay now uses, so it moves one stage on.
  m.stages[2].colorOp = 1;
  // Terrain coordinates run on past one picture, so the overlay has to repeat, while the decal's
  // shape on sampler 0 stays clamped.
  m.samplers[1].addressU = m.samplers[1].addressV = 1;  // wrap
  Z_ByteWriter bytes;
  WriteMaterial(bytes, m, 3.0f);
  while (writer.Count() < uint32_t(kDemoOverlayMaterial)) writer.AddAbsent();
  writer.Add(u"Materials", u"DecalOverlay.matl", bytes.Bytes(), true);
}

// Pads up to entry 19, so in a shared writer AddDemoOverlayMaterial must come first to get entry
// 16.
void AddDemoDecalMaterial(QvxWriter& writer) {
  Z_ByteWriter bytes;
  WriteMaterial(bytes, DecalMaterial(), 3.0f);
  while (writer.Count() < uint32_t(kDemoDecalMaterial)) writer.AddAbsent();
  writer.Add(u"Materials", u"Decal.matl", bytes.Bytes(), true);
}

void AddDemoDecalTypes(KitDatabase& db) {
  struct Type {
    const char16_t* name;
    int32_t texture;
    float lifetime;
    bool overlay, water;
  };
  // The order gives the ids: the first four rows match DemoDecalType, 0 to 3, and Footprint
  // becomes 4. New types belong after the building decals, or the fixed ids shift.
  for (const Type& t : {Type{u"Scorch", kDemoScorchTexture, -1, false, false},
                        Type{u"Paving", kDemoRingTexture, -1, true, false},
                        Type{u"Ripple", kDemoRingTexture, -1, false, true},
                        Type{u"Blast", kDemoScorchTexture, 20, false, false},
                        Type{u"Footprint", kDemoScorchTexture, 8, false, false}}) {
    auto& r = db.Add<49>();
    r.name = t.name;
    r.material = kDemoDecalMaterial;
    r.texture = t.texture;
    r.startScaleX = r.startScaleY = r.endScaleX = r.endScaleY = 1;
    r.lifetime = t.lifetime;
    r.alpha = 1;
    r.diffuseFromTerrain = 1;
    r.specularFromTerrain = 1;
    r.terrainOverlay = t.overlay;
    // The water decal takes all three flags together: it may lie over water, follows its surface
    // and skips the height check.
    r.allowedOverWater = r.followWater = r.noHeightCheck = t.water;
    // Only Blast (20) and Footprint (8) get here, as the others carry -1. The end scale stays 1,
    // which gives the growth its range.
    if (t.lifetime > 0) {
      // Grows from half size over two seconds, fades in over one and out over five.
      r.startScaleX = r.startScaleY = 0.5f;
      r.growTime = 2;
      r.fadeInTime = 1;
      r.fadeOutTime = 5;
      r.sortValue = 1;
    }
  }
}

void AddDemoBuildingDecalTypes(KitDatabase& db) {
  struct Type {
    const char16_t* name;
    int32_t texture;
    float scale;
    bool pans;
  };
  // With five rows before them these become 5 to 8, the values of kDemoBuildingDecal to
  // kDemoCircleDecal.
  for (const Type& t : {Type{u"Building Paving", kDemoScorchTexture, 12, false},
                        Type{u"Building Floor", kDemoRingTexture, 10, true},
                        Type{u"Territory", kDemoRingTexture, 1, false}, Type{u"Power Circle", kDemoRingTexture, 1, false}}) {
    auto& r = db.Add<49>();
    r.name = t.name;
    r.material = kDemoDecalMaterial;
    r.texture = t.texture;
    // Start and end are equal, so these decals keep one size, unlike the timed ones above.
    r.startScaleX = r.startScaleY = r.endScaleX = r.endScaleY = t.scale;
    r.lifetime = -1;
    r.alpha = 1;
    r.diffuseFromTerrain = 1;
    r.specularFromTerrain = 1;
    r.pansWithGround = t.pans ? 1 : 0;
  }
}

}  // namespace kit

