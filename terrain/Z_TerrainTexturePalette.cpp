#include "terrain/Z_TerrainTexturePalette.h"

Z_TerrainTexturePalette::Z_TerrainTexturePalette() {
  for (uint32_t i = 0; i < kSlots; ++i) {
    numbers_[i] = -1;
    textures_[i] = 0;
  }
}

Z_TerrainTexturePalette::~Z_TerrainTexturePalette() {}
