// The world's calls into its terrain: the terrain block of the map file, the
// cell-value and height lookups, the extent, the weather overlay, the cloud
// pan and the shading set-up.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "game/StartUp.h"
#include "game/Trace.h"
#include "game/World.h"
#include "platform/GfxTypes.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "terrain/TerrainPool.h"
#include "terrain/Z_Terrain.h"

namespace {

// Material numbers of the two shading modes in the materials archive (mount 8).
constexpr int32_t kTwoLayerMaterial = 13;
constexpr int32_t kBlendedMaterial = 14;
constexpr int kMaterialsMount = 8;
// The three textures grid 2 scatters over its blocks.
constexpr int32_t kDetailTextures[3] = {1011, 2576, 2577};

Z_Material* LayerMaterial(const Z_Terrain& t, uint32_t layer) {
  const HZMATERIAL h = t.GetLayerMaterial(layer);
  return h ? Z_MaterialManager::GetMaterial(h) : nullptr;
}

void ReloadMaterial(Z_Material* m, int32_t number) {
  Z_Archive* archive = Z_Archive::FromHandle(ArchiveHandle(kMaterialsMount));
  if (m && archive) m->LoadFromArchive(archive, number);
}

}  // namespace

bool World::ReadTerrain(Z_ByteReader& in) {
  if (!terrain) {
    const HTERRAIN entry = TerrainPool::Acquire();
    Z_Terrain* t = TerrainPool::Get(entry);
    if (!t) return Fail("terrain block: no terrain is free in the terrain pool");
    terrain = t;
    terrainEntry = entry;
  }
  if (!terrain->Load(in)) {
    const char* why = terrain->LoadError();
    if (!why) return Fail("terrain block: the terrain reader refused it");
    return std::strncmp(why, "terrain block", 13) == 0 ? Fail(why) : FailWith("terrain block: ", why);
  }
  if (trace::Enabled()) {
    char text[160];
    std::snprintf(text, sizeof text, "%u x %u vertices cell %g grids %u sets %u layers %u surface types %u",
                  terrain->VertsX(), terrain->VertsY(), double(terrain->CellSize()), terrain->GridCount(),
                  terrain->SetCount(), terrain->LayerCount(), terrain->SurfaceTypeCount());
    trace::Line("terrain", text);
  }
  return true;
}

void World::ReleaseTerrain() {
  if (terrainEntry) TerrainPool::Release(terrainEntry);
  terrain = nullptr;
  terrainEntry = 0;
}

bool World::TerrainCellValue(float x, float y, uint32_t& value) const {
  value = terrain ? terrain->GetCellValue(x, y) : 0;
  return terrain != nullptr;
}

float World::TerrainHeight(float x, float y) const { return terrain ? terrain->GetHeight(x, y) : 0.0f; }

float World::BattleGroundHeight(float x, float y) { return Battle().TerrainHeight(x, y); }

bool World::TerrainExtent(float& width, float& depth) const {
  width = terrain ? terrain->Width() : 0.0f;
  depth = terrain ? terrain->Depth() : 0.0f;
  return terrain != nullptr;
}

uint32_t World::TerrainGridRows() const { return terrain ? terrain->VertsY() : 0; }
uint32_t World::TerrainGridColumns() const { return terrain ? terrain->VertsX() : 0; }
uint32_t World::TerrainTextureGridCount() const { return terrain ? terrain->GridCount() : 0; }

// Grid 1 is the one the cloud stage scrolls. The tiles pick the new texture
// up when the terrain's tile buffers are refilled.
void World::TerrainSetOverlay(uint32_t texture) {
  if (!terrain) return;
  terrain->SetGridAllTextures(1, texture);
  // The tiles keep their own lists of textures: they take the new one now.
  terrain->RefreshAllTiles();
}

void World::TerrainPanClouds() {
  if (!terrain) return;
  if (Z_Material* m = LayerMaterial(*terrain, 0)) m->SetTexturePan(static_cast<int>(cloudStage), cloudOffsetU, cloudOffsetV);
}

void World::ScatterDetailTextures() {
  const uint32_t w = terrain->GetGridBlockWidth(2), h = terrain->GetGridBlockHeight(2);
  if (terrain->GridCount() <= 2 || w == 0 || h == 0) return;
  for (uint32_t y = 0; y < terrain->CellsY(); y += h)
    for (uint32_t x = 0; x < terrain->CellsX(); x += w)
      terrain->SetGridTextureAt(2, x, y, kDetailTextures[localRandom_.Below(3)]);
}

void World::TerrainShade(uint32_t requested) {
  if (!terrain) return;
  Z_Terrain& t = *terrain;
  if (terrainShadingMode == requested)
    ReloadMaterial(LayerMaterial(t, 0), terrainShadingMode == 0 ? kTwoLayerMaterial : kBlendedMaterial);
  // The blended mode needs three texture stages and the temporary register
  // argument; every device of ours has the register, so the stage count
  // decides. Anything less falls back to the two-layer mode.
  const uint32_t stages = Z_Rasterizer::IsInitialized() ? Z_Rasterizer::GetCaps().maxSimultaneousTextures : 0;
  while (requested != 0) {
    if (requested == 1 && stages >= 3) break;
    --requested;
  }
  if (terrainShadingMode == requested)
    ReloadMaterial(LayerMaterial(t, 0), requested == 0 ? kTwoLayerMaterial : kBlendedMaterial);
  if (requested == 0) {
    t.SetLayerCount(2);
    t.SetLayerStageCount(0, 2);
    t.SetLayerStageCount(1, 2);
    t.SetLayerTextureGrid(0, 0, 2);
    t.SetLayerTextureCoordinateSet(0, 0, 0);
    t.SetLayerTextureGrid(0, 1, 1);
    t.SetLayerTextureCoordinateSet(0, 1, 1);
    t.SetLayerTextureGrid(1, 0, 0);
    t.SetLayerTextureCoordinateSet(1, 0, 0);
    t.SetLayerTextureGrid(1, 1, 1);
    t.SetLayerTextureCoordinateSet(1, 1, 1);
    ReloadMaterial(LayerMaterial(t, 0), kTwoLayerMaterial);
    Z_Material* m1 = LayerMaterial(t, 1);
    ReloadMaterial(m1, kTwoLayerMaterial);
    if (m1)
      for (int stage = 0; stage < 2; ++stage) {
        m1->stages[stage].alphaOp = 2;    // select the first argument
        m1->stages[stage].alphaArg1 = 0;  // the diffuse colour
      }
    ScatterDetailTextures();
    cloudStage = 1;
  } else {
    t.SetLayerCount(1);
    t.SetLayerStageCount(0, 4);
    t.SetLayerTextureGrid(0, 0, 0);
    t.SetLayerTextureCoordinateSet(0, 0, 0);
    t.SetLayerTextureGrid(0, 1, 2);
    t.SetLayerTextureCoordinateSet(0, 1, 0);
    t.SetLayerTextureGrid(0, 3, 1);
    t.SetLayerTextureCoordinateSet(0, 3, 1);
    ReloadMaterial(LayerMaterial(t, 0), kBlendedMaterial);
    cloudStage = 3;
    ScatterDetailTextures();
  }
  terrainShadingMode = requested;
}
