#pragma once
#include <cstdint>

class Z_Terrain;

// How a texture grid of either kind lies over the terrain: blocks of
// blockW x blockH cells, gridW x gridH of them, and the terrain's sizes it
// was made for. x and y are cell coordinates.
class Z_TerrainGridLayout {
 public:
  uint32_t BlockWidth() const { return blockW_; }
  uint32_t BlockHeight() const { return blockH_; }
  uint32_t GridWidth() const { return gridW_; }
  uint32_t GridHeight() const { return gridH_; }
  uint8_t Value() const { return value_; }
  uint8_t Flag() const { return flag_; }

  // Blocks over cellsX x cellsY cells, in 64 bits; blockW and blockH not 0.
  static uint64_t BlockCount(uint64_t cellsX, uint64_t cellsY, uint32_t blockW, uint32_t blockH);

 protected:
  // Sizes the layout over the terrain; false (and nothing set) for a block size of 0.
  bool SetLayout(Z_Terrain& terrain, uint32_t blockW, uint32_t blockH, uint8_t value);
  void ClearLayout();
  // The block under the cell, clamped to the last column and row.
  uint32_t BlockIndex(uint32_t x, uint32_t y) const;
  void RefreshTileAt(uint32_t x, uint32_t y) const;
  // Refreshes the tile at the origin of every block.
  void RefreshAllTiles() const;

  uint8_t flag_ = 1;
  uint8_t value_ = 0;
  Z_Terrain* terrain_ = nullptr;
  uint32_t blockW_ = 0, blockH_ = 0;
  float invBlockW_ = 0.0f, invBlockH_ = 0.0f;
  uint32_t blockW1_ = 0, blockH1_ = 0;
  uint32_t gridW_ = 0, gridH_ = 0;
  float cellSize_ = 0.0f, invCellSize_ = 0.0f, width_ = 0.0f, depth_ = 0.0f;
  uint32_t cellsX_ = 0, cellsY_ = 0;
};
