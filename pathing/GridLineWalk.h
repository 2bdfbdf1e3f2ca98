#pragma once
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "foundation/Z_Truncate.h"

// Walks a straight line through the terrain cells it crosses, calling back
// (column, row, 1, user) for each; false from the callback stops the walk.
// Cells are terrain indexes (no pathing-cell offset): floor(x / cell width),
// floor(y / cell height). Inside the map that is the plain truncation; off the
// map it keeps negative coordinates in negative cells, which the callbacks
// refuse as outside.
using GridCellCallback = bool (*)(int32_t column, int32_t row, int32_t one, void* user);

// The line is first clipped to the map widened by half a cell on every side (so
// a line that leaves the map still visits one refused cell beyond the edge,
// and huge coordinates cannot run for ages); a non-finite coordinate gives
// false without a visit. True when every visited cell was accepted.
bool GridLineWalk(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight,
                  GridCellCallback callback, void* user);
// The two halves of the walk on an unclipped line, chosen by its major axis.
bool GridLineWalkXMajor(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight,
                        GridCellCallback callback, void* user);
bool GridLineWalkYMajor(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight,
                        GridCellCallback callback, void* user);

// Every cell of a row from one column to another inclusive, stepping towards
// the second; false at the first refusal, else the last call's answer.
bool WalkCellRow(int32_t fromColumn, int32_t toColumn, int32_t row, GridCellCallback callback, void* user);
// The same along a column.
bool WalkCellColumn(int32_t fromRow, int32_t toRow, int32_t column, GridCellCallback callback, void* user);

// The walk with the cell test inlined, for the hot line tests of the path
// searches: `visit(column, row)` answers whether a cell is accepted. It walks
// the same cells in the same order as GridLineWalk.
namespace grid_line_walk {

inline int32_t CellOf(float v, float size) {
  const float q = v / size;
  const int32_t i = TruncateToInt(q);
  return (q < 0.0f && static_cast<float>(i) != q) ? i - 1 : i;
}

enum class Route : uint8_t { kRefused, kOneCell, kXMajor, kYMajor };
// Checks the ends and sizes and clips the line (see GridLineWalk); kOneCell
// leaves the one cell to visit in (x0, y0) as cell indexes.
Route Prepare(float& x0, float& y0, float& x1, float& y1, float cellWidth, float cellHeight, int32_t& column,
              int32_t& row);

// The x-major walk over (major, minor) coordinates; `visit` takes them in
// that order.
template <class Visit>
bool WalkMajor(float a0, float b0, float a1, float b1, float sizeA, float sizeB, Visit&& visit) {
  int32_t a = CellOf(a0, sizeA), b = CellOf(b0, sizeB);
  const int32_t aEnd = CellOf(a1, sizeA), bEnd = CellOf(b1, sizeB);
  if (b == bEnd) {
    const int32_t step = aEnd < a ? -1 : 1;
    for (;; a += step) {
      const bool ok = visit(a, b);
      if (!ok || a == aEnd) return ok;
    }
  }
  const float da = a1 - a0, db = b1 - b0;
  const int32_t stepA = da > 0.0f ? 1 : -1;
  const float toBorder = stepA > 0 ? static_cast<float>(a + 1) * sizeA - a0 : a0 - static_cast<float>(a) * sizeA;
  const int32_t stepB = db > 0.0f ? 1 : -1;
  float offset = stepB > 0 ? b0 - static_cast<float>(b) * sizeB : static_cast<float>(b + 1) * sizeB - b0;
  const float absA = std::fabs(da), absB = std::fabs(db);
  const float slope = absB / absA;
  float increment = toBorder * slope;
  float travelled = 0.0f;
  while (travelled < absB) {
    travelled += increment;
    float next = offset + increment;
    if (travelled > absB) {
      next -= travelled - absB;
      travelled = absB;
    }
    if (next == sizeB) {
      if (!visit(a, b)) return false;
      if (a == aEnd && b == bEnd) return true;
      a += stepA;
      b += stepB;  // a corner crossing: the diagonal cell comes next
      offset = next - sizeB;
    } else if (next > sizeB) {
      if (!visit(a, b)) return false;
      if (a == aEnd && b == bEnd) return true;
      b += stepB;
      if (!visit(a, b)) return false;
      if (a == aEnd && b == bEnd) return true;
      a += stepA;
      offset = next - sizeB;
    } else {
      if (!visit(a, b)) return false;
      if (a == aEnd && b == bEnd) return true;
      a += stepA;
      offset = next;
    }
    increment = slope * sizeA;
  }
  return true;
}

// A y-major walk hands its (major, minor) cells over as (column, row).
template <class Visit>
struct Swapped {
  Visit& visit;
  [[gnu::always_inline]] bool operator()(int32_t a, int32_t b) { return visit(b, a); }
};

}  // namespace grid_line_walk

template <class Visit>
bool GridLineWalkWith(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight, Visit&& visit) {
  int32_t column = 0, row = 0;
  switch (grid_line_walk::Prepare(x0, y0, x1, y1, cellWidth, cellHeight, column, row)) {
    case grid_line_walk::Route::kRefused: return false;
    case grid_line_walk::Route::kOneCell: return visit(column, row);
    case grid_line_walk::Route::kXMajor: return grid_line_walk::WalkMajor(x0, y0, x1, y1, cellWidth, cellHeight, visit);
    case grid_line_walk::Route::kYMajor:
      return grid_line_walk::WalkMajor(y0, x0, y1, x1, cellHeight, cellWidth,
                                       grid_line_walk::Swapped<std::remove_reference_t<Visit>>{visit});
  }
  return false;
}
