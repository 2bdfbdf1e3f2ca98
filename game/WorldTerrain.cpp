// The world's calls into its terrain: the terrain block of the map file, the
// cell-value and height lookups, the extent, and the shading set-up.
#include <cstdint>
#include <cstdio>

#include "foundation/Z_ByteReader.h"
#include "game/Trace.h"
#include "game/World.h"
#include "platform/GfxTypes.h"
#include "render/Z_Rasterizer.h"
#include "terrain/TerrainPool.h"
#include "terrain/Z_Terrain.h"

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
    return FailWith("terrain block: ", why ? why : "the terrain reader refused it");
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

// The cell value of the vertex at (trunc(x / cell), trunc(y / cell)); a point
// off the grid has none.
bool World::TerrainCellValue(float x, float y, uint32_t& value) const {
  value = 0;
  if (!terrain || terrain->VertsX() == 0) return false;
  const float fx = x * terrain->InvCellSize(), fy = y * terrain->InvCellSize();
  if (!(fx >= 0.0f && fy >= 0.0f)) return true;
  const uint64_t col = static_cast<uint64_t>(fx), row = static_cast<uint64_t>(fy);
  if (col >= terrain->VertsX() || row >= terrain->VertsY()) return true;
  value = terrain->Vertex(static_cast<uint32_t>(row * terrain->VertsX() + col)).cellValue;
  return true;
}

// The stored height of the vertex at the cell's lower corner: the terrain's
// own interpolating height query replaces it once the terrain answers it.
float World::TerrainHeight(float x, float y) const {
  if (!terrain || terrain->VertsX() == 0) return 0.0f;
  const float fx = x * terrain->InvCellSize(), fy = y * terrain->InvCellSize();
  uint64_t col = fx > 0.0f ? static_cast<uint64_t>(fx) : 0, row = fy > 0.0f ? static_cast<uint64_t>(fy) : 0;
  if (col >= terrain->VertsX()) col = terrain->VertsX() - 1;
  if (row >= terrain->VertsY()) row = terrain->VertsY() - 1;
  return terrain->GetVertexHeightAt(static_cast<uint32_t>(col), static_cast<uint32_t>(row));
}

bool World::TerrainExtent(float& width, float& depth) const {
  width = terrain ? terrain->Width() : 0.0f;
  depth = terrain ? terrain->Depth() : 0.0f;
  return terrain != nullptr;
}

uint32_t World::TerrainGridRows() const { return terrain ? terrain->VertsY() : 0; }
uint32_t World::TerrainGridColumns() const { return terrain ? terrain->VertsX() : 0; }

// The overlay and the cloud pan go to the terrain's texture grid 1 and its
// layer-0 material once the terrain draws; until then the world only keeps
// the values.
void World::TerrainSetOverlay(uint32_t) {}
void World::TerrainPanClouds() {}

void World::TerrainShade(uint32_t requested) {
  if (!terrain) return;
  // The blended mode needs three texture stages and the temporary register
  // argument; the device's caps give the stage count (every device of ours
  // has the register). Anything less falls back to the two-layer mode.
  const uint32_t stages = Z_Rasterizer::IsInitialized() ? Z_Rasterizer::GetCaps().maxSimultaneousTextures : 0;
  while (requested != 0) {
    if (requested == 1 && stages >= 3) break;
    --requested;
  }
  cloudStage = requested == 0 ? 1 : 3;
  terrainShadingMode = requested;
}
