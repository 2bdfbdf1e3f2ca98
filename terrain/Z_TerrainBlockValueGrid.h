#pragma once
#include <cstdint>
#include <vector>

class Z_ByteReader;
class Z_Terrain;

// One 32-bit value per block of cells, carried by the map and kept unread.
class Z_TerrainBlockValueGrid {
 public:
  bool ReadFromFile(Z_Terrain& terrain, Z_ByteReader& in);
  void Clear();

  uint32_t BlockWidth() const { return blockW_; }
  uint32_t BlockHeight() const { return blockH_; }
  const std::vector<int32_t>& Values() const { return values_; }

 private:
  uint32_t blockW_ = 0, blockH_ = 0;
  std::vector<int32_t> values_;
};
