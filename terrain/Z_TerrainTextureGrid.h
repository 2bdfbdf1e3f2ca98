#pragma once
#include <cstdint>
#include <vector>

#include "terrain/Z_TerrainGridLayout.h"

class Z_ByteReader;
class Z_Terrain;
using HZTEXTURE = uint32_t;

// A texture per block of cells (grid kind 0): each block's number in the
// texture archive (-1 none) and its texture, holding one cache reference.
// x and y are cell coordinates.
class Z_TerrainTextureGrid : public Z_TerrainGridLayout {
 public:
  Z_TerrainTextureGrid() = default;
  ~Z_TerrainTextureGrid();
  Z_TerrainTextureGrid(const Z_TerrainTextureGrid&) = delete;
  Z_TerrainTextureGrid& operator=(const Z_TerrainTextureGrid&) = delete;

  // Releases the old contents and sizes the grid over the terrain; false for
  // a block size of 0.
  bool Init(Z_Terrain& terrain, uint32_t blockW, uint32_t blockH, uint8_t value);
  // The texture of the block under the cell; blocks past the last clamp to it.
  HZTEXTURE GetTextureAt(uint32_t x, uint32_t y) const;
  void SetTextureAt(uint32_t x, uint32_t y, int32_t number);
  // Every block shows the texture without holding a reference (an overlay).
  void SetAllTextures(HZTEXTURE texture);
  void Clear();
  // Reads a sub-block of version 100..102.
  bool ReadFromFile(Z_Terrain& terrain, Z_ByteReader& in);
  // Reads gridW x gridH texture numbers and takes their textures.
  bool ReadNumbers(Z_ByteReader& in);

  int32_t GetNumber(uint32_t bx, uint32_t by) const { return numbers_[by * gridW_ + bx]; }

 private:
  std::vector<int32_t> numbers_;
  std::vector<HZTEXTURE> textures_;
};
