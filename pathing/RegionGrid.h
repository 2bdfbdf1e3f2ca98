#pragma once
#include <bit>
#include <cmath>
#include <cstdint>

#include "foundation/Z_Truncate.h"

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

  // The layout of a terrain (anything with the terrain's cell accessors).
  template <class Terrain>
  static RegionGrid Of(const Terrain& t) {
    RegionGrid g;
    g.cellSize = t.CellSize();
    g.invCellSize = t.InvCellSize();
    g.width = t.Width();
    g.depth = t.Depth();
    g.columns = t.CellsX();
    g.rows = t.CellsY();
    return g;
  }

  // A whole number that is a whole multiple of the cell size (fmod is exact).
  // Two cell sizes answer without the library call, as fmod would: a power
  // of two no greater than 1 divides every whole number, and a whole cell
  // size divides it exactly when the remainder of the two integers is zero.
  bool OnBorderLine(float v) const {
    const int32_t whole = TruncateToInt(v);
    if (whole == INT32_MIN || static_cast<float>(whole) != v) return false;
    const uint32_t bits = std::bit_cast<uint32_t>(cellSize);
    const uint32_t exponent = bits >> 23;  // the sign bit stays in: negative sizes fail the range
    if ((bits & 0x007FFFFFu) == 0 && exponent >= 1 && exponent <= 127) return true;
    const int32_t wholeSize = TruncateToInt(cellSize);
    if (wholeSize > 0 && static_cast<float>(wholeSize) == cellSize) return whole % wholeSize == 0;
    return std::fmod(v, cellSize) == 0.0f;
  }

  // Where a lookup at a point on cell border lines looks instead: half a cell
  // to either side of each line the point lies on, in a fixed order, keeping
  // only points inside the map by more than half a cell. The count written
  // (0 for a point on no border line).
  int BorderRetryPoints(float x, float y, float out[4][2]) const {
    if (!(cellSize > 0.0f)) return 0;
    const bool bx = OnBorderLine(x), by = OnBorderLine(y);
    const float h = cellSize * 0.5f;
    float p[4][2];
    int n = 0;
    if (bx && by) {
      const float q[4][2] = {{x - h, y - h}, {x - h, y + h}, {x + h, y - h}, {x + h, y + h}};
      for (const auto& c : q) p[n][0] = c[0], p[n++][1] = c[1];
    } else if (bx) {
      p[0][0] = x - h, p[0][1] = y, p[1][0] = x + h, p[1][1] = y, n = 2;
    } else if (by) {
      p[0][0] = x, p[0][1] = y - h, p[1][0] = x, p[1][1] = y + h, n = 2;
    }
    int kept = 0;
    for (int i = 0; i < n; ++i) {
      if (!(p[i][0] > h && p[i][0] < width - h && p[i][1] > h && p[i][1] < depth - h)) continue;
      out[kept][0] = p[i][0], out[kept++][1] = p[i][1];
    }
    return kept;
  }
};
