#pragma once
#include <cstdint>
#include <vector>

class Z_ByteReader;
class Z_Terrain;
class Z_TerrainTexturePalette;
using HZTEXTURE = uint32_t;

// A palette slot per block of cells (grid kind 1), 255 for none. x and y are
// cell coordinates.
class Z_TerrainPaletteGrid {
 public:
  // Releases the old contents and sizes the grid over the terrain and its
  // palette; false for a block size of 0.
  bool Init(Z_Terrain& terrain, uint32_t blockW, uint32_t blockH, uint8_t value);
  HZTEXTURE GetTextureAt(uint32_t x, uint32_t y) const;
  void SetTextureAt(uint32_t x, uint32_t y, int32_t number);
  void SetAllTextures(HZTEXTURE texture);
  void Clear();
  bool ReadFromFile(Z_Terrain& terrain, Z_ByteReader& in);

  uint32_t BlockWidth() const { return blockW_; }
  uint32_t BlockHeight() const { return blockH_; }
  uint32_t GridWidth() const { return gridW_; }
  uint32_t GridHeight() const { return gridH_; }
  uint8_t Value() const { return value_; }
  uint8_t Flag() const { return flag_; }
  uint8_t GetSlot(uint32_t bx, uint32_t by) const { return data_[by * gridW_ + bx]; }

 private:
  uint32_t BlockIndex(uint32_t x, uint32_t y) const;

  uint8_t flag_ = 1;
  uint8_t value_ = 0;
  Z_Terrain* terrain_ = nullptr;
  Z_TerrainTexturePalette* palette_ = nullptr;
  uint32_t blockW_ = 0, blockH_ = 0;
  float invBlockW_ = 0.0f, invBlockH_ = 0.0f;
  uint32_t blockW1_ = 0, blockH1_ = 0;
  uint32_t gridW_ = 0, gridH_ = 0;
  float cellSize_ = 0.0f, invCellSize_ = 0.0f, width_ = 0.0f, depth_ = 0.0f;
  uint32_t cellsX_ = 0, cellsY_ = 0;
  std::vector<uint8_t> data_;
};
