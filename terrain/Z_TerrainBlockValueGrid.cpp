/*
 * Reads a version, a block size and then one signed value per block; the count comes from the
 * terrain's cell counts, so those must be set first.
 */
#include "terrain/Z_TerrainBlockValueGrid.h"

#include "foundation/Z_ByteReader.h"
#include "terrain/Z_Terrain.h"
#include "terrain/Z_TerrainGridLayout.h"

bool Z_TerrainBlockValueGrid::ReadFromFile(Z_Terrain& terrain, Z_ByteReader& in) {
  Clear();
  uint32_t version = 0, blockW = 0, blockH = 0;
  if (!in.ReadU32(version)) return terrain.Fail("block value grid: short read");
  if (version != 100) return terrain.Fail("Invalid file version in Terrain Load");
  if (!in.ReadU32(blockW) || !in.ReadU32(blockH)) return terrain.Fail("block value grid: short read");
  if (blockW == 0 || blockH == 0) return terrain.Fail("block value grid: block size 0");
  const uint64_t count = Z_TerrainGridLayout::BlockCount(terrain.CellsX(), terrain.CellsY(), blockW, blockH);
  // Checked before the resize, so an oversized count fails without allocating and the loop below
  // can ignore read results.
  if (!in.CanRead(count, 4)) return terrain.Fail("block value grid: short read");
  // Members are set only after the last check, so a failed read leaves the grid empty.
  blockW_ = blockW;
  blockH_ = blockH;
  values_.resize(static_cast<size_t>(count));
  for (int32_t& v : values_) in.ReadI32(v);
  return true;
}

void Z_TerrainBlockValueGrid::Clear() {
  blockW_ = blockH_ = 0;
  values_.clear();
}
