#pragma once
#include <cstdint>

#include "foundation/Z_Plane.h"
#include "foundation/Z_Vector.h"

// One vertex of a water surface's grid. The planes of the two triangles of
// the cell whose lowest corner it is are kept apart (WaterCellPlanes): the
// per-frame walks touch only what they animate.
//
// 32 bytes: the per-frame walks stream through the whole grid several times,
// and the normal, diffuse and specular lie in the order a drawn vertex holds
// them, so the draw copies them in one piece.
struct WaterNormal {
  float x = 0.0f, y = 0.0f, z = 1.0f;
};

struct WaterVertex {
  static constexpr uint32_t kStoredSize = 20;
  static constexpr uint32_t kDry = 1;    // the cell has no water
  static constexpr uint32_t kStill = 2;  // no ripples or waves

  float heightOffset = 0.0f;  // above or below the water height
  WaterNormal normal;
  uint32_t diffuse = 0xFFFFFFFFu;
  uint32_t specular = 0xFF000000u;
  uint32_t flags = 0;
  uint32_t extra = 0;  // kept from the file, not used

  static Z_Plane Horizontal() {
    Z_Plane p;
    p.normal = Z_Vector{0.0f, 0.0f, 1.0f, 1.0f};
    return p;
  }
};

// The planes of a cell's upper-right and lower-left triangles, set at load.
struct WaterCellPlanes {
  Z_Plane upperRight = WaterVertex::Horizontal();
  Z_Plane lowerLeft = WaterVertex::Horizontal();
};

static_assert(sizeof(WaterVertex) == 32, "the per-frame walks rely on the vertex's size");
