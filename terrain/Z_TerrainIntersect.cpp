// Where segments, rays and spheres meet the ground.
#include <cmath>

#include "foundation/Z_Geometry.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Truncate.h"
#include "terrain/Z_Terrain.h"

namespace {

bool Finite(const Z_Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// The direction is not normalised, so its length scales the reach: a unit vector looks 1000 units
// ahead, one of length 0.5 only 500.
bool Z_Terrain::IntersectRay(const Z_Vector& origin, const Z_Vector& direction, Z_Vector& outPoint,
                             Z_Vector* outNormal) const {
  const Z_LineSegment segment(origin.x, origin.y, origin.z, origin.x + 1000.0f * direction.x,
                              origin.y + 1000.0f * direction.y, origin.z + 1000.0f * direction.z);
  return IntersectSegment(segment, outPoint, outNormal);
}

// Clips the segment to the ground, answers a vertical one by a height lookup, and otherwise walks
// the cells under it from start to end, stopping at the first cell with a hit. outPoint and
// outNormal are written only on a hit.
bool Z_Terrain::IntersectSegment(const Z_LineSegment& segment, Z_Vector& outPoint, Z_Vector* outNormal) const {
  if (vertices_.empty() || !Finite(segment.start) || !Finite(segment.end)) return false;
  Z_LineSegment s = segment;
  // From here on s stands in for the segment, so the walk and the distance comparison both begin
  // at the clipped start.
  if (!s.ClipToXRange(0.0f, width_ - 0.01f) || !s.ClipToYRange(0.0f, depth_ - 0.01f)) return false;
  const float dx = s.end.x - s.start.x, dy = s.end.y - s.start.y;

  // A vertical segment stays over one point and has no direction to walk. It hits when the ground
  // height lies between its ends, both included: from z 10 down to 2, a height of 5 hits and 12
  // misses.
  if (dx == 0.0f && dy == 0.0f) {
    const float x = s.start.x, y = s.start.y;
    if (x < 0.0f || x > width_ || y < 0.0f || y > depth_) return false;
    Z_Vector n{0.0f, 0.0f, 1.0f, 1.0f};
    const float h = GetHeightAndNormal(x, y, n);
    const float lo = std::fmin(s.start.z, s.end.z), hi = std::fmax(s.start.z, s.end.z);
    if (h < lo || h > hi) return false;
    outPoint = Z_Vector{x, y, h, 1.0f};
    if (outNormal) *outNormal = n;
    return true;
  }

  // The clamp puts a coordinate that rounds onto the far edge into the last cell, so the corner
  // lookups at c + 1 and r + 1 stay inside the vertex array.
  auto cellOf = [&](float v, uint32_t cells) {
    uint32_t i = TruncateToIndex(v * invCellSize_);
    return i >= cells ? cells - 1 : i;
  };
  const uint32_t c0 = cellOf(s.start.x, cellsX_), r0 = cellOf(s.start.y, cellsY_);
  const uint32_t c1 = cellOf(s.end.x, cellsX_), r1 = cellOf(s.end.y, cellsY_);
  const bool towardPlusX = dx > 0.0f;

  // Tests cell (c, r); true on a hit.
  auto testCell = [&](uint32_t c, uint32_t r) {
    const float x0 = static_cast<float>(c) * cellSize_, y0 = static_cast<float>(r) * cellSize_;
    // The piece inside this cell serves only to reject it cheaply; the triangle tests below take
    // the whole of s.
    Z_LineSegment piece = s;
    if (!piece.ClipToXRange(x0, x0 + cellSize_) || !piece.ClipToYRange(y0, y0 + cellSize_)) return false;
    const float zLo = std::fmin(piece.start.z, piece.end.z), zHi = std::fmax(piece.start.z, piece.end.z);
    const Z_TerrainVertex& v00 = vertices_[r * vertsX_ + c];
    const float h00 = v00.height, h10 = vertices_[r * vertsX_ + c + 1].height;
    const float h01 = vertices_[(r + 1) * vertsX_ + c].height, h11 = vertices_[(r + 1) * vertsX_ + c + 1].height;
    // Both triangles lie between the lowest and highest corner, so a piece wholly above or below
    // all four cannot touch them. With the piece at z 5 to 8, corners 1, 2, 3 and 4 reject the
    // cell, while a corner at exactly 5 keeps it.
    if (zLo > h00 && zLo > h10 && zLo > h01 && zLo > h11) return false;
    if (zHi < h00 && zHi < h10 && zHi < h01 && zHi < h11) return false;
    const Z_Vector p00{x0, y0, h00, 1.0f}, p10{x0 + cellSize_, y0, h10, 1.0f};
    const Z_Vector p01{x0, y0 + cellSize_, h01, 1.0f}, p11{x0 + cellSize_, y0 + cellSize_, h11, 1.0f};
    // Both triangles are tried: a steep cell can be crossed twice, and the
    // first crossing from the start is the one asked for. On a tie the
    // triangle facing the direction of travel (near toward +x) wins.
    Z_Vector hits[2];
    bool hit[2];
    const Z_Plane* planes[2];
    for (int k = 0; k < 2; ++k) {
      // Slot 0 gets the near triangle when dx > 0 and the far one otherwise. The comparison below
      // is strict, so slot 0 keeps a tie.
      const bool nearOne = (k == 0) == towardPlusX;
      planes[k] = nearOne ? &v00.nearPlane : &v00.farPlane;
      hit[k] = nearOne ? IntersectSegmentTriangle(*planes[k], s.start, s.end, p00, p10, p01, hits[k])
                       : IntersectSegmentTriangle(*planes[k], s.start, s.end, p10, p11, p01, hits[k]);
    }
    if (!hit[0] && !hit[1]) return false;
    int k = hit[0] ? 0 : 1;
    if (hit[0] && hit[1] && Z_Vector::DistanceSquared(s.start, hits[1]) < Z_Vector::DistanceSquared(s.start, hits[0]))
      k = 1;
    outPoint = hits[k];
    if (outNormal) *outNormal = planes[k]->normal;
    return true;
  };

  // Walk the cells along the major axis: line by line across it, and within a
  // line from the current cell to the one where the segment leaves the line.
  // Every index stays between the two end cells, so the walk is bounded.
  const bool alongX = std::fabs(dx) > std::fabs(dy);
  // The major axis is the one with the larger extent, y when they are equal. minorDelta may be 0,
  // but then line0 equals line1 and the division by it below is not reached.
  const float minorStart = alongX ? s.start.y : s.start.x, minorDelta = alongX ? dy : dx;
  const float majorStart = alongX ? s.start.x : s.start.y, majorDelta = alongX ? dx : dy;
  const float majorLo = std::fmin(majorStart, majorStart + majorDelta);
  const float majorHi = std::fmax(majorStart, majorStart + majorDelta);
  const uint32_t line0 = alongX ? r0 : c0, line1 = alongX ? r1 : c1;
  const uint32_t cellsMajor = alongX ? cellsX_ : cellsY_;
  const uint32_t end = alongX ? c1 : r1;
  const int lineStep = line1 >= line0 ? 1 : -1;
  const int step = end >= (alongX ? c0 : r0) ? 1 : -1;
  uint32_t cur = alongX ? c0 : r0;
  // The index is unsigned: adding a lineStep of -1 wraps around and so counts down by one. The
  // same holds for i and step below.
  for (uint32_t line = line0;; line += lineStep) {
    uint32_t exit = end;
    if (line != line1) {
      const float boundary = static_cast<float>(lineStep > 0 ? line + 1 : line) * cellSize_;
      float at = majorStart + (boundary - minorStart) / minorDelta * majorDelta;
      // The negated test also catches NaN, which would pass a plain at < majorLo and reach the
      // truncation.
      if (!(at >= majorLo)) at = majorLo;
      if (at > majorHi) at = majorHi;
      exit = cellOf(at, cellsMajor);
      // The inner loop stops only on i == exit, so exit must lie at cur or ahead of it in the
      // direction of step; rounding could otherwise leave it one cell behind.
      if (step > 0)
        exit = exit < cur ? cur : (exit > end ? end : exit);
      else
        exit = exit > cur ? cur : (exit < end ? end : exit);
    }
    for (uint32_t i = cur;; i += step) {
      if (alongX ? testCell(i, line) : testCell(line, i)) return true;
      if (i == exit) break;
    }
    // The next line begins in the cell where this one was left, so the path has no gap at the
    // boundary.
    cur = exit;
    if (line == line1) break;
  }
  return false;
}

// Tests the cells under the sphere's bounding square, row by row, and reports the first triangle
// touched, which need not be the nearest or deepest contact. A radius of 0 is accepted.
bool Z_Terrain::IntersectSphere(const Z_Vector& center, float radius, Z_Vector& outPoint, Z_Vector* outNormal) const {
  if (vertices_.empty() || !Finite(center) || !std::isfinite(radius) || radius < 0.0f) return false;
  const float limX = width_ - 0.01f, limY = depth_ - 0.01f;
  float lx = center.x - radius, hx = center.x + radius, ly = center.y - radius, hy = center.y + radius;
  // Must come before the clamping: a square wholly off the ground would otherwise be pulled onto
  // the border cells and tested there.
  if (lx > limX || hx < 0.0f || ly > limY || hy < 0.0f) return false;
  if (lx < 0.0f) lx = 0.0f;
  if (hx > limX) hx = limX;
  if (ly < 0.0f) ly = 0.0f;
  if (hy > limY) hy = limY;
  auto cellOf = [&](float v, uint32_t cells) {
    uint32_t i = TruncateToIndex(v * invCellSize_);
    return i > cells - 1 ? cells - 1 : i;
  };
  const uint32_t cLo = cellOf(lx, cellsX_), cHi = cellOf(hx, cellsX_);
  const uint32_t rLo = cellOf(ly, cellsY_), rHi = cellOf(hy, cellsY_);
  for (uint32_t r = rLo; r <= rHi; ++r) {
    for (uint32_t c = cLo; c <= cHi; ++c) {
      Z_Vector p00, p10, p01, p11;
      GetCornerPosition(c, r, p00);
      GetCornerPosition(c + 1, r, p10);
      GetCornerPosition(c, r + 1, p01);
      GetCornerPosition(c + 1, r + 1, p11);
      p00.w = p10.w = p01.w = p11.w = 1.0f;
      if (SphereTouchesTriangle(p00, p10, p01, center, radius, outPoint) ||
          SphereTouchesTriangle(p10, p11, p01, center, radius, outPoint)) {
        // The normal is looked up by the contact point's x and y, not taken from the triangle that
        // was just tested.
        if (outNormal) GetTrianglePlane(outPoint.x, outPoint.y, *outNormal);
        return true;
      }
    }
  }
  return false;
}
