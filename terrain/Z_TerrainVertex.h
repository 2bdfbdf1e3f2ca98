#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "foundation/Z_Plane.h"
#include "foundation/Z_Vector.h"

// One sample of the ground. The two planes are those of the cell whose
// lower-left corner this vertex is (the far and the near triangle); the
// vertices of the last row and column carry the planes of a virtual cell
// beyond the edge.
struct Z_TerrainVertex {
  float height = 0.0f;
  // Ground tint (RGB) and ground alpha (A).
  Z_Color color{0xFFFFFFFFu};
  // Second colour stream; the fog of war writes it.
  Z_Color secondColor{0xFF000000u};
  Z_Vector normal{0.0f, 0.0f, 1.0f, 1.0f};
  Z_Plane farPlane{{0.0f, 0.0f, 1.0f, 1.0f}, 0.0f};
  Z_Plane nearPlane{{0.0f, 0.0f, 1.0f, 1.0f}, 0.0f};
  // Bit 0: the cell is left out of the drawn ground; bits 16..21: shade level.
  uint32_t flags = 0;
  // Bits 16..31: water body id; bits 0..15: flags. Not interpreted here.
  uint32_t cellValue = 0;

  // The stored record: f32 height, u32 colour, u32 second colour, u32 flags, u32 cell value.
  static constexpr uint32_t kStoredSize = 20;

  uint32_t ShadeLevel() const { return (flags >> 16) & 63u; }
};
