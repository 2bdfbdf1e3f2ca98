#pragma once
#include <cstdint>
#include <vector>

class WaterBlock;
using HZTEXTURE = uint32_t;

// The unit a water surface culls and draws: a square of cells inside a block.
struct WaterPatch {
  std::vector<HZTEXTURE> textures;  // one per tiled layer, in layer order
  std::vector<uint16_t> strip;      // its wet cells' strip, patch-local (fixed at load)
  uint32_t originX = 0, originY = 0;  // in cells, relative to the block
  uint32_t cellX = 0, cellY = 0;      // the same in surface cells
  WaterBlock* block = nullptr;
  uint8_t allDry = 0;
};
