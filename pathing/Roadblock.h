#pragma once
#include <cstdint>

#include "foundation/Z_BitArray.h"

// A group of regions of category 0 that a mission script opens and closes
// together; one bit per member region.
struct Roadblock {
  uint32_t metaregionId = 0;
  int32_t roadblockId = -1;
  Z_BitArray members;
  uint32_t pathingCategory = 0;
  uint8_t closed = 0;
  Roadblock* next = nullptr;  // on the free or the used list
};
