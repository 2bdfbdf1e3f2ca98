#pragma once
#include <cstdint>

class WalkableSurfaceSet;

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

  // Optional hooks for one call (null: the plain search), with the caller's
  // data behind the user pointer. The exposure cost of terrain cell (column,
  // row) is added to the grid search's heuristic and step costs, and the
  // call's line tests (the grid search's straight line and smoothing, the
  // region search's line walks) refuse a cell whose cost is above 0. The
  // region filter answers whether the region search, and the grid search's
  // steps through connection sets, may cross a walkable surface. The path
  // finder forgets both when the call returns.
  using ExposureCostFn = float (*)(int32_t column, int32_t row, void* user);
  using RegionFilterFn = bool (*)(const WalkableSurfaceSet* surface, void* user);
  ExposureCostFn exposureCost = nullptr;
  RegionFilterFn regionFilter = nullptr;
  void* user = nullptr;

  bool HasHooks() const { return exposureCost || regionFilter; }
  // The same request without the hooks.
  PathRequest Plain() const {
    PathRequest r = *this;
    r.exposureCost = nullptr;
    r.regionFilter = nullptr;
    r.user = nullptr;
    return r;
  }
};
