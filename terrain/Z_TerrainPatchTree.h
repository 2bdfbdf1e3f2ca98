#pragma once
// The patches of a terrain, row by row, in a quadtree of bounding spheres.
#include <cstdint>
#include <memory>
#include <vector>

#include "terrain/Z_TerrainPatch.h"
#include "terrain/Z_TerrainQuadTree.h"

class Z_Terrain;

class Z_TerrainPatchTree {
 public:
  // Builds the patches (each with its tiles and tile tree) and the patch tree.
  void Init(Z_Terrain& terrain, uint32_t patchCellsX, uint32_t patchCellsY);
  void Clear();
  // Refreshes the textures of the tile holding map cell (x, y).
  void RefreshTileAt(uint32_t x, uint32_t y);
  // Walks the patch tree and every visible patch's tile tree; appends the
  // patches with visible tiles.
  void CollectVisible(std::vector<Z_TerrainPatch*>& visiblePatches);

  uint32_t PatchesX() const { return patchesX_; }
  uint32_t PatchesY() const { return patchesY_; }
  uint32_t PatchCount() const { return static_cast<uint32_t>(patches_.size()); }
  Z_TerrainPatch& Patch(uint32_t i) { return *patches_[i]; }
  const Z_TerrainQuadTree& Tree() const { return tree_; }

 private:
  uint32_t patchCellsX_ = 0, patchCellsY_ = 0;
  uint32_t patchesX_ = 0, patchesY_ = 0;
  Z_TerrainQuadTree tree_;
  std::vector<std::unique_ptr<Z_TerrainPatch>> patches_;
};
