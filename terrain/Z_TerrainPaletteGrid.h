#pragma once
#include <cstdint>
#include <vector>

#include "terrain/Z_TerrainGridLayout.h"

class Z_ByteReader;
class Z_Terrain;
class Z_TerrainTexturePalette;
using HZTEXTURE = uint32_t;

// A palette slot per block of cells (grid kind 1), 255 for none. x and y are
// cell coordinates.
class Z_TerrainPaletteGrid : public Z_TerrainGridLayout {
 public:
  // Releases the old contents and sizes the grid over the terrain and its
  // palette; false for a block size of 0.
  bool Init(Z_Terrain& terrain, uint32_t blockW, uint32_t blockH, uint8_t value);
  HZTEXTURE GetTextureAt(uint32_t x, uint32_t y) const;
  void SetTextureAt(uint32_t x, uint32_t y, int32_t number);
  void SetAllTextures(HZTEXTURE texture);
  void Clear();
  bool ReadFromFile(Z_Terrain& terrain, Z_ByteReader& in);

  uint8_t GetSlot(uint32_t bx, uint32_t by) const { return data_[by * gridW_ + bx]; }

 private:
  Z_TerrainTexturePalette* palette_ = nullptr;
  std::vector<uint8_t> data_;
};
