#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"
#include "pathing/PathRequest.h"

class GridPathSearch;
class Path;
class PathWaypoint;
class PathingCellGrid;
class RegionMap;

// The one entry point for paths and reachability. Until the region-graph
// searcher exists it runs in path mode 2 with the grid searcher alone:
// ground paths come from the grid, surface legs are walked by the surface
// searcher, and surface re-plans fail.
class PathFinder {
 public:
  static constexpr int32_t kModeRegion = 1;
  static constexpr int32_t kModeGrid = 2;
  static constexpr int32_t kModeCombined = 5;
  // Kind groups of the leg test.
  static constexpr int32_t kSurfaceLeg = 3;
  static constexpr int32_t kGroundLeg = 4;

  // The global instance (always there; initialised at battle load).
  static PathFinder* Global();
  static int32_t PathMode();

  PathFinder();
  ~PathFinder();
  PathFinder(const PathFinder&) = delete;
  PathFinder& operator=(const PathFinder&) = delete;

  // Creates the grid searcher over the two grids and keeps both region maps.
  bool Init(PathingCellGrid* walkers, PathingCellGrid* buildings, RegionMap* walkerMap, RegionMap* buildingMap);
  // False when not initialised.
  bool Release();
  bool IsInitialised() const { return initialised_ != 0; }
  RegionMap* GetRegionMap(uint32_t category) const { return category < 2 ? maps_[category] : nullptr; }
  GridPathSearch* GetGridSearch() const { return grid_; }

  // Null for start and goal within 1e-8 on both axes, in an unknown mode or
  // when no path exists; the caller gives the path back to the path manager.
  Path* CreatePath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request,
                   bool trustSurface = false);
  bool IsReachable(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request);
  // The straight-line test of a leg ending at b (inside the map): ground
  // groups 1, 2 and 4 walk the cells, the surface group 3 walks the
  // triangles of the surface under a (none within 0.5: refused).
  bool IsLegWalkable(int32_t kindGroup, const Z_Vector& a, const Z_Vector& b);

  // Services on paths.
  bool SnapToRegion(const Z_Vector& point, Z_Vector& result, float tolerance);
  // Re-plans the way to the path's first waypoint by the searcher its kind needs.
  bool ReplanTail(const Z_Vector& position, Path& path);
  // The route length from `from` to `to`, 0 without a route.
  float PathDistance(const Z_Vector& from, const Z_Vector& to, const PathRequest& request);
  // The leg test from waypoint b to waypoint a by their kinds.
  bool IsLegWalkableBetween(const PathWaypoint& a, const PathWaypoint& b, uint8_t& crossesSurface);

  PathRequest request;

 private:
  GridPathSearch* grid_ = nullptr;
  RegionMap* maps_[2] = {nullptr, nullptr};
  uint8_t initialised_ = 0;
};
