/*
 * Cuts the terrain into patches, row by row, and hangs them in a quadtree whose leaf spheres are
 * copied from each patch's own tile tree. Init therefore finishes the patches before it fills the
 * leaves. CollectVisible walks the tree and passes the inside flag on to each patch it reaches, so
 * the culling carries on among that patch's tiles without repeating tests already settled.
 */
#include "terrain/Z_TerrainPatchTree.h"

#include "terrain/Z_Terrain.h"

void Z_TerrainPatchTree::Init(Z_Terrain& terrain, uint32_t patchCellsX, uint32_t patchCellsY) {
  Clear();
  if (!patchCellsX || !patchCellsY) return;
  patchCellsX_ = patchCellsX;
  patchCellsY_ = patchCellsY;
  const uint32_t cellsX = terrain.CellsX(), cellsY = terrain.CellsY();
  // Rounds up so that a remainder gets a narrower patch: 100 cells in patches of 32 give (100 +
  // 31) / 32 = 4 columns, the last 100 - 96 = 4 cells wide.
  patchesX_ = (cellsX + patchCellsX - 1) / patchCellsX;
  patchesY_ = (cellsY + patchCellsY - 1) / patchCellsY;
  patches_.reserve(static_cast<size_t>(patchesX_) * patchesY_);
  for (uint32_t i = 0; i < patchesY_; ++i) {
    for (uint32_t j = 0; j < patchesX_; ++j) {
      const uint32_t x0 = j * patchCellsX, y0 = i * patchCellsY;
      const uint32_t w = cellsX - x0 < patchCellsX ? cellsX - x0 : patchCellsX;
      const uint32_t h = cellsY - y0 < patchCellsY ? cellsY - y0 : patchCellsY;
      patches_.push_back(std::make_unique<Z_TerrainPatch>());
      patches_.back()->Init(terrain, x0, y0, w, h);
    }
  }
  tree_.Build(patchesX_, patchesY_);
  for (Z_TerrainQuadTree::Node& node : tree_.nodes) {
    if (node.flags != Z_TerrainQuadTree::kLeaf) continue;
    // Must match the row-by-row order of the push_back above.
    node.index = static_cast<int32_t>(node.a + node.b * patchesX_);
    const Z_TerrainQuadTree& tiles = patches_[static_cast<size_t>(node.index)]->Tree();
    node.centre = tiles.centre;
    node.radius = tiles.radius;
  }
  // Needs the leaf spheres set just before.
  tree_.MergeBounds();
}

void Z_TerrainPatchTree::Clear() {
  patches_.clear();
  tree_.Clear();
  patchCellsX_ = patchCellsY_ = patchesX_ = patchesY_ = 0;
}

void Z_TerrainPatchTree::RefreshTileAt(uint32_t x, uint32_t y) {
  if (!patchCellsX_ || !patchCellsY_) return;
  const uint32_t j = x / patchCellsX_, i = y / patchCellsY_;
  if (i >= patchesY_ || j >= patchesX_) return;
  Z_TerrainPatch& patch = *patches_[static_cast<size_t>(i) * patchesX_ + j];
  const int32_t tile = patch.FindTile(x - patch.X0(), y - patch.Y0());
  if (tile >= 0) patch.Tile(static_cast<uint32_t>(tile)).Refresh();
}

void Z_TerrainPatchTree::CollectVisible(std::vector<Z_TerrainPatch*>& visiblePatches) {
  tree_.Walk(false, [&](const Z_TerrainQuadTree::Node& leaf, bool inside) {
    Z_TerrainPatch* patch = patches_[static_cast<size_t>(leaf.index)].get();
    patch->CollectVisible(inside);
    if (!patch->VisibleTiles().empty()) visiblePatches.push_back(patch);
  });
}
