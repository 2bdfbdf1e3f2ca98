#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

// A pathing cell: one more than the terrain cell's column and row, so that
// valid cells run from 1 and 0 lies outside.
struct GridCell {
  uint16_t column = 1;
  uint16_t row = 1;
};

// The world point at the cell's centre (z 0, w 1): column c covers world x
// from (c - 1) x cell size to c x cell size.
Z_Vector GridCellCentre(const GridCell& cell, float cellSize);
