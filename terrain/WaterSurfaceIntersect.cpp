// Hit tests against the flat water: cameras, projectiles and effects ask them,
// so they use only the water plane, never the animation, on one float path.
#include <cmath>

#include "foundation/Z_Geometry.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Truncate.h"
#include "terrain/WaterSurface.h"

namespace {

bool FiniteVector(const Z_Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The two triangles of cell (c, r) laid flat at height h: upper right, then lower left.
void FlatTriangles(const Z_Vector& o, float s, uint32_t c, uint32_t r, Z_Vector out[6]) {
  const float x0 = o.x + static_cast<float>(c) * s, x1 = o.x + static_cast<float>(c + 1) * s;
  const float y0 = o.y + static_cast<float>(r) * s, y1 = o.y + static_cast<float>(r + 1) * s;
  out[0] = Z_Vector{x1, y0, o.z, 1.0f};
  out[1] = Z_Vector{x1, y1, o.z, 1.0f};
  out[2] = Z_Vector{x0, y1, o.z, 1.0f};
  out[3] = Z_Vector{x0, y0, o.z, 1.0f};
  out[4] = Z_Vector{x1, y0, o.z, 1.0f};
  out[5] = Z_Vector{x0, y1, o.z, 1.0f};
}

}  // namespace

bool WaterSurface::FlatCellHitSegment(uint32_t c, uint32_t r, const Z_Vector& a, const Z_Vector& b,
                                      Z_Vector& out) const {
  if (!IsWetCell(c, r)) return false;
  Z_Vector t[6];
  FlatTriangles(origin_, cellSize_, c, r, t);
  return IntersectSegmentTriangle(plane_, a, b, t[0], t[1], t[2], out) ||
         IntersectSegmentTriangle(plane_, a, b, t[3], t[4], t[5], out);
}

bool WaterSurface::FlatCellHitSphere(uint32_t c, uint32_t r, const Z_Vector& centre, float radius,
                                     Z_Vector& out) const {
  if (!IsWetCell(c, r)) return false;
  Z_Vector t[6];
  FlatTriangles(origin_, cellSize_, c, r, t);
  return SphereTouchesTriangle(t[0], t[1], t[2], centre, radius, out) ||
         SphereTouchesTriangle(t[3], t[4], t[5], centre, radius, out);
}

bool WaterSurface::IntersectRay(const Z_Vector& origin, const Z_Vector& direction, Z_Vector& outPoint,
                                Z_Vector* outNormal) const {
  const Z_LineSegment s(origin.x, origin.y, origin.z, origin.x + direction.x * 100000.0f,
                        origin.y + direction.y * 100000.0f, origin.z + direction.z * 100000.0f);
  return IntersectSegment(s, outPoint, outNormal);
}

bool WaterSurface::IntersectSegment(const Z_LineSegment& segment, Z_Vector& outPoint, Z_Vector* outNormal) const {
  if (!IsLoaded() || !FiniteVector(segment.start) || !FiniteVector(segment.end)) return false;
  Z_LineSegment s = segment;
  s.start.w = s.end.w = 1.0f;
  if (!s.ClipToXRange(origin_.x, origin_.x + width_ - 0.01f) || !s.ClipToYRange(origin_.y, origin_.y + depth_ - 0.01f))
    return false;
  const float h = origin_.z;
  if (s.start.x == s.end.x && s.start.y == s.end.y) {
    const float lo = s.start.z < s.end.z ? s.start.z : s.end.z, hi = s.start.z < s.end.z ? s.end.z : s.start.z;
    const uint32_t c = TruncateToIndex((s.start.x - origin_.x) * invCellSize_);
    const uint32_t r = TruncateToIndex((s.start.y - origin_.y) * invCellSize_);
    if (!IsWetCell(c, r) || h < lo || h > hi) return false;
    outPoint = Z_Vector{s.start.x, s.start.y, h, 1.0f};
    if (outNormal) *outNormal = plane_.normal;
    return true;
  }
  // Every flat triangle lies in the water plane, so the segment can only hit
  // where it crosses that plane: test the cells about the crossing. The
  // inside test allows 0.002 (in cross-product units) past each edge, which
  // reaches 0.002 / cell size² cells beyond the cell itself.
  const float da = Z_Plane::Distance(plane_, s.start), db = Z_Plane::Distance(plane_, s.end);
  if ((da > 0.0f && db > 0.0f) || (da < 0.0f && db < 0.0f)) return false;
  Z_Vector p = s.start;
  if (da != 0.0f) {
    const float t = da / (da - db);
    p = Z_Vector{s.start.x + t * (s.end.x - s.start.x), s.start.y + t * (s.end.y - s.start.y), h, 1.0f};
  }
  const float reach = 0.002f * invCellSize_ * invCellSize_;
  const uint32_t margin = 1 + (reach < 4.0f ? static_cast<uint32_t>(reach) : 4u);
  const int64_t pc = TruncateToInt((p.x - origin_.x) * invCellSize_);
  const int64_t pr = TruncateToInt((p.y - origin_.y) * invCellSize_);
  if (pc == INT32_MIN || pr == INT32_MIN) return false;
  const int64_t c0 = pc - margin < 0 ? 0 : pc - margin, r0 = pr - margin < 0 ? 0 : pr - margin;
  const int64_t c1 = pc + margin < int64_t(cellsX_) - 1 ? pc + margin : int64_t(cellsX_) - 1;
  const int64_t r1 = pr + margin < int64_t(cellsY_) - 1 ? pr + margin : int64_t(cellsY_) - 1;
  for (int64_t r = r0; r <= r1; ++r)
    for (int64_t c = c0; c <= c1; ++c)
      if (FlatCellHitSegment(uint32_t(c), uint32_t(r), s.start, s.end, outPoint)) {
        // On the flat water, whatever the interpolation's last bit says.
        outPoint.z = h;
        if (outNormal) *outNormal = plane_.normal;
        return true;
      }
  return false;
}

bool WaterSurface::IntersectSphere(const Z_Vector& centre, float radius, Z_Vector& outPoint,
                                   Z_Vector* outNormal) const {
  if (!IsLoaded() || !FiniteVector(centre) || !std::isfinite(radius) || radius < 0.0f) return false;
  const float maxX = width_ - 0.01f, maxY = depth_ - 0.01f;
  float x0 = centre.x - radius - origin_.x, x1 = centre.x + radius - origin_.x;
  float y0 = centre.y - radius - origin_.y, y1 = centre.y + radius - origin_.y;
  if (x1 < 0.0f || x0 > maxX || y1 < 0.0f || y0 > maxY) return false;
  auto clampIndex = [this](float v, float hi, uint32_t last) {
    v = v < 0.0f ? 0.0f : (v > hi ? hi : v);
    const uint32_t i = TruncateToIndex(v * invCellSize_);
    return i > last ? last : i;
  };
  // The cells the square covers, the one holding its far corner included.
  const uint32_t c0 = clampIndex(x0, maxX, cellsX_ - 1), c1 = clampIndex(x1, maxX, cellsX_ - 1);
  const uint32_t r0 = clampIndex(y0, maxY, cellsY_ - 1), r1 = clampIndex(y1, maxY, cellsY_ - 1);
  for (uint32_t r = r0; r <= r1; ++r)
    for (uint32_t c = c0; c <= c1; ++c)
      if (FlatCellHitSphere(c, r, centre, radius, outPoint)) {
        if (outNormal) *outNormal = plane_.normal;
        return true;
      }
  return false;
}
