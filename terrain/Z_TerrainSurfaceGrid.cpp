/*
 * Keeps one type byte per block of vertices, row by row, and looks it up by position or by column
 * and row. ReadFromFile takes its dimensions from the terrain, whose sizes must be set first.
 * Lookups give 0 while there is no data and otherwise clamp to the last block.
 */
#include "terrain/Z_TerrainSurfaceGrid.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Truncate.h"
#include "terrain/Z_Terrain.h"

uint8_t Z_TerrainSurfaceGrid::GetTypeAt(float x, float y) const {
  return GetType(TruncateToIndex(x * invCellSize_), TruncateToIndex(y * invCellSize_));
}

uint8_t Z_TerrainSurfaceGrid::GetType(uint32_t col, uint32_t row) const {
  // Also guards the divisions below, since Clear leaves the block sizes at 0.
  if (data_.empty()) return 0;
  uint32_t c = col / blockW_, r = row / blockH_;
  if (c > gridW_ - 1) c = gridW_ - 1;
  if (r > gridH_ - 1) r = gridH_ - 1;
  return data_[size_t(r) * gridW_ + c];
}

uint32_t Z_TerrainSurfaceGrid::GetTypeQuad(uint32_t col, uint32_t row) const {
  if (data_.empty()) return 0;
  // A grid one block wide or high has no second column or row: repeat the last.
  const uint32_t lastC = gridW_ >= 2 ? gridW_ - 2 : 0, lastR = gridH_ >= 2 ? gridH_ - 2 : 0;
  uint32_t c = col / blockW_, r = row / blockH_;
  // Stops one block short of the end so that c + 1 is still a column: with 5 columns, c is at most
  // 3.
  if (c > lastC) c = lastC;
  if (r > lastR) r = lastR;
  const uint32_t c1 = c + 1 < gridW_ ? c + 1 : c, r1 = r + 1 < gridH_ ? r + 1 : r;
  auto at = [&](uint32_t cc, uint32_t rr) { return uint32_t(data_[size_t(rr) * gridW_ + cc]); };
  // Types 1, 2 in row r and 3, 4 in row r1 pack to 0x03040102.
  return at(c, r1) << 24 | at(c1, r1) << 16 | at(c, r) << 8 | at(c1, r);
}

bool Z_TerrainSurfaceGrid::ReadFromFile(Z_Terrain& terrain, Z_ByteReader& in) {
  Clear();
  uint32_t version = 0, blockW = 0, blockH = 0;
  if (!in.ReadU32(version)) return terrain.Fail("surface grid: short read");
  if (version != 100 && version != 101) return terrain.Fail("Invalid file version in Z_Terrain::Load()");
  if (!in.ReadU32(blockW) || !in.ReadU32(blockH)) return terrain.Fail("surface grid: short read");
  if (blockW == 0 || blockH == 0) return terrain.Fail("surface grid: block size 0");
  // Counts vertices, not cells, and rounds up: 65 vertices in blocks of 4 give 68 / 4 = 17. The
  // 64-bit sum keeps a huge block size from wrapping.
  const uint32_t gridW = static_cast<uint32_t>((uint64_t(terrain.VertsX()) + blockW - 1) / blockW);
  const uint32_t gridH = static_cast<uint32_t>((uint64_t(terrain.VertsY()) + blockH - 1) / blockH);
  // A 17 x 17 grid stores 289 bytes in version 101 but 16 * 16 = 256 in version 100.
  const uint64_t stored = version == 101 ? uint64_t(gridW) * gridH : uint64_t(gridW - 1) * (gridH - 1);
  if (!in.CanRead(stored)) return terrain.Fail("surface grid: short read");
  blockW_ = blockW;
  blockH_ = blockH;
  gridW_ = gridW;
  gridH_ = gridH;
  cellSize_ = terrain.CellSize();
  invCellSize_ = terrain.InvCellSize();
  width_ = terrain.Width();
  depth_ = terrain.Depth();
  cellsX_ = terrain.CellsX();
  cellsY_ = terrain.CellsY();
  vertsX_ = cellsX_ + 1;
  vertsY_ = cellsY_ + 1;
  data_.assign(size_t(gridW) * gridH, 0);
  if (version == 101) return in.ReadBytes(data_.data(), data_.size()) || terrain.Fail("surface grid: short read");
  // Version 100 leaves out the last row and column, which stay 0.
  for (uint32_t r = 0; r + 1 < gridH; ++r)
    if (!in.ReadBytes(&data_[size_t(r) * gridW], gridW - 1)) return terrain.Fail("surface grid: short read");
  return true;
}

void Z_TerrainSurfaceGrid::Clear() {
  blockW_ = blockH_ = gridW_ = gridH_ = 0;
  cellSize_ = invCellSize_ = width_ = depth_ = 0.0f;
  cellsX_ = cellsY_ = vertsX_ = vertsY_ = 0;
  data_.clear();
}
