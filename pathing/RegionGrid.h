#pragma once
#include <cstdint>

// The terrain's cell layout as the region code needs it: cell size, its
// inverse, the map extent in world units and the cell columns and rows.
// Copied from the terrain when a region set is attached to it.
struct RegionGrid {
  float cellSize = 0;
  float invCellSize = 0;
  float width = 0;
  float depth = 0;
  uint32_t columns = 0;
  uint32_t rows = 0;

  bool IsSet() const { return columns != 0 && rows != 0 && cellSize > 0; }
};
