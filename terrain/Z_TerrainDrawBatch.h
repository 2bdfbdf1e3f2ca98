#pragma once
// A run of visible tiles with the same textures, written one after another
// into the terrain's dynamic buffers and drawn once per layer.
#include <cstdint>

using HZTEXTURE = uint32_t;

struct Z_TerrainDrawBatch {
  static constexpr uint32_t kMaxLayers = 10;
  static constexpr uint32_t kMaxStages = 16;

  uint32_t startIndex = 0;
  uint32_t triangleCount = 0;
  HZTEXTURE textures[kMaxLayers][kMaxStages] = {};
  uint32_t stageCounts[kMaxLayers] = {};

  void Clear() { *this = Z_TerrainDrawBatch(); }
};
