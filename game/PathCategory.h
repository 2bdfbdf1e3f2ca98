#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Z_String.h"

class Regions;
class Z_BitArray;
class Z_BitGrid;

// One of the world's two pathing categories (0 walkers, 1 building
// placement): values from the database and the map, the passability bits
// over the terrain's cells and, when the category uses regions, its region set.
struct PathCategory {
  PathCategory();
  ~PathCategory();
  PathCategory(PathCategory&&) noexcept;
  PathCategory& operator=(PathCategory&&) noexcept;

  uint8_t enabled = 0;
  float categoryValue2 = 0;
  float categoryValue1 = 0;
  Z_String name;
  int32_t categoryId = -1;
  std::unique_ptr<Z_BitArray> passabilityBits;
  std::unique_ptr<Z_BitArray> secondBits;  // as many bits as passabilityBits
  std::unique_ptr<Regions> regions;        // only with hasRegions
  std::unique_ptr<Z_BitGrid> passabilityGrid;
  uint8_t hasRegions = 0;
  int32_t regionsSetting = -1;

  // Back to a fresh record, its objects freed.
  void Reset();
};
