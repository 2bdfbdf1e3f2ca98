#pragma once
#include <cstdint>
#include <vector>

class Z_ByteReader;
class Z_Terrain;

// The surface type of the ground, one byte per block of vertices.
class Z_TerrainSurfaceGrid {
 public:
  // The id at vertex (trunc(x / cellSize), trunc(y / cellSize)).
  uint8_t GetTypeAt(float x, float y) const;
  // The id of the block holding vertex (col, row); blocks past the last clamp to it.
  uint8_t GetType(uint32_t col, uint32_t row) const;
  // The ids of the 2 x 2 blocks from the block of (col, row), packed high to
  // low as (r+1, c), (r+1, c+1), (r, c), (r, c+1); a grid one block wide or
  // high repeats its last column or row.
  uint32_t GetTypeQuad(uint32_t col, uint32_t row) const;

  bool ReadFromFile(Z_Terrain& terrain, Z_ByteReader& in);
  void Clear();

  uint32_t BlockWidth() const { return blockW_; }
  uint32_t BlockHeight() const { return blockH_; }
  uint32_t GridWidth() const { return gridW_; }
  uint32_t GridHeight() const { return gridH_; }

 private:
  uint32_t blockW_ = 0, blockH_ = 0;
  uint32_t gridW_ = 0, gridH_ = 0;
  float cellSize_ = 0.0f, invCellSize_ = 0.0f, width_ = 0.0f, depth_ = 0.0f;
  uint32_t cellsX_ = 0, cellsY_ = 0, vertsX_ = 0, vertsY_ = 0;
  std::vector<uint8_t> data_;
};
