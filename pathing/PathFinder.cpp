#include "pathing/PathFinder.h"

#include <vector>

#include "pathing/CombinedPathSearch.h"
#include "pathing/GridPathSearch.h"
#include "pathing/ObstacleDetourPlanner.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "pathing/PathWaypoint.h"
#include "pathing/PathingWorld.h"
#include "pathing/RegionMap.h"
#include "pathing/RegionNode.h"
#include "pathing/RegionPathSearch.h"
#include "pathing/WalkableSurfaceManager.h"
#include "render/SurfaceTriangle.h"

namespace {
int32_t g_pathMode = PathFinder::kModeCombined;
constexpr float kSamePoint = 1e-8f;
constexpr float kPlaceMargin = 0.01f;
float Abs(float v) { return v < 0.0f ? -v : v; }

// A waypoint of a kind at a point, its direction from `from`; null when the
// pool is dry.
PathWaypoint* MakeWaypoint(int32_t kind, const Z_Vector& at, const Z_Vector& from) {
  PathWaypoint* w = PathManager::AllocateWaypoint();
  if (!w) return nullptr;
  w->SetKind(kind);
  w->position = at;
  w->position.w = 1.0f;
  PathWaypoint::SetDirection(from, w->position, *w, true);
  return w;
}

bool Push(Path& path, PathWaypoint* w) {
  if (w && path.PushBack(w)) return true;
  PathManager::FreeWaypoint(w);
  return false;
}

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
  region_ = new RegionPathSearch;
  g_pathMode = kModeCombined;
  grid_->SetGrids(walkers, buildings);
  region_->SetRegionMaps(walkerMap, buildingMap);
  maps_[0] = walkerMap;
  maps_[1] = buildingMap;
  request = PathRequest{};
  initialised_ = 1;
  return true;
}

bool PathFinder::Release() {
  if (!initialised_) return false;
  grid_->Release();
  delete grid_;
  grid_ = nullptr;
  region_->Release();
  delete region_;
  region_ = nullptr;
  maps_[0] = maps_[1] = nullptr;
  initialised_ = 0;
  return true;
}

void PathFinder::SetRequest(const PathRequest& req) {
  request = req;
  if (region_) region_->SetRequest(req);
}

Path* PathFinder::CreatePath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& req, bool trustSurface) {
  if (!initialised_) return nullptr;
  if (Abs(start.x - goal.x) < kSamePoint && Abs(start.y - goal.y) < kSamePoint) return nullptr;
  switch (g_pathMode) {
    case kModeRegion: return region_->FindPath(start, goal, req);
    case kModeGrid: return grid_->FindPath(start, goal, req);
    case kModeCombined: return CreatePathCombined(start, goal, req, false, trustSurface);
    default: return nullptr;
  }
}

Path* PathFinder::CreatePathWithoutLast(const Z_Vector& start, const Z_Vector& goal, const PathRequest& req) {
  Path* path = CreatePath(start, goal, req, true);
  if (path) PathManager::FreeWaypoint(path->waypoints.RemoveTail());
  return path;
}

