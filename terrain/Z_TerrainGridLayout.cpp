/*
 * Lays blocks of cells over the terrain for the texture grids built on it. SetLayout copies the
 * terrain's sizes and derives block counts and reciprocals from them, and BlockIndex uses these to
 * turn a cell into an index into row-by-row storage. The sizes are copies, so a change in the
 * terrain's dimensions needs a new SetLayout.
 */
#include "terrain/Z_TerrainGridLayout.h"

#include "foundation/Z_Truncate.h"
#include "terrain/Z_Terrain.h"

// Rounds up on each axis so that a partial block counts: 10 cells in blocks of 4 give (10 + 3) / 4
// = 3.
uint64_t Z_TerrainGridLayout::BlockCount(uint64_t cellsX, uint64_t cellsY, uint32_t blockW, uint32_t blockH) {
  return ((cellsX + blockW - 1) / blockW) * ((cellsY + blockH - 1) / blockH);
}

bool Z_TerrainGridLayout::SetLayout(Z_Terrain& terrain, uint32_t blockW, uint32_t blockH, uint8_t value) {
  if (blockW == 0 || blockH == 0) return false;
  terrain_ = &terrain;
  value_ = value;
  blockW_ = blockW;
  blockH_ = blockH;
  invBlockW_ = 1.0f / static_cast<float>(blockW);
  invBlockH_ = 1.0f / static_cast<float>(blockH);
  blockW1_ = blockW + 1;
  blockH1_ = blockH + 1;
  cellSize_ = terrain.CellSize();
  invCellSize_ = terrain.InvCellSize();
  width_ = terrain.Width();
  depth_ = terrain.Depth();
  cellsX_ = terrain.CellsX();
  cellsY_ = terrain.CellsY();
  gridW_ = static_cast<uint32_t>((uint64_t(cellsX_) + blockW - 1) / blockW);
  gridH_ = static_cast<uint32_t>((uint64_t(cellsY_) + blockH - 1) / blockH);
  return true;
}

void Z_TerrainGridLayout::ClearLayout() {
  flag_ = 1;
  value_ = 0;
  terrain_ = nullptr;
  blockW_ = blockH_ = blockW1_ = blockH1_ = gridW_ = gridH_ = 0;
  invBlockW_ = invBlockH_ = 0.0f;
  cellSize_ = invCellSize_ = width_ = depth_ = 0.0f;
  cellsX_ = cellsY_ = 0;
}

uint32_t Z_TerrainGridLayout::BlockIndex(uint32_t x, uint32_t y) const {
  uint32_t bx = TruncateToIndex(static_cast<float>(x) * invBlockW_);
  uint32_t by = TruncateToIndex(static_cast<float>(y) * invBlockH_);
  // Needs a set layout: with gridW_ at 0, gridW_ - 1 wraps to the largest uint32_t and the clamp
  // bounds nothing.
  if (bx > gridW_ - 1) bx = gridW_ - 1;
  if (by > gridH_ - 1) by = gridH_ - 1;
  return by * gridW_ + bx;
}

void Z_TerrainGridLayout::RefreshTileAt(uint32_t x, uint32_t y) const {
  if (terrain_) terrain_->RefreshTileAt(x, y);
}

void Z_TerrainGridLayout::RefreshAllTiles() const {
  if (!terrain_) return;
  // A step of 0 would never end; SetLayout refuses it, and ClearLayout zeroes the steps together
  // with terrain_.
  for (uint32_t y = 0; y < cellsY_; y += blockH_)
    for (uint32_t x = 0; x < cellsX_; x += blockW_) terrain_->RefreshTileAt(x, y);
}
