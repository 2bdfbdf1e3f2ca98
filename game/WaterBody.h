#pragma once
#include <cstdint>

#include "foundation/Z_String.h"

class WaterSurface;

// A water body of the world: a numbered area of the terrain whose cells carry
// its id in the high 16 bits of their cell value. The world keeps its list in
// ascending id order and answers the depth queries from surfaceHeight. The
// rest of the record (animations, draw settings) comes with the water
// section's reader.
struct WaterBody {
  uint32_t waterBodyId = 0;
  Z_String name;
  float surfaceHeight = 0;
  WaterSurface* surface = nullptr;  // none until water surfaces exist
};
