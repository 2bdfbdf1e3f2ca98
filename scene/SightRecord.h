#pragma once
#include <cstdint>

// What a sight source (unit, building, map object) tells the fog of war:
// where it looks from and how far. Stationary sources are cached per player
// and recomputed only when their owner's sight is invalidated.
struct SightRecord {
  uint8_t stationary = 0;
  float radius = 0.0f;         // world units
  int32_t radiusVertices = 0;  // the same in terrain vertices
  float x = 0.0f, y = 0.0f;    // sight position
};
