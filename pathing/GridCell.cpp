#include "pathing/GridCell.h"

Z_Vector GridCellCentre(const GridCell& cell, float cellSize) {
  const float half = cellSize * 0.5f;
  return Z_Vector{cellSize * static_cast<float>(cell.column) - half, cellSize * static_cast<float>(cell.row) - half,
                  0, 1};
}
