#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

// A decal laid on the ground, as far as the world places map decals so far:
// the settings the map gives it and the end scale its type gives it. Drawing,
// fades and culling come with the decal system.
struct GroundDecal {
  int32_t type = -1;
  Z_Vector position{};
  float baseSizeX = 1, baseSizeY = 1;
  float rotation = 0;  // radians
  uint32_t diffuse = 0xFFFFFFFF;
  uint8_t layer = 0;
  uint8_t additive = 0;
  float alpha = 1;
  uint32_t fadeInDelay = 0, fadeInTime = 0, growDelay = 0, growTime = 0;
  int32_t lifetime = -1;  // ms; -1 forever
  float endScaleX = 1, endScaleY = 1;
};
