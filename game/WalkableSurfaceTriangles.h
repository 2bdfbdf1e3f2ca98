#pragma once
#include <cstdint>
#include <vector>

#include "game/WalkableSurfaceSource.h"

// The walkable surfaces of the battle's objects as ground decals see them:
// the triangles of every active surface set whose grid cells meet a ground
// rectangle, each triangle once, set by set in the manager's order.
class WalkableSurfaceTriangles final : public WalkableSurfaceSource {
 public:
  static WalkableSurfaceTriangles& Instance();

  void CollectTriangles(float minX, float minY, float maxX, float maxY, std::vector<Triangle>& out) override;

 private:
  std::vector<uint32_t> seen_;  // per triangle of the set being walked: the query stamp
  uint32_t stamp_ = 0;
};
