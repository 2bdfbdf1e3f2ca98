/*
 * Walks a line or a straight run of cells and reports each cell to a callback until one is
 * refused. For the general walk, Prepare checks and clips the ends and picks the longer axis, and
 * the header's WalkMajor then does the stepping. The per-axis entry points go straight to
 * WalkMajor, without that check or clipping.
 */
#include "pathing/GridLineWalk.h"

#include <cmath>

#include "foundation/Z_Truncate.h"
#include "pathing/PathingWorld.h"

namespace {

// Without a loaded map the walk still needs a bound: the largest terrain.
constexpr float kFallbackCells = 4096.0f;

using grid_line_walk::CellOf;

// Liang-Barsky clip of the segment to [lo, hi] on both axes; false when the
// segment misses the box.
bool Clip(float& x0, float& y0, float& x1, float& y1, float loX, float loY, float hiX, float hiY) {
  const float dx = x1 - x0, dy = y1 - y0;
  float t0 = 0.0f, t1 = 1.0f;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {x0 - loX, hiX - x0, y0 - loY, hiY - y0};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this edge: the line is either outside for its whole length or not limited by it,
    // and the division is avoided.
    if (p[i] == 0.0f) {
      if (q[i] < 0.0f) return false;
      continue;
    }
    // Negative p means entering, which raises t0; positive means leaving, which lowers t1. For x
    // from -10 to 30 and a box from 0 to 20, t0 becomes 0.25 and t1 0.75, giving x from 0 to 20.
    const float t = q[i] / p[i];
    if (p[i] < 0.0f) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  // Both ends are computed from the unclipped start. An end that needs no clipping keeps its exact
  // value.
  const float sx = x0, sy = y0;
  if (t1 < 1.0f) {
    x1 = sx + t1 * dx;
    y1 = sy + t1 * dy;
  }
  if (t0 > 0.0f) {
    x0 = sx + t0 * dx;
    y0 = sy + t0 * dy;
  }
  return true;
}

float ClampTo(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

namespace grid_line_walk {

Route Prepare(float& x0, float& y0, float& x1, float& y1, float cellWidth, float cellHeight, int32_t& column,
              int32_t& row) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return Route::kRefused;
  // Written as a negation so that a NaN size is refused as well.
  if (!(cellWidth > 0.0f) || !(cellHeight > 0.0f)) return Route::kRefused;
  const RegionGrid& grid = PathingWorld::Grid();
  const bool mapped = grid.IsSet();
  // Half a cell beyond each edge: every clipped end lies in the first cell off the map.
  const float loX = -0.5f * cellWidth, loY = -0.5f * cellHeight;
  // With cells 2 wide and a map 100 wide the limits are -1 and 101, which fall in columns -1 and
  // 50, just outside 0 to 49.
  const float hiX = (mapped ? grid.width : kFallbackCells * cellWidth) + 0.5f * cellWidth;
  const float hiY = (mapped ? grid.depth : kFallbackCells * cellHeight) + 0.5f * cellHeight;
  if (!Clip(x0, y0, x1, y1, loX, loY, hiX, hiY)) {
    // Wholly beyond the widened map: the clamped start is the one cell visited.
    column = CellOf(ClampTo(x0, loX, hiX), cellWidth);
    row = CellOf(ClampTo(y0, loY, hiY), cellHeight);
    return Route::kOneCell;
  }
  // Equal extents go to the y-major walk, as does a line of zero length, which WalkMajor finishes
  // in its single-row branch before dividing.
  return std::fabs(x1 - x0) > std::fabs(y1 - y0) ? Route::kXMajor : Route::kYMajor;
}

}  // namespace grid_line_walk

bool GridLineWalkXMajor(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight,
                        GridCellCallback callback, void* user) {
  return grid_line_walk::WalkMajor(x0, y0, x1, y1, cellWidth, cellHeight,
                                   [&](int32_t a, int32_t b) { return callback(a, b, 1, user); });
}

bool GridLineWalkYMajor(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight,
                        GridCellCallback callback, void* user) {
  // The axes are swapped going in, so the lambda swaps the cell back to column and row.
  return grid_line_walk::WalkMajor(y0, x0, y1, x1, cellHeight, cellWidth,
                                   [&](int32_t a, int32_t b) { return callback(b, a, 1, user); });
}

bool GridLineWalk(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight, GridCellCallback callback,
                  void* user) {
  if (!callback) return false;
  return GridLineWalkWith(x0, y0, x1, y1, cellWidth, cellHeight,
                          [&](int32_t c, int32_t r) { return callback(c, r, 1, user); });
}

bool WalkCellRow(int32_t fromColumn, int32_t toColumn, int32_t row, GridCellCallback callback, void* user) {
  const int32_t step = toColumn < fromColumn ? -1 : 1;
  // The end test follows the visit, so the last cell is included and equal ends give one call;
  // from 5 to 3 visits 5, 4, 3.
  for (int32_t c = fromColumn;; c += step) {
    const bool ok = callback(c, row, 1, user);
    if (!ok || c == toColumn) return ok;
  }
}

bool WalkCellColumn(int32_t fromRow, int32_t toRow, int32_t column, GridCellCallback callback, void* user) {
  const int32_t step = toRow < fromRow ? -1 : 1;
  for (int32_t r = fromRow;; r += step) {
    const bool ok = callback(column, r, 1, user);
    if (!ok || r == toRow) return ok;
  }
}
