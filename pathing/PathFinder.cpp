#include "pathing/PathFinder.h"

#include "pathing/CombinedPathSearch.h"
#include "pathing/GridPathSearch.h"
#include "pathing/ObstacleDetourPlanner.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "pathing/PathWaypoint.h"
#include "pathing/PathingWorld.h"
#include "pathing/WalkableSurfaceManager.h"
#include "render/SurfaceTriangle.h"

namespace {
int32_t g_pathMode = PathFinder::kModeGrid;
constexpr float kSamePoint = 1e-8f;
float Abs(float v) { return v < 0.0f ? -v : v; }
}  // namespace

PathFinder* PathFinder::Global() {
  static PathFinder finder;
  return &finder;
}

int32_t PathFinder::PathMode() { return g_pathMode; }

PathFinder::PathFinder() = default;
PathFinder::~PathFinder() { Release(); }

bool PathFinder::Init(PathingCellGrid* walkers, PathingCellGrid* buildings, RegionMap* walkerMap,
                      RegionMap* buildingMap) {
  Release();
  grid_ = new GridPathSearch;
  grid_->SetGrids(walkers, buildings);
  maps_[0] = walkerMap;
  maps_[1] = buildingMap;
  // Only the grid searcher exists so far.
  g_pathMode = kModeGrid;
  request = PathRequest{};
  initialised_ = 1;
  return true;
}

bool PathFinder::Release() {
  if (!initialised_) return false;
  grid_->Release();
  delete grid_;
  grid_ = nullptr;
  maps_[0] = maps_[1] = nullptr;
  initialised_ = 0;
  return true;
}

Path* PathFinder::CreatePath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& req, bool) {
  if (!initialised_) return nullptr;
  if (Abs(start.x - goal.x) < kSamePoint && Abs(start.y - goal.y) < kSamePoint) return nullptr;
  if (g_pathMode == kModeGrid) return grid_->FindPath(start, goal, req);
  return nullptr;
}

bool PathFinder::IsReachable(const Z_Vector& start, const Z_Vector& goal, const PathRequest& req) {
  return initialised_ && grid_->IsReachable(start, goal, req);
}

bool PathFinder::IsLegWalkable(int32_t kindGroup, const Z_Vector& a, const Z_Vector& b) {
  if (!initialised_ || !PathingWorld::ContainsPoint(b.x, b.y)) return false;
  if (kindGroup == 1 || kindGroup == 2 || kindGroup == kGroundLeg) return grid_->IsLineWalkable(a, b);
  if (kindGroup == kSurfaceLeg) {
    // The surface searcher walks the triangles of the surface under a.
    CombinedPathSearch& surfaces = *CombinedPathSearch::Instance();
    SurfaceTriangle* triangle = nullptr;
    surfaces.SetSurface(WalkableSurfaceManager::FindWalkableObjectAt(a, 0.5f, triangle, 0));
    return surfaces.IsLineWalkable(a, b);
  }
  return false;
}

bool PathFinder::SnapToRegion(const Z_Vector& point, Z_Vector& result, float tolerance) {
  if (!initialised_) return false;
  return grid_->MovePointIntoOpenRegion(point, result, tolerance);
}

bool PathFinder::ReplanTail(const Z_Vector& position, Path& path) {
  const PathWaypoint* first = path.First();
  if (!initialised_ || !first) return false;
  const int32_t k = first->kind;
  if (PathWaypoint::IsGroundKind(k) || k == PathWaypoint::kSurfaceEntry)
    return grid_->PrependPathToFirstWaypoint(position, path);
  return false;  // surface legs: no surface searcher yet
}

float PathFinder::PathDistance(const Z_Vector& from, const Z_Vector& to, const PathRequest& req) {
  Path* path = CreatePath(from, to, req);
  if (!path) return 0.0f;
  path->ComputeLength(from);
  float result = 0.0f;
  const PathWaypoint* first = path->First();
  if (first && !PathWaypoint::IsFixedKind(first->kind)) {
    const float detour = ObstacleDetourPlanner::DetourLength(from, to);
    if (detour > 0.0f) {
      if (path->WaypointCount() > 1) {
        path->AdvanceWaypoint();
        result = detour + path->length;
      } else {
        result = detour;
      }
    } else {
      result = path->length;
    }
  }
  PathManager::FreePath(path);
  return result;
}

bool PathFinder::IsLegWalkableBetween(const PathWaypoint& a, const PathWaypoint& b, uint8_t& crossesSurface) {
  const int32_t ka = a.kind, kb = b.kind;
  if (kb == PathWaypoint::kOnSurface) {
    if (ka == PathWaypoint::kOnSurface || ka == PathWaypoint::kSurfaceExit)
      return IsLegWalkable(kSurfaceLeg, b.position, a.position);
    return false;
  }
  if (kb == PathWaypoint::kSurfaceExit || PathWaypoint::IsGroundKind(kb)) {
    if (PathWaypoint::IsGroundKind(ka) || ka == PathWaypoint::kSurfaceEntry)
      return IsLegWalkable(kGroundLeg, b.position, a.position);
    return false;
  }
  if (kb == PathWaypoint::kSurfaceEntry) {
    if (ka == PathWaypoint::kGround) {
      crossesSurface = 1;
      return IsLegWalkable(kGroundLeg, b.position, a.position);
    }
    if (ka == PathWaypoint::kOnSurface || ka == PathWaypoint::kSurfaceExit)
      return IsLegWalkable(kSurfaceLeg, b.position, a.position);
  }
  return false;
}
