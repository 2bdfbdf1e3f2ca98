#include "pathing/GridLineWalk.h"

#include <cmath>

#include "foundation/Z_Truncate.h"
#include "pathing/PathingWorld.h"

namespace {

// Without a loaded map the walk still needs a bound: the largest terrain.
constexpr float kFallbackCells = 4096.0f;

int32_t CellOf(float v, float size) {
  const float q = v / size;
  const int32_t i = TruncateToInt(q);
  return (q < 0.0f && static_cast<float>(i) != q) ? i - 1 : i;
}

// Liang-Barsky clip of the segment to [lo, hi] on both axes; false when the
// segment misses the box.
bool Clip(float& x0, float& y0, float& x1, float& y1, float loX, float loY, float hiX, float hiY) {
  const float dx = x1 - x0, dy = y1 - y0;
  float t0 = 0.0f, t1 = 1.0f;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {x0 - loX, hiX - x0, y0 - loY, hiY - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0f) {
      if (q[i] < 0.0f) return false;
      continue;
    }
    const float t = q[i] / p[i];
    if (p[i] < 0.0f) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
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

// The x-major walk over (major, minor) coordinates; `swap` hands the callback
// (minor, major) cells for the y-major twin.
bool Walk(float a0, float b0, float a1, float b1, float sizeA, float sizeB, bool swap, GridCellCallback callback,
          void* user) {
  int32_t a = CellOf(a0, sizeA), b = CellOf(b0, sizeB);
  const int32_t aEnd = CellOf(a1, sizeA), bEnd = CellOf(b1, sizeB);
  auto visit = [&](int32_t ca, int32_t cb) { return swap ? callback(cb, ca, 1, user) : callback(ca, cb, 1, user); };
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

}  // namespace

bool GridLineWalkXMajor(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight,
                        GridCellCallback callback, void* user) {
  return Walk(x0, y0, x1, y1, cellWidth, cellHeight, false, callback, user);
}

bool GridLineWalkYMajor(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight,
                        GridCellCallback callback, void* user) {
  return Walk(y0, x0, y1, x1, cellHeight, cellWidth, true, callback, user);
}

bool GridLineWalk(float x0, float y0, float x1, float y1, float cellWidth, float cellHeight, GridCellCallback callback,
                  void* user) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
  if (!(cellWidth > 0.0f) || !(cellHeight > 0.0f) || !callback) return false;
  const RegionGrid& grid = PathingWorld::Grid();
  const bool mapped = grid.IsSet();
  // Half a cell beyond each edge: every clipped end lies in the first cell off the map.
  const float loX = -0.5f * cellWidth, loY = -0.5f * cellHeight;
  const float hiX = (mapped ? grid.width : kFallbackCells * cellWidth) + 0.5f * cellWidth;
  const float hiY = (mapped ? grid.depth : kFallbackCells * cellHeight) + 0.5f * cellHeight;
  if (!Clip(x0, y0, x1, y1, loX, loY, hiX, hiY)) {
    // Wholly beyond the widened map: the clamped start is the one cell visited.
    return callback(CellOf(ClampTo(x0, loX, hiX), cellWidth), CellOf(ClampTo(y0, loY, hiY), cellHeight), 1, user);
  }
  if (std::fabs(x1 - x0) > std::fabs(y1 - y0)) return GridLineWalkXMajor(x0, y0, x1, y1, cellWidth, cellHeight, callback, user);
  return GridLineWalkYMajor(x0, y0, x1, y1, cellWidth, cellHeight, callback, user);
}

bool WalkCellRow(int32_t fromColumn, int32_t toColumn, int32_t row, GridCellCallback callback, void* user) {
  const int32_t step = toColumn < fromColumn ? -1 : 1;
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
