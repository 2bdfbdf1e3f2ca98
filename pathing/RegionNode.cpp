/*
 * Fills a runtime region node from its stored region, then answers where a path's line meets one
 * of the node's borders; both use the same neighbour index.
 */
#include "pathing/RegionNode.h"

#include <cstddef>

#include "pathing/Region.h"

namespace {

constexpr float kParallel = 0.001f;

float Clamp(float v, float a, float b) {
  // Border ends come in either order, so the bounds are sorted first: 5 between 8 and 2 stays 5.
  const float lo = a < b ? a : b, hi = a < b ? b : a;
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void RegionNode::InitFrom(const Region& region, float cellSize) {
  id = region.id;
  metaregionId = region.metaregionId;
  value = region.value;
  closed = 0;
  minX = cellSize * static_cast<float>(region.minColumn);
  // The last column is inclusive, hence the + 1: columns 2 to 4 of size 10 span 20 to 50.
  maxX = cellSize * static_cast<float>(region.maxColumn + 1);
  minY = cellSize * static_cast<float>(region.minRow);
  maxY = cellSize * static_cast<float>(region.maxRow + 1);
  neighbours.assign(region.neighbours.size(), RegionNeighbour{});
  for (std::size_t i = 0; i < neighbours.size(); ++i) {
    const Region::Border& b = region.borders[i];
    neighbours[i].regionId = region.neighbours[i].regionId;
    neighbours[i].start = Z_Vector{b.x1, b.y1, 0, 1};
    neighbours[i].end = Z_Vector{b.x2, b.y2, 0, 1};
  }
}


Z_Vector RegionNode::BorderCrossing(uint32_t i, const Z_Vector& from, const Z_Vector& to) const {
  if (i >= neighbours.size()) return Z_Vector{0, 0, 0, 1};
  const Z_Vector& s = neighbours[i].start;
  const Z_Vector& e = neighbours[i].end;
  const float dx = e.x - s.x, dy = e.y - s.y;
  if (dx == 0.0f && dy == 0.0f) return s;
  const float lx = to.x - from.x, ly = to.y - from.y;
  const float cross = dx * ly - dy * lx;
  // Tested before the division below; the product grows with both lengths, so very short segments
  // also land here.
  if (cross > -kParallel && cross < kParallel) return BorderMidpoint(i);
  // Position along the border of the crossing of the two lines.
  const float t = ((from.x - s.x) * ly - (from.y - s.y) * lx) / cross;
  const float x = s.x + dx * t, y = s.y + dy * t;
  // A t outside 0 to 1 ends at the nearer border end: t = 1.2 on x 0 to 10 gives 12, clamped to
  // 10.
  return Z_Vector{Clamp(x, s.x, e.x), Clamp(y, s.y, e.y), s.z, 1};
}
