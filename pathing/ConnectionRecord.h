#pragma once
#include <cstdint>

// One extra link between two metaregions that the stored region data does
// not know: made by a walkable surface (type 2, key = the surface's
// connection-set id) or an open roadblock (type 3, key = the roadblock id).
// `index` picks the pathing category's matrices, `layer` the movement class.
struct ConnectionRecord {
  static constexpr int32_t kSurface = 2;
  static constexpr int32_t kRoadblock = 3;

  int32_t from = 0;
  int32_t to = 0;
  int32_t type = 0;
  int32_t key = -1;
  int32_t index = 0;
  int32_t layer = 0;
};
