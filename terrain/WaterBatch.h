#pragma once
#include <cstdint>
#include <vector>

using HZTEXTURE = uint32_t;

// One draw call of a water pass: a run of patches with the same textures.
struct WaterBatch {
  uint32_t firstIndex = 0;
  uint32_t primitiveCount = 0;
  std::vector<HZTEXTURE> textures;  // one per layer, 0 for a disabled one
};
