/*
 * Holds one static grid per pathing category and replaces its cells on each Init.
 */
#include "pathing/PathingCellGrid.h"

PathingCellGrid* PathingCellGrid::Global(uint32_t category) {
  static PathingCellGrid grids[2];
  return category < 2 ? &grids[category] : nullptr;
}

bool PathingCellGrid::Init(uint32_t width, uint32_t height) {
  Free();
  if (width == 0 || height == 0) return true;
  cells_.assign(static_cast<size_t>(width) * height, PathingCell{});
  width_ = width;
  height_ = height;
  return true;
}

void PathingCellGrid::Free() {
  cells_.clear();
  // clear() alone keeps the capacity; this asks for the memory back too.
  cells_.shrink_to_fit();
  width_ = height_ = 0;
}
