#pragma once
#include <cstdint>

// What every path query carries: the pathing category (0 walkers, 1 building
// placement), the movement class, the movement mask tested against regions
// and surfaces, and where the mover stands on a walkable surface.
struct PathRequest {
  static constexpr int32_t kWalker = 0;
  static constexpr int32_t kBuilding = 1;

  int32_t pathingCategory = kWalker;
  int32_t movementClass = 0;
  int32_t movementMask = 9;
  uint8_t onWalkableSurface = 0;
  const void* surfaceObject = nullptr;
  int32_t surfaceId = 0;
};
