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

// The pathing cell of a world point: trunc(x x inverse cell size) + 1 and the
// same for y. Points off the map give cells outside 1..width, 1..height (0 for
// anything left of or below the map, NaN included), which every cell test
// treats as impassable.
GridCell WorldToGridCell(const Z_Vector& point, float invCellSize);
