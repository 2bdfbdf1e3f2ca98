#pragma once
#include <cstdint>

// One surface type of a terrain set: other subsystems look its values up by
// the id painted on the ground; the terrain does not interpret them.
struct Z_TerrainSurfaceType {
  uint8_t id = 0;
  uint32_t value = 0;
  uint32_t secondValue = 0;
};
