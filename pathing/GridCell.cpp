#include "pathing/GridCell.h"

#include "foundation/Z_Truncate.h"

Z_Vector GridCellCentre(const GridCell& cell, float cellSize) {
  const float half = cellSize * 0.5f;
  return Z_Vector{cellSize * static_cast<float>(cell.column) - half, cellSize * static_cast<float>(cell.row) - half,
                  0, 1};
}

namespace {
uint16_t CellIndex(float v, float invCellSize) {
  // Negative coordinates (and NaN) would truncate into the map's first cell: keep them off it.
  if (!(v >= 0.0f)) return 0;
  const int32_t i = TruncateToInt(v * invCellSize);
  return (i < 0 || i >= 0xFFFE) ? 0xFFFF : static_cast<uint16_t>(i + 1);
}
}  // namespace

GridCell WorldToGridCell(const Z_Vector& point, float invCellSize) {
  return GridCell{CellIndex(point.x, invCellSize), CellIndex(point.y, invCellSize)};
}
