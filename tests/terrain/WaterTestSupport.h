#pragma once
// Shared pieces of the water tests: loading kit records and a frustum that
// sees a whole surface.
#include <cstdint>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Frustum.h"
#include "foundation/Z_Matrix.h"
#include "terrain/WaterSurface.h"
#include "tools/kit/KitWater.h"

namespace water_test {

inline bool LoadDesc(WaterSurface& s, const kit::WaterDesc& d) {
  const std::vector<uint8_t> bytes = kit::BuildWaterSurface(d);
  Z_ByteReader in(bytes.data(), bytes.size());
  return s.Load(in);
}

// A frustum looking straight down on the point from high above, wide enough
// for a surface of that half extent.
inline Z_Frustum LookDown(float x, float y, float halfExtent) {
  Z_Matrix view;
  view.Identity();
  // Right (1, 0, 0), up (0, 1, 0), forward (0, 0, -1).
  const float height = 1000.0f;
  Z_Frustum f;
  f.BuildFromView(view, Z_Vector{x, y, height, 1.0f}, 1.0f, 5000.0f, halfExtent / height * 2.0f,
                  halfExtent / height * 2.0f);
  return f;
}

// A frustum that sees nothing of a surface near the origin.
inline Z_Frustum LookAway() { return LookDown(100000.0f, 100000.0f, 1.0f); }

}  // namespace water_test
