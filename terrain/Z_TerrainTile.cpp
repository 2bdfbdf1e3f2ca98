/*
 * Caches the textures a terrain tile draws with, so that tiles can be compared and grouped without
 * asking the grids again. Init ties the tile to a patch and calls Refresh, which must run again
 * whenever the terrain's layers or textures change. Handles are copied here without taking a use.
 */
#include "terrain/Z_TerrainTile.h"

#include "terrain/Z_Terrain.h"
#include "terrain/Z_TerrainPatch.h"

void Z_TerrainTile::Init(const Z_TerrainPatch* patch, uint32_t cellX, uint32_t cellY) {
  patch_ = patch;
  cellX_ = cellX;
  cellY_ = cellY;
  Refresh();
}

void Z_TerrainTile::Refresh() {
  // Wiped in full, since the layer or stage counts may have shrunk since the last call.
  for (auto& layer : textures_)
    for (HZTEXTURE& t : layer) t = 0;
  for (uint32_t& s : stageCounts_) s = 0;
  drawable_ = 0;
  layerCount_ = 0;
  if (!patch_) return;
  const Z_Terrain& terrain = patch_->Terrain();
  layerCount_ = terrain.LayerCount() < kMaxLayers ? terrain.LayerCount() : kMaxLayers;
  const uint32_t x = GetCellX(), y = GetCellY();
  for (uint32_t i = 0; i < layerCount_; ++i) {
    const Z_TerrainLayer& layer = terrain.Layer(i);
    stageCounts_[i] = layer.stageCount < kMaxStages ? layer.stageCount : kMaxStages;
    bool drawable = true;
    for (uint32_t s = 0; s < stageCounts_[i]; ++s) {
      HZTEXTURE t = 0;
      if (layer.setIndex[s] != -1) t = terrain.GetTextureAt(static_cast<uint32_t>(layer.gridIndex[s]), x, y);
      textures_[i][s] = t;
      // One missing stage texture rules out the whole layer, though its other stages are still
      // cached.
      if (!t) drawable = false;
    }
    // Layers 0 and 2 drawable give binary 101, or 5.
    if (drawable) drawable_ |= 1u << i;
  }
}

// Changes the cached handle alone: the drawable bits stay as computed, and the next Refresh
// overwrites the handle.
void Z_TerrainTile::SetTexture(uint32_t layer, uint32_t stage, HZTEXTURE texture) {
  if (layer < kMaxLayers && stage < kMaxStages) textures_[layer][stage] = texture;
}

void Z_TerrainTile::Clear() { *this = Z_TerrainTile(); }

uint32_t Z_TerrainTile::GetCellX() const { return patch_ ? patch_->X0() + cellX_ : cellX_; }
uint32_t Z_TerrainTile::GetCellY() const { return patch_ ? patch_->Y0() + cellY_ : cellY_; }

int Z_TerrainTile::Compare(const Z_TerrainTile& a, const Z_TerrainTile& b) {
  // Tiles of one terrain share their layer and stage counts; any difference
  // there still orders them, so the order stays strict.
  if (a.layerCount_ != b.layerCount_) return a.layerCount_ < b.layerCount_ ? -1 : 1;
  // The first difference decides: handles 3, 7 against 3, 5 give 1. Both tiles have equal counts
  // by now, so a's bounds serve for b too.
  for (uint32_t i = 0; i < a.layerCount_; ++i) {
    if (a.stageCounts_[i] != b.stageCounts_[i]) return a.stageCounts_[i] < b.stageCounts_[i] ? -1 : 1;
    for (uint32_t s = 0; s < a.stageCounts_[i]; ++s)
      if (a.textures_[i][s] != b.textures_[i][s]) return a.textures_[i][s] < b.textures_[i][s] ? -1 : 1;
  }
  return 0;
}
