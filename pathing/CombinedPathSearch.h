#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_Vector.h"
#include "pathing/PathRequest.h"

class Path;
class SurfaceTriangle;
class WalkableSurfaceSet;
struct SurfaceEdge;

// The searcher over one walkable surface: paths follow the surface's route
// table from triangle to triangle (waypoints of kind 9 at the centroids,
// then simplified), straight lines are walked edge by edge, and a straight
// move's exit edge is found for unit movement. It is bound to a surface set
// right before each query. Not re-entrant.
class CombinedPathSearch {
 public:
  // The path finder's surface searcher.
  static CombinedPathSearch* Instance();

  CombinedPathSearch() = default;
  CombinedPathSearch(const CombinedPathSearch&) = delete;
  CombinedPathSearch& operator=(const CombinedPathSearch&) = delete;

  void SetSurface(WalkableSurfaceSet* set) { surface_ = set; }
  WalkableSurfaceSet* GetSurface() const { return surface_; }
  void SetRequest(const PathRequest& request) { request_ = request; }
  const PathRequest& Request() const { return request_; }

  // The searcher operations.
  Path* FindPath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request);
  Path* FindConnectingPath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request);
  bool IsReachable(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request);
  float EstimateDistance(const Z_Vector& a, const Z_Vector& b) const;
  bool IsLineWalkable(const Z_Vector& a, const Z_Vector& b);
  // Drops leading kind-9 waypoints (keeping the last one), binds the surface
  // under the point and puts the connecting surface leg in front. Always true.
  bool PrependPathToFirstWaypoint(const Z_Vector& point, Path& path);
  bool IsPointInBlockedRegion(const Z_Vector&) const { return true; }
  bool MovePointIntoOpenRegion(const Z_Vector& point, Z_Vector& out, float) const {
    out = point;
    return true;
  }

  // Edge crossings along the stored route; -1 without a triangle at either
  // end or when the goal cannot be reached.
  int32_t CountSteps(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request);
  // The edge through which the straight move from `from` to `to` leaves the
  // bound surface (an edge without a neighbour or whose neighbour refuses the
  // mask); false when the move stays on it or no walk meets such an edge.
  bool FindExitEdge(SurfaceEdge& out, const Z_Vector& from, const Z_Vector& to, int32_t movementMask);

 private:
  Path* BuildRoutePath(SurfaceTriangle* start, SurfaceTriangle* goalTriangle, const Z_Vector& startPoint,
                       const Z_Vector& goal);
  void ResetVisited();
  bool InSecondList(const SurfaceTriangle* t) const;

  WalkableSurfaceSet* surface_ = nullptr;
  PathRequest request_;
  Z_BitArray visited_;  // sized to the bound surface's triangle count
  std::vector<SurfaceTriangle*> first_;
  std::vector<SurfaceTriangle*> second_;
};
