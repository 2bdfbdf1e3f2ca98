/*
 * Maps palette slots to textures, loading each one on demand. ReadFromFile and SetNumber store
 * numbers alone; GetTexture takes the texture on the first request and keeps its handle. A
 * non-zero handle therefore stands for one use owed to the cache, paid back by SetNumber, Clear or
 * the destructor.
 */
#include "terrain/Z_TerrainTexturePalette.h"

#include "foundation/Z_ByteReader.h"
#include "render/Z_TextureManager.h"
#include "terrain/Z_Terrain.h"

Z_TerrainTexturePalette::Z_TerrainTexturePalette() {
  for (uint32_t i = 0; i < kSlots; ++i) {
    numbers_[i] = -1;
    textures_[i] = 0;
  }
}

Z_TerrainTexturePalette::~Z_TerrainTexturePalette() { Clear(); }

HZTEXTURE Z_TerrainTexturePalette::GetTexture(uint32_t slot) {
  if (slot >= kSlots) return 0;
  if (textures_[slot]) return textures_[slot];
  if (numbers_[slot] == -1) return 0;
  // If this yields 0, nothing is cached and the next call asks again.
  textures_[slot] = Z_TextureManager::GetIndexedTexture(numbers_[slot]);
  return textures_[slot];
}

// The search stops before slot 255, whose index would read as kNoSlot. -1 is turned away first
// because it would match an empty slot.
uint8_t Z_TerrainTexturePalette::FindByNumber(int32_t number) const {
  if (number == -1) return kNoSlot;
  for (uint32_t i = 0; i < kNoSlot; ++i)
    if (numbers_[i] == number) return static_cast<uint8_t>(i);
  return kNoSlot;
}

uint8_t Z_TerrainTexturePalette::FindByTexture(HZTEXTURE texture) const {
  if (!texture) return kNoSlot;
  for (uint32_t i = 0; i < kNoSlot; ++i)
    if (textures_[i] == texture) return static_cast<uint8_t>(i);
  return 0;
}

void Z_TerrainTexturePalette::SetNumber(uint32_t slot, int32_t number) {
  if (slot >= kSlots || numbers_[slot] == number) return;
  if (textures_[slot]) Z_TextureManager::ReleaseTexture(textures_[slot]);
  // The zero handle makes the next GetTexture load the new number.
  textures_[slot] = 0;
  numbers_[slot] = number;
}

// Each texture was taken from the cache with one use; dropping the handle
// without giving the use back would keep it loaded for good.
void Z_TerrainTexturePalette::Clear() {
  for (uint32_t i = 0; i < kSlots; ++i) {
    if (textures_[i]) Z_TextureManager::ReleaseTexture(textures_[i]);
    textures_[i] = 0;
    numbers_[i] = -1;
  }
}

bool Z_TerrainTexturePalette::ReadFromFile(Z_Terrain& terrain, Z_ByteReader& in) {
  // Old handles must go before new numbers arrive, or GetTexture would keep returning the previous
  // textures.
  Clear();
  uint32_t version = 0;
  if (!in.ReadU32(version)) return terrain.Fail("texture palette: short read");
  if (version != 100) return terrain.Fail("Invalid file version in Z_Terrain::Load()");
  for (uint32_t i = 0; i < kSlots; ++i)
    if (!in.ReadI32(numbers_[i])) return terrain.Fail("texture palette: short read");
  return true;
}
