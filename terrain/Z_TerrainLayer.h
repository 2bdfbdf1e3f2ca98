#pragma once
#include <cstdint>

using HZMATERIAL = uint32_t;

// One drawing pass over the ground: stage s draws texture grid gridIndex[s]
// with the coordinates of set setIndex[s].
struct Z_TerrainLayer {
  static constexpr uint32_t kMaxStages = 16;

  HZMATERIAL material = 0;
  int32_t gridIndex[kMaxStages];
  int32_t setIndex[kMaxStages];
  uint32_t stageCount = 0;

  Z_TerrainLayer() { ResetStages(); }
  void ResetStages() {
    for (uint32_t s = 0; s < kMaxStages; ++s) gridIndex[s] = setIndex[s] = -1;
    stageCount = 0;
  }
};
