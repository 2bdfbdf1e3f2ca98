/*
 * Builds or loads the texture coordinates of one repeating terrain tile. Init sizes all the arrays
 * from the tile and terrain dimensions, and Generate or ReadFromFile then fills them. Coordinates
 * are stored row by row, components side by side, so entry (column k, row j) starts at (j * cols_
 * + k) * components_. ReadFromFile runs Init itself, after checking the header.
 */
#include "terrain/Z_TerrainTextureCoordinateSet.h"

#include "foundation/Z_ByteReader.h"
#include "terrain/Z_Terrain.h"

namespace {

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// Clears first, so a refused size leaves an empty set instead of the previous contents.
bool Z_TerrainTextureCoordinateSet::Init(const Z_Terrain& terrain, uint32_t tileW, uint32_t tileH, uint32_t components,
                                         bool withOffsets) {
  Clear();
  if (tileW == 0 || tileH == 0 || components < 1 || components > 4) return false;
  terrain_ = &terrain;
  tileW_ = tileW;
  tileH_ = tileH;
  invTileW_ = 1.0f / static_cast<float>(tileW);
  invTileH_ = 1.0f / static_cast<float>(tileH);
  // Vertices lie on both edges of the tile, hence one more than its cells each way.
  cols_ = tileW + 1;
  rows_ = tileH + 1;
  count_ = cols_ * rows_;
  // Rounds up so that a partly covered tile at the edge still counts: 10 cells with tileW 4 give
  // (10 + 3) / 4 = 3 blocks. The sum is made in 64 bits so that it can't wrap.
  blocksX_ = static_cast<uint32_t>((uint64_t(terrain.CellsX()) + tileW - 1) / tileW);
  blocksY_ = static_cast<uint32_t>((uint64_t(terrain.CellsY()) + tileH - 1) / tileH);
  blockCount_ = blocksX_ * blocksY_;
  components_ = components;
  coordinates_.assign(size_t(count_) * components, 0.0f);
  if (withOffsets) {
    uOffsets_.assign(blockCount_, 0.0f);
    vOffsets_.assign(blockCount_, 0.0f);
  }
  hasOffsets_ = withOffsets ? 1 : 0;
  return true;
}

void Z_TerrainTextureCoordinateSet::Generate() {
  if (coordinates_.empty()) return;
  // Each reciprocal is rounded to a float once, then multiplied.
  const float du = 1.0f / static_cast<float>(cols_ - 1);
  const float dv = 1.0f / static_cast<float>(rows_ - 1);
  for (uint32_t j = 0; j < rows_; ++j) {
    for (uint32_t k = 0; k < cols_; ++k) {
      float* e = &coordinates_[(size_t(j) * cols_ + k) * components_];
      for (uint32_t c = 0; c < components_; ++c) e[c] = 0.0f;
      // With 3 or 4 components the entries stay all zero.
      if (components_ <= 2) e[0] = Clamp01(static_cast<float>(k) * du);
      // Row 0 gets v = 1 and the last row 0: with tileH 4, row 1 gets 1 - 0.25 = 0.75.
      if (components_ == 2) e[1] = Clamp01(1.0f - static_cast<float>(j) * dv);
    }
  }
}

bool Z_TerrainTextureCoordinateSet::ReadFromFile(Z_Terrain& terrain, Z_ByteReader& in) {
  uint32_t version = 0, tileW = 0, tileH = 0, components = 0, slot = 0;
  if (!in.ReadU32(version)) return terrain.Fail("coordinate set: short read");
  if (version != 100 && version != 101)
    return terrain.Fail("Invalid version in Z_TerrainTextureCoordinateSet::ReadFromFile");
  if (!in.ReadU32(tileW) || !in.ReadU32(tileH) || !in.ReadU32(components))
    return terrain.Fail("coordinate set: short read");
  if (tileW == 0 || tileH == 0 || components < 1 || components > 4)
    return terrain.Fail("coordinate set: bad tile size or component count");
  const uint64_t values = (uint64_t(tileW) + 1) * (uint64_t(tileH) + 1) * components;
  // The extra value is the slot word stored ahead of the floats. Checking here keeps a short file
  // from reaching the allocation in Init.
  if (!in.CanRead(values + 1, 4)) return terrain.Fail("coordinate set: short read");
  // Passes false because the offset flag comes after the coordinates in the file; the offset
  // arrays are sized below.
  Init(terrain, tileW, tileH, components, false);
  if (!in.ReadU32(slot)) return terrain.Fail("coordinate set: short read");
  slot_ = slot;
  for (float& f : coordinates_)
    if (!in.ReadF32(f)) return terrain.Fail("coordinate set: short read");
  if (version == 101) {
    uint8_t hasOffsets = 0;
    if (!in.ReadU8(hasOffsets)) return terrain.Fail("coordinate set: short read");
    hasOffsets_ = hasOffsets;
    if (hasOffsets) {
      // One check covers both arrays, so the reads below go untested. All u offsets come first,
      // then all v offsets.
      if (!in.CanRead(uint64_t(blockCount_) * 2, 4)) return terrain.Fail("coordinate set: short read");
      uOffsets_.resize(blockCount_);
      vOffsets_.resize(blockCount_);
      for (float& f : uOffsets_) in.ReadF32(f);
      for (float& f : vOffsets_) in.ReadF32(f);
    }
  }
  return true;
}

void Z_TerrainTextureCoordinateSet::Clear() {
  terrain_ = nullptr;
  tileW_ = tileH_ = cols_ = rows_ = count_ = blocksX_ = blocksY_ = blockCount_ = 0;
  invTileW_ = invTileH_ = 0.0f;
  hasOffsets_ = 0;
  slot_ = 0;
  components_ = 0;
  coordinates_.clear();
  uOffsets_.clear();
  vOffsets_.clear();
}