Path* PathFinder::CreatePathCombined(const Z_Vector& start, const Z_Vector& goal, const PathRequest& req,
                                     bool partialAllowed, bool) {
  SetRequest(req);
  RegionMap* map = region_->MapOf(req.pathingCategory);
  if (!map) return nullptr;
  // Ends outside every region are moved just across into a usable cell.
  Z_Vector from = start, to = goal;
  const RegionNode* startRegion = map->GetRegion(start.x, start.y, -1);
  if (!startRegion) {
    if (!region_->MovePointIntoOpenRegion(start, from, kPlaceMargin)) return nullptr;
    startRegion = map->GetRegion(from.x, from.y, -1);
    if (!startRegion) return nullptr;
  }
  const RegionNode* goalRegion = map->GetRegion(goal.x, goal.y, -1);
  if (!goalRegion) {
    if (!region_->MovePointIntoOpenRegion(goal, to, kPlaceMargin)) return nullptr;
    goalRegion = map->GetRegion(to.x, to.y, -1);
    if (!goalRegion) return nullptr;
  }
  if (startRegion == goalRegion) {
    Path* path = PathManager::AllocatePath();
    if (!path) return nullptr;
    path->ResetFlags();
    if (!Push(*path, MakeWaypoint(PathWaypoint::kGround, to, from))) {
      PathManager::FreePath(path);
      return nullptr;
    }
    return path;
  }
  Path* path = nullptr;
  if (RegionSearchNode* end = region_->Search(startRegion->id, static_cast<int32_t>(goalRegion->id), from, to)) {
    region_->RefineCrossings(end);
    region_->SmoothPath(end);
    path = BuildFromRegionChain(end, to);
  } else if (partialAllowed && region_->BestNode()) {
    RegionSearchNode* best = region_->BestNode();
    region_->RefineCrossings(best);
    region_->SmoothPath(best);
    path = BuildFromPartialChain(best, start, goal);
  }
  region_->ReturnNodes();
  return path;
}

void PathFinder::TakeLeg(Path& path, Path* leg) {
  if (!leg) return;
  path.AppendWaypointsFrom(leg->waypoints);
  PathManager::FreePath(leg);
}

Path* PathFinder::BuildFromRegionChain(RegionSearchNode* end, const Z_Vector& goal) {
  std::vector<RegionSearchNode*> chain;
  RegionPathSearch::ChainOf(end, chain);
  RegionMap* map = region_->MapOf(request.pathingCategory);
  if (chain.size() < 2 || !map) return nullptr;
  Path* path = PathManager::AllocatePath();
  if (!path) return nullptr;
  path->ResetFlags();
  int32_t lastKind = 0;
  for (size_t i = 1; i < chain.size(); ++i) {
    const RegionSearchNode& p = *chain[i - 1];
    const RegionSearchNode& n = *chain[i];
    const RegionNode* between = map->GetRegionById(p.regionId);
    if (between && between->refine && !region_->IsPassedRegion(p.regionId) && n.kind == RegionSearchNode::kBorder) {
      Z_Vector target = goal;
      if (i + 1 < chain.size() && !map->FindPointInRegion(*between, n.point, target)) target = n.point;
      TakeLeg(*path, grid_->FindConnectingPathInRegionBox(request, p.regionId, p.point, target));
    }
    Z_Vector at = n.point;
    at.z = PathingWorld::TerrainHeight(at.x, at.y);
    int32_t kind = PathWaypoint::kGround;
    if (n.kind == RegionSearchNode::kLink)
      kind = lastKind == PathWaypoint::kConnectionStart ? PathWaypoint::kConnectionEnd : PathWaypoint::kConnectionStart;
    if (!Push(*path, MakeWaypoint(kind, at, p.point))) {
      // Out of waypoints midway: nothing half-built is handed out.
      PathManager::FreePath(path);
      return nullptr;
    }
    lastKind = kind;
  }
  return path;
}

