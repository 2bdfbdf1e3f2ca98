/*
 * Hands out a single static terrain through a handle, with one flag for whether it is taken. Init
 * must come before Acquire, and Get finds the terrain only while it is taken. Init and Clear also
 * free a terrain still in use, so its handle stops working then.
 */
#include "terrain/TerrainPool.h"

#include "terrain/Z_Terrain.h"

namespace {

// The one terrain of the program and the pool's two lists, which with a
// single slot reduce to whether it is in use.
Z_Terrain& StaticTerrain() {
  static Z_Terrain terrain;
  return terrain;
}

constexpr HTERRAIN kTerrainHandle = 1;
bool gInitialised = false;
bool gInUse = false;
uint32_t gArchives[TerrainPool::kArchiveCount] = {};

}  // namespace

bool TerrainPool::Init(const uint32_t archives[kArchiveCount]) {
  if (gInUse) StaticTerrain().Free();
  gInUse = false;
  // A null array is allowed and leaves zero in the slots.
  for (uint32_t i = 0; i < kArchiveCount; ++i) gArchives[i] = archives ? archives[i] : 0;
  gInitialised = true;
  return true;
}

void TerrainPool::Clear() {
  if (gInUse) StaticTerrain().Free();
  gInUse = false;
  for (uint32_t& a : gArchives) a = 0;
  gInitialised = false;
}

HTERRAIN TerrainPool::Acquire() {
  if (!gInitialised || gInUse) return 0;
  gInUse = true;
  // The value is the same on every call, so a holder must drop its copy on Release: it would match
  // again after the next Acquire.
  return kTerrainHandle;
}

Z_Terrain* TerrainPool::Get(HTERRAIN handle) {
  return (handle == kTerrainHandle && gInUse) ? &StaticTerrain() : nullptr;
}

void TerrainPool::Release(HTERRAIN handle) {
  if (handle != kTerrainHandle || !gInUse) return;
  StaticTerrain().Free();
  gInUse = false;
}

uint32_t TerrainPool::Archive(ArchiveSlot slot) { return slot < kArchiveCount ? gArchives[slot] : 0; }

bool TerrainPool::IsInitialised() { return gInitialised; }
