/*
 * Stores one palette slot per block and turns it into a texture through the terrain's palette,
 * which it points to but does not own. Init sizes the storage, and ReadFromFile goes through Init
 * before filling it. While the grid is cleared, lookups give 0 and changes do nothing.
 */
#include "terrain/Z_TerrainPaletteGrid.h"

#include "foundation/Z_ByteReader.h"
#include "terrain/Z_Terrain.h"
#include "terrain/Z_TerrainTexturePalette.h"

// Clear runs first, so a refused block size leaves an empty grid, not the previous one.
bool Z_TerrainPaletteGrid::Init(Z_Terrain& terrain, uint32_t blockW, uint32_t blockH, uint8_t value) {
  Clear();
  if (!SetLayout(terrain, blockW, blockH, value)) return false;
  palette_ = &terrain.Palette();
  data_.assign(size_t(gridW_) * gridH_, Z_TerrainTexturePalette::kNoSlot);
  return true;
}

HZTEXTURE Z_TerrainPaletteGrid::GetTextureAt(uint32_t x, uint32_t y) const {
  // The empty test also protects BlockIndex, whose clamp needs a grid of at least one block.
  if (data_.empty() || !palette_) return 0;
  const uint8_t slot = data_[BlockIndex(x, y)];
  return slot == Z_TerrainTexturePalette::kNoSlot ? 0 : palette_->GetTexture(slot);
}

void Z_TerrainPaletteGrid::SetTextureAt(uint32_t x, uint32_t y, int32_t number) {
  if (data_.empty() || !palette_) return;
  const uint32_t i = BlockIndex(x, y);
  const uint8_t slot = palette_->FindByNumber(number);
  // An unchanged slot skips the tile refresh.
  if (data_[i] == slot) return;
  data_[i] = slot;
  RefreshTileAt(x, y);
}

void Z_TerrainPaletteGrid::SetAllTextures(HZTEXTURE texture) {
  if (!palette_) return;
  const uint8_t slot = palette_->FindByTexture(texture);
  for (uint8_t& d : data_) d = slot;
  RefreshAllTiles();
}

void Z_TerrainPaletteGrid::Clear() {
  data_.clear();
  palette_ = nullptr;
  ClearLayout();
}

bool Z_TerrainPaletteGrid::ReadFromFile(Z_Terrain& terrain, Z_ByteReader& in) {
  uint32_t version = 0, blockW = 0, blockH = 0;
  uint8_t value = 0, flag = 1;
  if (!in.ReadU32(version)) return terrain.Fail("palette grid: short read");
  if (version != 100) return terrain.Fail("Invalid file version in Z_Terrain::Load()");
  if (!in.ReadU32(blockW) || !in.ReadU32(blockH) || !in.ReadU8(value)) return terrain.Fail("palette grid: short read");
  if (blockW == 0 || blockH == 0) return terrain.Fail("palette grid: block size 0");
  // Checked before Init, so a short file neither allocates storage nor disturbs the current
  // contents. The extra byte is the flag: 10 x 10 cells in 4 x 4 blocks need 3 * 3 + 1 = 10 bytes.
  if (!in.CanRead(BlockCount(terrain.CellsX(), terrain.CellsY(), blockW, blockH) + 1))
    return terrain.Fail("palette grid: short read");
  Init(terrain, blockW, blockH, value);
  if (!in.ReadU8(flag) || !in.ReadBytes(data_.data(), data_.size())) return terrain.Fail("palette grid: short read");
  // Set only now because Init, through ClearLayout, puts flag_ back to 1.
  flag_ = flag;
  return true;
}