Path* PathFinder::BuildFromPartialChain(RegionSearchNode* best, const Z_Vector& start, const Z_Vector& goal) {
  std::vector<RegionSearchNode*> chain;
  RegionPathSearch::ChainOf(best, chain);
  RegionMap* map = region_->MapOf(request.pathingCategory);
  if (chain.empty() || !map) return nullptr;
  if (chain.size() == 1) return grid_->FindPathInRegionBox(request, chain[0]->regionId, start, goal);

  Path* path = PathManager::AllocatePath();
  if (!path) return nullptr;
  path->ResetFlags();
  const Z_Vector& first = chain[0]->point;
  if (!Push(*path, MakeWaypoint(PathWaypoint::kGround, first, start))) {
    PathManager::FreePath(path);
    return nullptr;
  }
  int32_t lastConnection = PathWaypoint::kGround;
  bool pending = false;
  bool finalLeg = true;
  Z_Vector previous = first;
  for (size_t k = 0; k < chain.size(); ++k) {
    const RegionSearchNode& n = *chain[k];
    const RegionNode* region = k == 0 ? map->GetRegion(n.point.x, n.point.y, -1) : map->GetRegionById(n.regionId);
    Z_Vector at = n.point;
    // The follower compares heights on arrival: the ground's height serves.
    at.z = PathingWorld::TerrainHeight(at.x, at.y);
    int32_t kind = PathWaypoint::kGround;
    if (pending) {
      if (lastConnection == PathWaypoint::kConnectionStart) kind = PathWaypoint::kConnectionEnd;
      pending = false;
    } else if (n.kind == RegionSearchNode::kLink) {
      kind = PathWaypoint::kConnectionStart;
      lastConnection = kind;
      pending = true;
    }
    if (!Push(*path, MakeWaypoint(kind, at, previous))) {
      PathManager::FreePath(path);
      return nullptr;
    }
    previous = at;
    if (region && region->refine && !pending && !region_->IsPassedRegion(region->id)) {
      Z_Vector target = goal;
      if (k + 2 < chain.size() && !map->FindPointInRegion(*region, chain[k + 1]->point, target))
        target = chain[k + 1]->point;
      grid_->SetExactGoal(true);
      Path* leg = grid_->FindConnectingPathInRegionBox(request, region->id, n.point, target);
      if (leg) {
        TakeLeg(*path, leg);
      } else {
        grid_->SetExactGoal(false);
        Path* rest = grid_->FindPathInRegionBox(request, region->id, n.point, goal);
        if (rest) finalLeg = false;
        TakeLeg(*path, rest);
        break;
      }
    }
  }
  if (finalLeg) TakeLeg(*path, grid_->FindPathInRegionBox(request, best->regionId, best->point, goal));
  // The walk's first point and the start node's own are where the mover stands.
  for (int i = 0; i < 2 && !path->IsEmpty(); ++i) PathManager::FreeWaypoint(path->waypoints.RemoveHead());
  if (path->IsEmpty()) {
    PathManager::FreePath(path);
    return nullptr;
  }
  path->RecomputeDirections(start);
  return path;
}

Path* PathFinder::PathFromPointList(const Z_Vector& from, const Z_Vector* points, uint32_t count) {
  if (!points || count == 0 || !PathingWorld::ContainsPoint(from.x, from.y)) return nullptr;
  Path* path = PathManager::AllocatePath();
  if (!path) return nullptr;
  path->ResetFlags();
  if (!Push(*path, MakeWaypoint(PathWaypoint::kFixedRoute, points[0], from))) {
    PathManager::FreePath(path);
    return nullptr;
  }
  for (uint32_t i = 1; i < count; ++i) {
    if (!path->AppendPoint(points[i], PathWaypoint::kFixedRoute)) {
      PathManager::FreePath(path);
      return nullptr;
    }
  }
  return path;
}

bool PathFinder::IsReachable(const Z_Vector& start, const Z_Vector& goal, const PathRequest& req) {
  if (!initialised_) return false;
  SetRequest(req);
  return region_->AreConnected(start, goal, req);
}

bool PathFinder::IsLegWalkable(int32_t kindGroup, const Z_Vector& a, const Z_Vector& b) {
  if (!initialised_ || !PathingWorld::ContainsPoint(b.x, b.y)) return false;
  if (kindGroup == 1 || kindGroup == 2 || kindGroup == kGroundLeg) return region_->IsLineWalkable(a, b);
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
  return region_->MovePointIntoOpenRegion(point, result, tolerance);
}

bool PathFinder::ReplanTail(const Z_Vector& position, Path& path) {
  const PathWaypoint* first = path.First();
  if (!initialised_ || !first) return false;
  const int32_t k = first->kind;
  if (PathWaypoint::IsGroundKind(k) || k == PathWaypoint::kSurfaceEntry)
    return region_->PrependPathToFirstWaypoint(position, path);
  return false;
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
