#include "terrain/Z_TerrainTextureGrid.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Truncate.h"
#include "render/Z_TextureManager.h"
#include "terrain/Z_Terrain.h"

Z_TerrainTextureGrid::~Z_TerrainTextureGrid() { Clear(); }

bool Z_TerrainTextureGrid::Init(Z_Terrain& terrain, uint32_t blockW, uint32_t blockH, uint8_t value) {
  Clear();
  if (blockW == 0 || blockH == 0) return false;
  terrain_ = &terrain;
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
  numbers_.assign(size_t(gridW_) * gridH_, -1);
  textures_.assign(size_t(gridW_) * gridH_, 0);
  return true;
}

uint32_t Z_TerrainTextureGrid::BlockIndex(uint32_t x, uint32_t y) const {
  uint32_t bx = TruncateToIndex(static_cast<float>(x) * invBlockW_);
  uint32_t by = TruncateToIndex(static_cast<float>(y) * invBlockH_);
  if (bx > gridW_ - 1) bx = gridW_ - 1;
  if (by > gridH_ - 1) by = gridH_ - 1;
  return by * gridW_ + bx;
}

HZTEXTURE Z_TerrainTextureGrid::GetTextureAt(uint32_t x, uint32_t y) const {
  return textures_.empty() ? 0 : textures_[BlockIndex(x, y)];
}

void Z_TerrainTextureGrid::SetTextureAt(uint32_t x, uint32_t y, int32_t number) {
  if (numbers_.empty()) return;
  const uint32_t i = BlockIndex(x, y);
  if (numbers_[i] == number) return;
  if (numbers_[i] != -1 && textures_[i]) Z_TextureManager::ReleaseTexture(textures_[i]);
  textures_[i] = number != -1 ? Z_TextureManager::GetIndexedTexture(number) : 0;
  numbers_[i] = number;
  if (terrain_) terrain_->RefreshTileAt(x, y);
}

void Z_TerrainTextureGrid::SetAllTextures(HZTEXTURE texture) {
  for (size_t i = 0; i < numbers_.size(); ++i) {
    if (numbers_[i] != -1 && textures_[i]) Z_TextureManager::ReleaseTexture(textures_[i]);
    numbers_[i] = -1;
    textures_[i] = texture;  // an overlay: no use is taken
  }
  if (!terrain_) return;
  for (uint32_t y = 0; y < cellsY_; y += blockH_)
    for (uint32_t x = 0; x < cellsX_; x += blockW_) terrain_->RefreshTileAt(x, y);
}

// Only blocks with a number hold a use of their texture; an overlay laid by
// SetAllTextures holds none and is left alone.
void Z_TerrainTextureGrid::Clear() {
  for (size_t i = 0; i < numbers_.size(); ++i)
    if (numbers_[i] != -1 && textures_[i]) Z_TextureManager::ReleaseTexture(textures_[i]);
  numbers_.clear();
  textures_.clear();
  flag_ = 1;
  value_ = 0;
  terrain_ = nullptr;
  blockW_ = blockH_ = blockW1_ = blockH1_ = gridW_ = gridH_ = 0;
  invBlockW_ = invBlockH_ = 0.0f;
  cellSize_ = invCellSize_ = width_ = depth_ = 0.0f;
  cellsX_ = cellsY_ = 0;
}

bool Z_TerrainTextureGrid::ReadNumbers(Z_ByteReader& in) {
  if (!in.CanRead(numbers_.size(), 4)) {
    in.Fail();
    return false;
  }
  for (size_t i = 0; i < numbers_.size(); ++i) {
    int32_t n = -1;
    if (!in.ReadI32(n)) return false;
    numbers_[i] = n;
    if (n != -1) textures_[i] = Z_TextureManager::GetIndexedTexture(n);
  }
  return true;
}

bool Z_TerrainTextureGrid::ReadFromFile(Z_Terrain& terrain, Z_ByteReader& in) {
  uint32_t version = 0, components = 0, blockW = 0, blockH = 0;
  uint8_t value = 0, flag = 1;
  if (!in.ReadU32(version)) return terrain.Fail("texture grid: short read");
  if (version < 100 || version > 102) return terrain.Fail("Invalid file version in Z_Terrain::Load()");
  if (version < 102 && !in.ReadU32(components)) return terrain.Fail("texture grid: short read");
  if (!in.ReadU32(blockW) || !in.ReadU32(blockH) || !in.ReadU8(value)) return terrain.Fail("texture grid: short read");
  if (version > 100 && !in.ReadU8(flag)) return terrain.Fail("texture grid: short read");
  if (blockW == 0 || blockH == 0) return terrain.Fail("texture grid: block size 0");
  const uint64_t count = ((uint64_t(terrain.CellsX()) + blockW - 1) / blockW) * ((uint64_t(terrain.CellsY()) + blockH - 1) / blockH);
  if (!in.CanRead(count, 4)) return terrain.Fail("texture grid: short read");
  Init(terrain, blockW, blockH, value);
  flag_ = flag;
  if (!ReadNumbers(in)) return terrain.Fail("texture grid: short read");
  if (version < 102) {
    const uint64_t skipped = uint64_t(blockW1_) * blockH1_ * components;
    if (skipped > in.Remaining() / 4 || !in.Skip(skipped * 4)) return terrain.Fail("texture grid: short read");
  }
  return true;
}
