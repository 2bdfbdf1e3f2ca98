#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"
#include "pathing/PathRequest.h"

class GridPathSearch;
class Path;
class PathWaypoint;
class PathingCellGrid;
class RegionMap;
class ConnectionSet;
class RegionPathSearch;
class SurfaceTriangle;
class WalkableSurfaceSet;
struct RegionSearchNode;

// The one entry point for paths and reachability. It owns the searchers and,
// in path mode 5 (the mode of every battle), combines them: long ground
// moves run over the region graph and are refined on the grid inside
// regions that ask for it. Lockstep simulation code; not re-entrant.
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

  // Creates the searchers over the two grids and region maps and sets path
  // mode 5 (battle load, after the region maps and the connectivity table).
  bool Init(PathingCellGrid* walkers, PathingCellGrid* buildings, RegionMap* walkerMap, RegionMap* buildingMap);
  // False when not initialised.
  bool Release();
  bool IsInitialised() const { return initialised_ != 0; }
  RegionMap* GetRegionMap(uint32_t category) const { return category < 2 ? maps_[category] : nullptr; }
  GridPathSearch* GetGridSearch() const { return grid_; }
  RegionPathSearch* GetRegionSearch() const { return region_; }
  // Copies a request into the path finder and every searcher.
  void SetRequest(const PathRequest& request);
  // Drops a request's per-call hooks from the path finder and every searcher
  // (CreatePath and IsReachable do so before they return).
  void ForgetHooks();

  // Null for start and goal within 1e-8 on both axes, in an unknown mode or
  // when no path exists; the caller gives the path back to the path manager.
  Path* CreatePath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request,
                   bool trustSurface = false);
  // CreatePath with the trust-surface flag, less its last waypoint.
  Path* CreatePathWithoutLast(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request);
  // Mode 5's path; with partialAllowed a missed goal gives the way towards
  // the search's best node.
  Path* CreatePathCombined(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request,
                           bool partialAllowed, bool trustSurface);
  // One kind-11 waypoint per point, in order; null for an empty list or a
  // `from` outside the map.
  Path* PathFromPointList(const Z_Vector& from, const Z_Vector* points, uint32_t count);
  bool IsReachable(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request);
  // The straight-line test of a leg ending at b (inside the map): ground
  // groups 1, 2 and 4 by the region searcher's line test, the surface
  // group 3 walks the triangles of the surface under a (none within 0.5:
  // refused).
  bool IsLegWalkable(int32_t kindGroup, const Z_Vector& a, const Z_Vector& b);

  // Services on paths.
  bool SnapToRegion(const Z_Vector& point, Z_Vector& result, float tolerance);
  // Re-plans the way to the path's first waypoint by the searcher its kind needs.
  bool ReplanTail(const Z_Vector& position, Path& path);
  // The route length from `from` to `to`, 0 without a route.
  float PathDistance(const Z_Vector& from, const Z_Vector& to, const PathRequest& request);
  // The leg test from waypoint b to waypoint a by their kinds.
  bool IsLegWalkableBetween(const PathWaypoint& a, const PathWaypoint& b, uint8_t& crossesSurface);

  // The path along a refined region chain: per node a ground waypoint, with
  // a grid leg in front of it where the region it leaves asks for one. Null
  // for a chain of fewer than two nodes or when the pools run dry.
  Path* BuildFromRegionChain(RegionSearchNode* end, const Z_Vector& goal);
  // The way towards the best node of a search that missed the goal, without
  // the start node's own point; null when nothing of it is left.
  Path* BuildFromPartialChain(RegionSearchNode* best, const Z_Vector& start, const Z_Vector& goal);

  // Moves that start or end on a walkable surface, stitched from surface legs
  // and ground legs through the pieces of the surfaces' connection sets.
  // Each answers null when no piece gives a way.
  Path* SurfaceToGround(const Z_Vector& start, const Z_Vector& goal, const SurfaceTriangle& startTriangle);
  // Chains through the sets with ids excludedA or excludedB (and the goal's
  // own set) are refused; -1 excludes nothing.
  Path* GroundToSurface(const Z_Vector& start, const Z_Vector& goal, const SurfaceTriangle& goalTriangle,
                        int32_t excludedA, int32_t excludedB);
  Path* SurfaceToSurface(const Z_Vector& start, const Z_Vector& goal, const SurfaceTriangle& startTriangle,
                         const SurfaceTriangle& goalTriangle);
  // Both ends on one set that its own routes do not join: off it and back on
  // through its pieces.
  Path* SurfaceViaPieces(const Z_Vector& start, const Z_Vector& goal, const SurfaceTriangle& startTriangle,
                         const SurfaceTriangle& goalTriangle);
  // Reachability with one end on a surface: over the surface's pieces,
  // nearest first, the ground test by the region searcher and the surface
  // test by the surface searcher.
  bool IsReachableOntoSurface(const Z_Vector& from, const Z_Vector& to, WalkableSurfaceSet& toSurface);
  bool IsReachableOffSurface(const Z_Vector& from, const Z_Vector& to, WalkableSurfaceSet& fromSurface);
  bool IsReachableSurfaceToSurface(const Z_Vector& from, const Z_Vector& to, WalkableSurfaceSet& fromSurface,
                                   WalkableSurfaceSet& toSurface);
  // A node of the chain up from `end` steps through the connection set with that id.
  static bool ChainUsesConnection(const RegionSearchNode* end, int32_t setId);

  PathRequest request;

 private:
  // The usable pieces of a set (accepting the request's mask), by squared
  // distance of their midpoint (or centre) from a point, ties in piece order.
  void PiecesNearest(const ConnectionSet& set, const Z_Vector& from, bool byCentre, std::vector<uint32_t>& out) const;
  float SurfaceHeight(const WalkableSurfaceSet& set, float x, float y, float fallback) const;
  // The region chain between two points of the request's category, refused
  // through the given sets; null (nodes given back) without one. The caller
  // gives the nodes back after building from it.
  RegionSearchNode* ChainBetween(const Z_Vector& from, const Z_Vector& to, int32_t refusedA, int32_t refusedB,
                                 int32_t refusedC);

  // Appends every waypoint of a leg and gives the leg back.
  static void TakeLeg(Path& path, Path* leg);

  GridPathSearch* grid_ = nullptr;
  RegionPathSearch* region_ = nullptr;
  RegionMap* maps_[2] = {nullptr, nullptr};
  uint8_t initialised_ = 0;
};
