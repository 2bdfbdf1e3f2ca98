/*
 * Keeps a texture number and a texture handle for each block of cells, in two parallel arrays. A
 * block whose number is not -1 and whose handle is not 0 owns one use in Z_TextureManager, which
 * must be released before either entry is overwritten. SetAllTextures lays down a borrowed handle
 * with number -1, so the same test skips it on release. After a change the setters refresh the
 * tiles, which cache handles of their own.
 */
#include "terrain/Z_TerrainTextureGrid.h"

#include "foundation/Z_ByteReader.h"
#include "render/Z_TextureManager.h"
#include "terrain/Z_Terrain.h"

Z_TerrainTextureGrid::~Z_TerrainTextureGrid() { Clear(); }

bool Z_TerrainTextureGrid::Init(Z_Terrain& terrain, uint32_t blockW, uint32_t blockH, uint8_t value) {
  Clear();
  if (!SetLayout(terrain, blockW, blockH, value)) return false;
  numbers_.assign(size_t(gridW_) * gridH_, -1);
  textures_.assign(size_t(gridW_) * gridH_, 0);
  return true;
}

HZTEXTURE Z_TerrainTextureGrid::GetTextureAt(uint32_t x, uint32_t y) const {
  return textures_.empty() ? 0 : textures_[BlockIndex(x, y)];
}

void Z_TerrainTextureGrid::SetTextureAt(uint32_t x, uint32_t y, int32_t number) {
  if (numbers_.empty()) return;
  const uint32_t i = BlockIndex(x, y);
  // Setting the same number again keeps the use already held and skips the tile refresh.
  if (numbers_[i] == number) return;
  if (numbers_[i] != -1 && textures_[i]) Z_TextureManager::ReleaseTexture(textures_[i]);
  textures_[i] = number != -1 ? Z_TextureManager::GetIndexedTexture(number) : 0;
  numbers_[i] = number;
  // Comes last, so that refreshed tiles find the new handle in the grid.
  RefreshTileAt(x, y);
}

void Z_TerrainTextureGrid::SetAllTextures(HZTEXTURE texture) {
  for (size_t i = 0; i < numbers_.size(); ++i) {
    if (numbers_[i] != -1 && textures_[i]) Z_TextureManager::ReleaseTexture(textures_[i]);
    numbers_[i] = -1;
    textures_[i] = texture;  // an overlay: no use is taken
  }
  RefreshAllTiles();
}

// Only blocks with a number hold a use of their texture; an overlay laid by
// SetAllTextures holds none and is left alone.
void Z_TerrainTextureGrid::Clear() {
  for (size_t i = 0; i < numbers_.size(); ++i)
    if (numbers_[i] != -1 && textures_[i]) Z_TextureManager::ReleaseTexture(textures_[i]);
  numbers_.clear();
  textures_.clear();
  ClearLayout();
}

// Expects a freshly sized grid, as Init leaves it: entries are overwritten without releasing what
// they held, and a -1 leaves the handle as it was.
bool Z_TerrainTextureGrid::ReadNumbers(Z_ByteReader& in) {
  if (!in.CanRead(numbers_.size(), 4)) {
    in.Fail();
    return false;
  }
  for (size_t i = 0; i < numbers_.size(); ++i) {
    int32_t n = -1;
    if (!in.ReadI32(n)) return false;
    // Number and handle are set together, block by block, so if a later read fails, Clear still
    // releases exactly the textures taken so far.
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
  // Version 100 stores components but no flag, 101 stores both, and 102 the flag alone. An absent
  // flag counts as 1.
  if (version < 102 && !in.ReadU32(components)) return terrain.Fail("texture grid: short read");
  if (!in.ReadU32(blockW) || !in.ReadU32(blockH) || !in.ReadU8(value)) return terrain.Fail("texture grid: short read");
  if (version > 100 && !in.ReadU8(flag)) return terrain.Fail("texture grid: short read");
  if (blockW == 0 || blockH == 0) return terrain.Fail("texture grid: block size 0");
  // Tested before Init, so a file too short for its numbers leaves the current grid untouched.
  if (!in.CanRead(BlockCount(terrain.CellsX(), terrain.CellsY(), blockW, blockH), 4))
    return terrain.Fail("texture grid: short read");
  Init(terrain, blockW, blockH, value);
  flag_ = flag;
  if (!ReadNumbers(in)) return terrain.Fail("texture grid: short read");
  if (version < 102) {
    // Files before 102 carry further 4-byte values after the numbers, which are passed over: with
    // blockW1_ and blockH1_ both 5 and 2 components, 50 values or 200 bytes. Dividing Remaining()
    // by 4 keeps the comparison clear of overflow in skipped * 4.
    const uint64_t skipped = uint64_t(blockW1_) * blockH1_ * components;
    if (skipped > in.Remaining() / 4 || !in.Skip(skipped * 4)) return terrain.Fail("texture grid: short read");
  }
  return true;
}
