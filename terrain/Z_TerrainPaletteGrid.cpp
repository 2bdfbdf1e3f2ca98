#include "terrain/Z_TerrainPaletteGrid.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Truncate.h"
#include "terrain/Z_Terrain.h"
#include "terrain/Z_TerrainTexturePalette.h"

bool Z_TerrainPaletteGrid::Init(Z_Terrain& terrain, uint32_t blockW, uint32_t blockH, uint8_t value) {
  Clear();
  if (blockW == 0 || blockH == 0) return false;
  terrain_ = &terrain;
  palette_ = &terrain.Palette();
  value_ = value;
  blockW_ = blockW;
  blockH_ = blockH;
  invBlockW_ = 1.0f / static_cast<float>(blockW);
  invBlockH_ = 1.0f / static_cast<float>(blockH);
  blockW1_ = blockW + 1;
  blockH1_ = blockH + 1;
  cellSize_ = terrain.CellSize();
  invCellSize_ = terrain.InvCellSize();
  width_ = terrain.Width();
  depth_ = terrain.Depth();
  cellsX_ = terrain.CellsX();
  cellsY_ = terrain.CellsY();
  gridW_ = static_cast<uint32_t>((uint64_t(cellsX_) + blockW - 1) / blockW);
  gridH_ = static_cast<uint32_t>((uint64_t(cellsY_) + blockH - 1) / blockH);
  data_.assign(size_t(gridW_) * gridH_, Z_TerrainTexturePalette::kNoSlot);
  return true;
}

uint32_t Z_TerrainPaletteGrid::BlockIndex(uint32_t x, uint32_t y) const {
  uint32_t bx = TruncateToIndex(static_cast<float>(x) * invBlockW_);
  uint32_t by = TruncateToIndex(static_cast<float>(y) * invBlockH_);
  if (bx > gridW_ - 1) bx = gridW_ - 1;
  if (by > gridH_ - 1) by = gridH_ - 1;
  return by * gridW_ + bx;
}

HZTEXTURE Z_TerrainPaletteGrid::GetTextureAt(uint32_t x, uint32_t y) const {
  if (data_.empty() || !palette_) return 0;
  const uint8_t slot = data_[BlockIndex(x, y)];
  return slot == Z_TerrainTexturePalette::kNoSlot ? 0 : palette_->GetTexture(slot);
}

void Z_TerrainPaletteGrid::SetTextureAt(uint32_t x, uint32_t y, int32_t number) {
  if (data_.empty() || !palette_) return;
  const uint32_t i = BlockIndex(x, y);
  const uint8_t slot = palette_->FindByNumber(number);
  if (data_[i] == slot) return;
  data_[i] = slot;
  terrain_->RefreshTileAt(x, y);
}

void Z_TerrainPaletteGrid::SetAllTextures(HZTEXTURE texture) {
  if (!palette_) return;
  const uint8_t slot = palette_->FindByTexture(texture);
  for (uint8_t& d : data_) d = slot;
  for (uint32_t y = 0; y < cellsY_; y += blockH_)
    for (uint32_t x = 0; x < cellsX_; x += blockW_) terrain_->RefreshTileAt(x, y);
}

void Z_TerrainPaletteGrid::Clear() {
  data_.clear();
  flag_ = 1;
  value_ = 0;
  terrain_ = nullptr;
  palette_ = nullptr;
  blockW_ = blockH_ = blockW1_ = blockH1_ = gridW_ = gridH_ = 0;
  invBlockW_ = invBlockH_ = 0.0f;
  cellSize_ = invCellSize_ = width_ = depth_ = 0.0f;
  cellsX_ = cellsY_ = 0;
}

bool Z_TerrainPaletteGrid::ReadFromFile(Z_Terrain& terrain, Z_ByteReader& in) {
  uint32_t version = 0, blockW = 0, blockH = 0;
  uint8_t value = 0, flag = 1;
  if (!in.ReadU32(version)) return terrain.Fail("palette grid: short read");
  if (version != 100) return terrain.Fail("Invalid file version in Z_Terrain::Load()");
  if (!in.ReadU32(blockW) || !in.ReadU32(blockH) || !in.ReadU8(value)) return terrain.Fail("palette grid: short read");
  if (blockW == 0 || blockH == 0) return terrain.Fail("palette grid: block size 0");
  const uint64_t count = ((uint64_t(terrain.CellsX()) + blockW - 1) / blockW) * ((uint64_t(terrain.CellsY()) + blockH - 1) / blockH);
  if (!in.CanRead(count + 1)) return terrain.Fail("palette grid: short read");
  Init(terrain, blockW, blockH, value);
  if (!in.ReadU8(flag) || !in.ReadBytes(data_.data(), data_.size())) return terrain.Fail("palette grid: short read");
  flag_ = flag;
  return true;
}
