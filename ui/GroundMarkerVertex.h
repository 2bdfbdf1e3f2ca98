#pragma once
#include <cstdint>

// A vertex of the ground markers (device format 0x142: position, diffuse
// colour, one texture coordinate pair): a world position, not screen pixels.
struct GroundMarkerVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  uint32_t color = 0xFFFFFFFFu;
  float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(GroundMarkerVertex) == 24, "the ground-marker vertex stride");
