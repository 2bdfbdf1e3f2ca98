#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_Terrain;
using HZTEXTURE = uint32_t;

// 256 texture numbers shared by a terrain's palette grids; each slot's
// texture is taken from the texture cache when first asked for.
class Z_TerrainTexturePalette {
 public:
  static constexpr uint32_t kSlots = 256;
  static constexpr uint8_t kNoSlot = 255;

  Z_TerrainTexturePalette();
  ~Z_TerrainTexturePalette();
  Z_TerrainTexturePalette(const Z_TerrainTexturePalette&) = delete;
  Z_TerrainTexturePalette& operator=(const Z_TerrainTexturePalette&) = delete;

  // The slot's texture (loaded on first use); null for an empty slot.
  HZTEXTURE GetTexture(uint32_t slot);
  // 255 for -1 or a number in no slot 0..254.
  uint8_t FindByNumber(int32_t number) const;
  // 255 for null; 0 (the first slot) for a handle in no slot.
  uint8_t FindByTexture(HZTEXTURE texture) const;
  // Every number -1; the textures taken are given back to the cache.
  void Clear();
  bool ReadFromFile(Z_Terrain& terrain, Z_ByteReader& in);

  int32_t GetNumber(uint32_t slot) const { return slot < kSlots ? numbers_[slot] : -1; }
  void SetNumber(uint32_t slot, int32_t number);

 private:
  int32_t numbers_[kSlots];
  HZTEXTURE textures_[kSlots];
};
