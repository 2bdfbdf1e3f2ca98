#pragma once
#include <cstdint>
#include <vector>

#include "tools/kit/KitSceneObject.h"

namespace kit {

// A decal's saved record of version 1, 2 or 3 (282, 283 or 284 bytes), as
// saved games carry it. Version 1 lacks the no-height-check byte and versions
// 1 and 2 the specular-from-terrain byte: the fields after them move up.
struct DecalRecordDesc {
  uint32_t version = 3;
  float baseSize[4] = {1, 1, 1, 1}, builtBaseSize[4] = {0, 0, 0, 1};
  float position[4] = {0, 0, 0, 1}, builtPosition[4] = {0, 0, 0, 1};
  float rotation = 0, builtRotation = 0, alpha = 0, maxAlpha = 0;
  float scale[2] = {0, 0}, builtScale[2] = {0, 0}, startScale[2] = {0, 0}, endScale[2] = {0, 0};
  uint32_t startTime = 0, fadeInDelay = 0, fadeInTime = 0, lifetime = 0xFFFFFFFFu, fadeOutTime = 0;
  uint32_t growDelay = 0, growTime = 0;
  uint8_t finished = 0, fadeOutNow = 0;
  uint32_t diffuse = 0xFFFFFFFFu, specular = 0xFFFFFFFFu;
  int32_t sortValue = 0, layer = 0;
  uint8_t alwaysVisible = 1, storedFlag = 0, diffuseFromTerrain = 1, allowedOverWater = 0, followWater = 0;
  uint8_t matureContent = 0, noHeightCheck = 0, specularFromTerrain = 1, geometryDirty = 1, geometryValid = 1;
  int32_t grid[6] = {-1, -1, 0, 0, 0, 0};    // first column, first row, clipped before, clipped after, columns, rows
  int32_t window[6] = {-1, -1, 0, 0, 0, 0};  // first column, first row, column offset, row offset, columns, rows
  float mapping[6] = {0, 0, 0, 0, 0, 0};     // u size, v size, u offset, v offset, u step, v step
  float boundsHalfExtents[4] = {0, 0, 0, 1}, boundsCentre[4] = {0, 0, 0, 1};
  float halfHeight = 0;
  uint8_t active = 1, enabled = 1, visibleThisFrame = 0, additive = 0;
};

std::vector<uint8_t> BuildDecalRecord(const DecalRecordDesc& d);

// A ground decal's saved form: the decal record, the embedded scene object's
// record, then the ground decal type.
struct GroundDecalRecordDesc {
  DecalRecordDesc decal;
  SceneObjectRecordDesc scene;
  uint32_t type = 0xFFFFFFFFu;
};

std::vector<uint8_t> BuildGroundDecalRecord(const GroundDecalRecordDesc& d);

// The demo's decal pictures (a scorch and a ring, both with soft alpha edges),
// the overlay material the building visuals share (the decal's alpha over the
// overlay texture) and the ground decals' material (texture by vertex colour).
constexpr int32_t kDemoScorchTexture = 1600, kDemoRingTexture = 1601;
constexpr int32_t kDemoOverlayMaterial = 16, kDemoDecalMaterial = 19;
// The demo's ground decal types (table 49).
enum DemoDecalType : int32_t { kDemoDecalPlain = 0, kDemoDecalOverlay = 1, kDemoDecalWater = 2, kDemoDecalTimed = 3 };

class QvxWriter;
class KitDatabase;

void AddDemoDecalTextures(QvxWriter& writer);
void AddDemoOverlayMaterial(QvxWriter& writer);
void AddDemoDecalMaterial(QvxWriter& writer);
void AddDemoDecalTypes(KitDatabase& db);
// The buildings' decal types, after the five above: 5 a building's paving, 6
// a floor that pans with the ground layer, 7 the territory circle, 8 the
// place-of-power circle. Every one lasts without end.
constexpr int32_t kDemoBuildingDecal = 5, kDemoPanningDecal = 6, kDemoTerritoryDecal = 7, kDemoCircleDecal = 8;
void AddDemoBuildingDecalTypes(KitDatabase& db);

}  // namespace kit
