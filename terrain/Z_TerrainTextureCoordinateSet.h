#pragma once
#include <cstdint>
#include <vector>

class Z_ByteReader;
class Z_Terrain;

// Texture coordinates for the vertices of one repeating tile of tileW x tileH
// cells, with optional per-tile u and v offsets.
class Z_TerrainTextureCoordinateSet {
 public:
  // False when tileW or tileH is 0 or components is not 1..4.
  bool Init(const Z_Terrain& terrain, uint32_t tileW, uint32_t tileH, uint32_t components, bool withOffsets);
  // Coordinates spread evenly over the tile (u across, v down from 1).
  void Generate();
  float GetComponent(uint32_t i, uint32_t c) const { return coordinates_[static_cast<uint64_t>(i) * components_ + c]; }
  // All entries' components in a row (Components() floats per entry).
  const float* Coordinates() const { return coordinates_.data(); }
  bool ReadFromFile(Z_Terrain& terrain, Z_ByteReader& in);
  void Clear();

  uint32_t TileWidth() const { return tileW_; }
  uint32_t TileHeight() const { return tileH_; }
  uint32_t Columns() const { return cols_; }
  uint32_t Rows() const { return rows_; }
  uint32_t Count() const { return count_; }
  uint32_t BlocksX() const { return blocksX_; }
  uint32_t BlocksY() const { return blocksY_; }
  uint32_t BlockCount() const { return blockCount_; }
  bool HasOffsets() const { return hasOffsets_ != 0; }
  uint32_t Components() const { return components_; }
  uint32_t Slot() const { return slot_; }
  void SetSlot(uint32_t slot) { slot_ = slot; }
  float GetUOffset(uint32_t block) const { return uOffsets_[block]; }
  float GetVOffset(uint32_t block) const { return vOffsets_[block]; }

 private:
  const Z_Terrain* terrain_ = nullptr;
  uint32_t tileW_ = 0, tileH_ = 0;
  float invTileW_ = 0.0f, invTileH_ = 0.0f;
  uint32_t cols_ = 0, rows_ = 0, count_ = 0;
  uint32_t blocksX_ = 0, blocksY_ = 0, blockCount_ = 0;
  uint8_t hasOffsets_ = 0;
  uint32_t slot_ = 0;
  uint32_t components_ = 0;
  std::vector<float> coordinates_;
  std::vector<float> uOffsets_, vOffsets_;
};
