#pragma once
#include <cstdint>

#include "foundation/Z_String.h"

// One of the world's two pathing categories (0 walkers, 1 building
// placement). Only the fields the map loader and the world's lookups touch are
// here so far; the passability grids and region sets join them with the
// pathing section's reader.
struct PathCategory {
  uint8_t enabled = 0;
  float categoryValue2 = 0;
  float categoryValue1 = 0;
  Z_String name;
  int32_t categoryId = -1;
  uint8_t hasRegions = 0;
  int32_t regionsSetting = -1;

  // Back to a fresh record.
  void Reset() {
    enabled = 0;
    categoryValue2 = categoryValue1 = 0;
    name.Clear();
    categoryId = -1;
    hasRegions = 0;
    regionsSetting = -1;
  }
};
