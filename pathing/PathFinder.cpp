/*
 * Turns a start and a goal into a pooled Path, and answers whether a goal can be reached, whether
 * a leg can be walked and how long a way is, over two kinds of space: ground regions and the
 * triangles of walkable surfaces. The combined mode sorts a move by which of its ends stand on a
 * surface, then joins surface legs and ground legs at a connection piece. Calls share the stored
 * request, the surface set on the one CombinedPathSearch and the region searcher's nodes. Init
 * therefore precedes any search, SetRequest and SetSurface precede the queries that rely on them,
 * and ReturnNodes follows the reading of a chain.
 */
#include "pathing/PathFinder.h"

#include <algorithm>
#include <vector>

#include "pathing/CombinedPathSearch.h"
#include "pathing/ConnectionPiece.h"
#include "pathing/ConnectionSet.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/GridPathSearch.h"
#include "pathing/ObstacleDetourPlanner.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "pathing/PathWaypoint.h"
#include "pathing/Passability.h"
#include "pathing/PathingWorld.h"
#include "pathing/RegionMap.h"
#include "pathing/RegionNode.h"
#include "pathing/RegionPathSearch.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "render/SurfaceTriangle.h"

namespace {
// One value for the whole program and not one per finder; Init puts it back to combined.
int32_t g_pathMode = PathFinder::kModeCombined;
// From 1 upwards neighbouring floats lie more than 1e-7 apart, so for such coordinates this test
// amounts to equality.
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
  // The given point may carry another w; a waypoint position has 1.
  w->position.w = 1.0f;
  PathWaypoint::SetDirection(from, w->position, *w, true);
  return w;
}

// Takes the waypoint over whatever happens: it is linked or given back. The null of a failed
// MakeWaypoint also ends in false, so callers have a single result to test.
bool Push(Path& path, PathWaypoint* w) {
  if (w && path.PushBack(w)) return true;
  PathManager::FreeWaypoint(w);
  return false;
}

constexpr float kJoinTolerance = 0.00001f;
// True as soon as x or y differs by more than the tolerance. Height is ignored, so a point on a
// surface and one on the ground below it count as the same.
bool Apart(const Z_Vector& a, const Z_Vector& b) { return Abs(a.x - b.x) > kJoinTolerance || Abs(a.y - b.y) > kJoinTolerance; }

CombinedPathSearch& Surfaces() { return *CombinedPathSearch::Instance(); }

// A connection set id of 0 means the surface has none, and null then tells the callers that there
// is no way on or off it.
ConnectionSet* ConnectionsOf(const WalkableSurfaceSet* set) {
  return set && set->connectionSetId ? ConnectionSetManager::FindNodeByKey(set->connectionSetId) : nullptr;
}

void GiveBack(Path* path) { PathManager::FreePath(path); }

}  // namespace

// Built on the first call and shared by the whole program; it still needs Init before it can
// search.
PathFinder* PathFinder::Global() {
  static PathFinder finder;
  return &finder;
}

int32_t PathFinder::PathMode() { return g_pathMode; }

PathFinder::PathFinder() = default;
PathFinder::~PathFinder() { Release(); }

// Releasing first lets Init be called again without leaking the old searchers. The grids and maps
// are only pointed to: Release forgets the maps and does not delete them, so they must outlive
// their use here.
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

// A second call finds initialised_ cleared and returns false, which is why the destructor can call
// this after an explicit release.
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

// The request is held in three places. Helpers such as PiecesNearest and ChainBetween read the
// finder's own, the searchers read theirs, so all of them have to be set together.
void PathFinder::SetRequest(const PathRequest& req) {
  request = req;
  if (region_) region_->SetRequest(req);
  Surfaces().SetRequest(req);
}

// Takes the hooks out of every copy, so that a later search cannot call back through hooks meant
// for an earlier one. The region searcher's copy is stripped by itself, as it may differ from the
// finder's.
void PathFinder::ForgetHooks() {
  request = request.Plain();
  if (region_) region_->SetRequest(region_->Request().Plain());
  if (grid_) grid_->ForgetHooks();
  Surfaces().SetRequest(request);
}

// Null stands for no path as well as for no move to make. The caller owns the result and gives it
// back with PathManager::FreePath.
Path* PathFinder::CreatePath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& req, bool trustSurface) {
  if (!initialised_) return nullptr;
  // Only x and y are compared: a move from (5,5,0) to (5,5,3) counts as no move and gets no path.
  if (Abs(start.x - goal.x) < kSamePoint && Abs(start.y - goal.y) < kSamePoint) return nullptr;
  Path* path = nullptr;
  switch (g_pathMode) {
    case kModeRegion: path = region_->FindPath(start, goal, req); break;
    case kModeGrid: path = grid_->FindPath(start, goal, req); break;
    case kModeCombined: path = CreatePathCombined(start, goal, req, false, trustSurface); break;
    default: break;
  }
  // The hooks serve this call only.
  if (req.HasHooks()) ForgetHooks();
  return path;
}

// A route of one waypoint comes back as an empty path and not as null, so callers must be ready
// for both. The surface named in the request is trusted here.
Path* PathFinder::CreatePathWithoutLast(const Z_Vector& start, const Z_Vector& goal, const PathRequest& req) {
  Path* path = CreatePath(start, goal, req, true);
  if (path) PathManager::FreeWaypoint(path->waypoints.RemoveTail());
  return path;
}

Path* PathFinder::CreatePathCombined(const Z_Vector& start, const Z_Vector& goal, const PathRequest& req,
                                     bool partialAllowed, bool trustSurface) {
  // Has to come first, since the surface cases below read the movement mask and the category from
  // the stored request.
  SetRequest(req);
  RegionMap* map = region_->MapOf(req.pathingCategory);
  if (!map) return nullptr;
  // Which ends stand on walkable surfaces.
  const int32_t mask = req.movementMask;
  SurfaceTriangle* startTriangle = nullptr;
  // A trusted request says itself which triangle the mover stands on, and no lookup by position is
  // made; without a surface object the start then counts as ground. Otherwise the surface must be
  // the nearer footing at the start, which is kind 3.
  if (trustSurface) {
    if (req.onWalkableSurface && req.surfaceObject)
      startTriangle = static_cast<const WalkableSurfaceSet*>(req.surfaceObject)->Triangle(
          static_cast<uint32_t>(req.surfaceId));
  } else if (Passability::GetSurfaceKindAt(start, mask) == 3) {
    WalkableSurfaceManager::FindWalkableObjectAt(start, 2.0f, startTriangle, mask);
  }
  SurfaceTriangle* goalTriangle = nullptr;
  WalkableSurfaceManager::FindWalkableObjectAtHeight(goal.x, goal.y, goal.z, goalTriangle, mask);
  // A triangle that belongs to no set cannot be routed over, so that end is treated as ground.
  if (startTriangle && !startTriangle->set) startTriangle = nullptr;
  if (goalTriangle && !goalTriangle->set) goalTriangle = nullptr;
  if (startTriangle && goalTriangle) {
    // Two different surfaces are joined over the ground between them. On a shared surface the
    // direct way is tried first, and only when that fails does the move leave the surface and come
    // back on.
    if (startTriangle->set != goalTriangle->set) return SurfaceToSurface(start, goal, *startTriangle, *goalTriangle);
    Surfaces().SetSurface(startTriangle->set);
    if (Path* path = Surfaces().FindPath(start, goal, request)) return path;
    return SurfaceViaPieces(start, goal, *startTriangle, *goalTriangle);
  }
  if (startTriangle) return SurfaceToGround(start, goal, *startTriangle);
  // The two -1 name no connection set to keep out of the ground part.
  if (goalTriangle) return GroundToSurface(start, goal, *goalTriangle, -1, -1);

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
  // Within one region the move is a single straight leg, so no search is run and the goal, moved
  // if need be, is the only waypoint.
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
  // The result is the last node of a chain linked by parents. Its crossings are refined and
  // smoothed in place before waypoints are made from them.
  if (RegionSearchNode* end = region_->Search(startRegion->id, static_cast<int32_t>(goalRegion->id), from, to)) {
    region_->RefineCrossings(end);
    region_->SmoothPath(end);
    path = BuildFromRegionChain(end, to);
  } else if (partialAllowed && region_->BestNode()) {
    // Without a full chain the way to the best node reached is used, and the builder goes on from
    // there towards the goal. CreatePath passes false for partialAllowed and so gets null in this
    // case.
    RegionSearchNode* best = region_->BestNode();
    region_->RefineCrossings(best);
    region_->SmoothPath(best);
    path = BuildFromPartialChain(best, start, goal);
  }
  // Only now, because the builders read the nodes of the chain.
  region_->ReturnNodes();
  return path;
}

// Moves the leg's waypoints to the end of path and frees the emptied leg. Null is taken as no leg,
// so a search result can be passed straight in. Directions and length are not updated.
void PathFinder::TakeLeg(Path& path, Path* leg) {
  if (!leg) return;
  path.AppendWaypointsFrom(leg->waypoints);
  PathManager::FreePath(leg);
}

// Makes one waypoint for each node after the first, which is where the move starts. A chain of one
// node therefore gives null, which SurfaceToGround and GroundToSurface treat as an empty ground
// leg. The nodes stay with the caller, who returns them afterwards.
Path* PathFinder::BuildFromRegionChain(RegionSearchNode* end, const Z_Vector& goal) {
  std::vector<RegionSearchNode*> chain;
  RegionPathSearch::ChainOf(end, chain);
  RegionMap* map = region_->MapOf(request.pathingCategory);
  if (chain.size() < 2 || !map) return nullptr;
  Path* path = PathManager::AllocatePath();
  if (!path) return nullptr;
  path->ResetFlags();
  // Remembers the kind made last, because links and connections come as pairs of nodes and the
  // second of a pair is known only by what came before it.
  int32_t lastKind = 0;
  for (size_t i = 1; i < chain.size(); ++i) {
    const RegionSearchNode& p = *chain[i - 1];
    const RegionSearchNode& n = *chain[i];
    const RegionNode* between = map->GetRegionById(p.regionId);
    // A region marked refine is not crossed in a straight line: a grid search supplies the
    // waypoints through it, and they go in ahead of the border's own.
    if (between && between->refine && !region_->IsPassedRegion(p.regionId) && n.kind == RegionSearchNode::kBorder) {
      Z_Vector target = goal;
      // Before the last node the leg aims at a point the map finds in the region for this
      // crossing, or at the crossing itself when there is none. At the last node it aims at the
      // goal.
      if (i + 1 < chain.size() && !map->FindPointInRegion(*between, n.point, target)) target = n.point;
      TakeLeg(*path, grid_->FindConnectingPathInRegionBox(request, p.regionId, p.point, target));
    }
    Z_Vector at = n.point;
    // Arrival is refused at a height difference of 2.0 or more, so the node's z is replaced by the
    // ground's, and further down by the surface's where a connection leads onto one.
    at.z = PathingWorld::TerrainHeight(at.x, at.y);
    int32_t kind = PathWaypoint::kGround;
    const WalkableSurfaceSet* surface = nullptr;
    if (n.kind == RegionSearchNode::kLink) {
      // Two link nodes in a row become a start and an end; a third would open a new pair.
      kind = lastKind == PathWaypoint::kConnectionStart ? PathWaypoint::kConnectionEnd : PathWaypoint::kConnectionStart;
    } else if (n.kind == RegionSearchNode::kConnection) {
      // Connections alternate in the same way: the first steps onto the surface, the next one off
      // it.
      kind = lastKind == PathWaypoint::kSurfaceEntry ? PathWaypoint::kSurfaceExit : PathWaypoint::kSurfaceEntry;
      const ConnectionSet* set = ConnectionSetManager::FindNodeByKey(static_cast<uint32_t>(n.connectionKey));
      surface = set ? set->owner : nullptr;
      if (surface) at.z = SurfaceHeight(*surface, at.x, at.y, at.z);
    }
    PathWaypoint* w = MakeWaypoint(kind, at, p.point);
    if (w && surface) w->surfaceId = static_cast<int32_t>(surface->id);
    if (!Push(*path, w)) {
      // Out of waypoints midway: nothing half-built is handed out.
      PathManager::FreePath(path);
      return nullptr;
    }
    lastKind = kind;
    // The way across the surface goes in straight after the entry. The next round of the loop then
    // adds the exit at the point this leg leads to.
    if (kind == PathWaypoint::kSurfaceEntry && surface && i + 1 < chain.size()) {
      Surfaces().SetSurface(const_cast<WalkableSurfaceSet*>(surface));
      TakeLeg(*path, Surfaces().FindConnectingPath(at, chain[i + 1]->point, request));
    }
  }
  return path;
}

// Follows the chain to the best node and then goes on towards the goal inside that node's region.
// Unlike the full chain, the goal itself may not be reached.
Path* PathFinder::BuildFromPartialChain(RegionSearchNode* best, const Z_Vector& start, const Z_Vector& goal) {
  std::vector<RegionSearchNode*> chain;
  RegionPathSearch::ChainOf(best, chain);
  RegionMap* map = region_->MapOf(request.pathingCategory);
  if (chain.empty() || !map) return nullptr;
  // The search never left the first region, so the grid search inside that region's box is the
  // whole answer.
  if (chain.size() == 1) return grid_->FindPathInRegionBox(request, chain[0]->regionId, start, goal);

  Path* path = PathManager::AllocatePath();
  if (!path) return nullptr;
  path->ResetFlags();
  const Z_Vector& first = chain[0]->point;
  // This waypoint and the one the loop makes for k = 0 both stand on the first node. The two are
  // removed together after the loop, so changing one means changing the other.
  if (!Push(*path, MakeWaypoint(PathWaypoint::kGround, first, start))) {
    PathManager::FreePath(path);
    return nullptr;
  }
  int32_t lastConnection = PathWaypoint::kGround;
  // True while an entry or a connection start waits for its partner: the next node closes the pair
  // whatever its own kind is.
  bool pending = false;
  // Cleared when a leg inside the loop already runs to the goal, so that it is not added a second
  // time.
  bool finalLeg = true;
  Z_Vector previous = first;
  for (size_t k = 0; k < chain.size(); ++k) {
    const RegionSearchNode& n = *chain[k];
    // The first node's region is looked up by its point, the later ones by the id they carry.
    const RegionNode* region = k == 0 ? map->GetRegion(n.point.x, n.point.y, -1) : map->GetRegionById(n.regionId);
    Z_Vector at = n.point;
    // The follower compares heights on arrival: the ground's height serves.
    at.z = PathingWorld::TerrainHeight(at.x, at.y);
    int32_t kind = PathWaypoint::kGround;
    int32_t surfaceId = -1;
    const WalkableSurfaceSet* entered = nullptr;
    // The surface set that owns the connection set a node names.
    auto ownerOf = [](const RegionSearchNode& node) -> const WalkableSurfaceSet* {
      const ConnectionSet* set = ConnectionSetManager::FindNodeByKey(static_cast<uint32_t>(node.connectionKey));
      return set ? set->owner : nullptr;
    };
    if (pending) {
      if (lastConnection == PathWaypoint::kSurfaceEntry) {
        kind = PathWaypoint::kSurfaceExit;
        if (const WalkableSurfaceSet* s = ownerOf(n)) surfaceId = static_cast<int32_t>(s->id);
      } else if (lastConnection == PathWaypoint::kConnectionStart) {
        kind = PathWaypoint::kConnectionEnd;
      }
      pending = false;
    } else if (n.kind == RegionSearchNode::kLink) {
      kind = PathWaypoint::kConnectionStart;
      lastConnection = kind;
      pending = true;
    } else if (n.kind == RegionSearchNode::kConnection) {
      kind = PathWaypoint::kSurfaceEntry;
      lastConnection = kind;
      pending = true;
      // The surface is taken from the next node, where the move leaves it again. With no next node
      // there is no surface leg and the id stays -1.
      entered = k + 1 < chain.size() ? ownerOf(*chain[k + 1]) : nullptr;
      if (entered) surfaceId = static_cast<int32_t>(entered->id);
    }
    PathWaypoint* w = MakeWaypoint(kind, at, previous);
    if (w) w->surfaceId = surfaceId;
    if (!Push(*path, w)) {
      PathManager::FreePath(path);
      return nullptr;
    }
    previous = at;
    if (entered) {
      Surfaces().SetSurface(const_cast<WalkableSurfaceSet*>(entered));
      TakeLeg(*path, Surfaces().FindConnectingPath(n.point, chain[k + 1]->point, request));
    }
    // Between the two halves of a pair the mover is not walking the region's ground, so no grid
    // leg is added while one is open.
    if (region && region->refine && !pending && !region_->IsPassedRegion(region->id)) {
      Z_Vector target = goal;
      // Of four nodes, the first two aim at the crossing ahead (0 + 2 and 1 + 2 are below 4); the
      // last two aim at the goal.
      if (k + 2 < chain.size() && !map->FindPointInRegion(*region, chain[k + 1]->point, target))
        target = chain[k + 1]->point;
      // The leg must first reach its target exactly. If it cannot, a second search without that
      // demand heads for the goal itself, and the rest of the chain is given up, since later nodes
      // would start from a place not reached.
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
  // From the best node to the goal, unless the fallback in the loop has already supplied that
  // stretch.
  if (finalLeg) TakeLeg(*path, grid_->FindPathInRegionBox(request, best->regionId, best->point, goal));
  // The walk's first point and the start node's own are where the mover stands.
  for (int i = 0; i < 2 && !path->IsEmpty(); ++i) PathManager::FreeWaypoint(path->waypoints.RemoveHead());
  // With those two gone nothing may be left; the caller then gets null and no empty path.
  if (path->IsEmpty()) {
    PathManager::FreePath(path);
    return nullptr;
  }
  // Legs were joined and the first waypoints removed without touching directions, so all of them
  // are set again from where the mover stands.
  path->RecomputeDirections(start);
  return path;
}

// The points are followed as given: nothing tests whether the legs between them can be walked, and
// only from has to lie inside the map. Path::Repair refuses a route whose first waypoint has this
// kind.
Path* PathFinder::PathFromPointList(const Z_Vector& from, const Z_Vector* points, uint32_t count) {
  if (!points || count == 0 || !PathingWorld::ContainsPoint(from.x, from.y)) return nullptr;
  Path* path = PathManager::AllocatePath();
  if (!path) return nullptr;
  path->ResetFlags();
  // Pushed by hand, because AppendPoint needs a waypoint to go on from.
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

// Answers without building a path. With both ends on the ground the region graph decides alone;
// otherwise the question is split at the connection pieces of the surfaces involved.
bool PathFinder::IsReachable(const Z_Vector& start, const Z_Vector& goal, const PathRequest& givenRequest) {
  if (!initialised_) return false;
  // Reachability is the graph's answer: the hooks do not change it.
  const PathRequest req = givenRequest.Plain();
  SetRequest(req);
  SurfaceTriangle* goalTriangle = nullptr;
  // The surface finder's own first test, asked here: most goals lie off every surface.
  WalkableSurfaceSet* goalSet =
      WalkableSurfaceManager::Reach().Holds(goal.x, goal.y)
          ? WalkableSurfaceManager::FindWalkableObjectAtHeight(goal.x, goal.y, goal.z, goalTriangle, req.movementMask)
          : nullptr;
  // The start surface comes from the request and is not looked up by position, so a request
  // without one means a start on the ground.
  auto* startSet = const_cast<WalkableSurfaceSet*>(static_cast<const WalkableSurfaceSet*>(req.surfaceObject));
  if (!startSet && !goalSet) return region_->AreConnected(start, goal, req);
  const SurfaceTriangle* startTriangle = startSet ? startSet->Triangle(static_cast<uint32_t>(req.surfaceId)) : nullptr;
  if (startTriangle) {
    // On a shared surface the direct way is asked first. A no is not final: the call below still
    // tries leaving the surface and coming back onto it.
    if (goalSet && goalTriangle && goalTriangle->set == startTriangle->set) {
      Surfaces().SetSurface(goalSet);
      if (Surfaces().IsReachable(start, goal, request)) return true;
    }
    if (goalSet) return IsReachableSurfaceToSurface(start, goal, *startSet, *goalSet);
    return IsReachableOffSurface(start, goal, *startSet);
  }
  // Reached with a start on the ground, or with a surface id that gives no triangle. In the second
  // case a goal on the ground is answered with false.
  return goalSet && IsReachableOntoSurface(start, goal, *goalSet);
}

// ---- moves onto, across and off walkable surfaces ----

float PathFinder::SurfaceHeight(const WalkableSurfaceSet& set, float x, float y, float fallback) const {
  return WalkableSurfaceManager::GetWalkableSurfaceHeight(nullptr, set, x, y, request.movementMask, fallback);
}

// Fills out with piece indices, nearest first, replacing what it held. Null pieces and those
// refusing the movement mask are left out, so callers may use each index without testing it again.
// Squared distances are enough for the order.
void PathFinder::PiecesNearest(const ConnectionSet& set, const Z_Vector& from, bool byCentre,
                               std::vector<uint32_t>& out) const {
  std::vector<std::pair<float, uint32_t>> keyed;
  for (uint32_t i = 0; i < set.PieceCount(); ++i) {
    const ConnectionPiece* piece = set.Piece(i);
    if (!piece || !piece->AcceptsMask(request.movementMask)) continue;
    const Z_Vector p = byCentre ? piece->Centre() : piece->Midpoint();
    const float dx = p.x - from.x, dy = p.y - from.y, dz = p.z - from.z;
    keyed.emplace_back(dx * dx + dy * dy + dz * dz, i);
  }
  // Stable: equal distances keep piece order on every machine.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b) { return a.first < b.first; });
  out.clear();
  for (const auto& k : keyed) out.push_back(k.second);
}

bool PathFinder::ChainUsesConnection(const RegionSearchNode* end, int32_t setId) {
  uint32_t steps = 0;
  // The count ends the walk after 131072 nodes, even if the parent links should form a ring.
  for (const RegionSearchNode* n = end; n && steps < 0x20000; n = n->parent, ++steps)
    if (n->kind == RegionSearchNode::kConnection && n->connectionKey == setId) return true;
  return false;
}

// A returned chain still lives in the region searcher, so the caller must read it and then call
// ReturnNodes before the next search. On null the nodes have already been given back here.
RegionSearchNode* PathFinder::ChainBetween(const Z_Vector& from, const Z_Vector& to, int32_t refusedA,
                                           int32_t refusedB, int32_t refusedC) {
  RegionMap* map = region_->MapOf(request.pathingCategory);
  const uint16_t a = map ? map->RegionIdAt(from.x, from.y) : RegionMap::kNone;
  const uint16_t b = map ? map->RegionIdAt(to.x, to.y) : RegionMap::kNone;
  if (a == RegionMap::kNone || b == RegionMap::kNone) return nullptr;
  RegionSearchNode* end = region_->Search(a, b, from, to);
  // The refusal comes after the search: a chain through a refused set is thrown away and no second
  // search looks for a way round it. The callers go on to their next piece instead.
  if (end && (ChainUsesConnection(end, refusedA) || ChainUsesConnection(end, refusedB) ||
              ChainUsesConnection(end, refusedC)))
    end = nullptr;
  if (!end) region_->ReturnNodes();
  return end;
}

// Tries the pieces of the surface from the one nearest the goal. The first with both a ground
// chain to the goal and a surface way from the start is taken, so the result is not compared with
// other pieces for length.
Path* PathFinder::SurfaceToGround(const Z_Vector& start, const Z_Vector& goal, const SurfaceTriangle& startTriangle) {
  WalkableSurfaceSet* s = startTriangle.set;
  const ConnectionSet* set = ConnectionsOf(s);
  RegionMap* map = region_->MapOf(request.pathingCategory);
  // A goal outside every region is refused before any piece is tried.
  if (!set || !map || map->RegionIdAt(goal.x, goal.y) == RegionMap::kNone) return nullptr;
  std::vector<uint32_t> order;
  PiecesNearest(*set, goal, false, order);
  Path* surface = nullptr;
  Path* ground = nullptr;
  uint32_t chosen = 0;
  for (uint32_t piece : order) {
    Z_Vector q = set->Piece(piece)->Midpoint();
    q.z = SurfaceHeight(*s, q.x, q.y, q.z);
    q.w = 1.0f;
    // The surface's own connection set is refused, since a ground way that climbs back onto the
    // same surface would not be a way off it.
    RegionSearchNode* end = ChainBetween(q, goal, static_cast<int32_t>(set->id), -1, -1);
    if (!end) continue;
    Surfaces().SetSurface(s);
    surface = Surfaces().FindPath(start, q, request);
    // An empty surface leg is no use here, because its last waypoint has to become the exit.
    if (!surface || surface->IsEmpty()) {
      GiveBack(surface);
      surface = nullptr;
      // The chain found for this piece is dropped before the next piece starts a new search.
      region_->ReturnNodes();
      continue;
    }
    region_->RefineCrossings(end);
    region_->SmoothPath(end);
    // A chain of one node (the piece is at the goal) builds no ground leg: a leg without waypoints.
    ground = BuildFromRegionChain(end, goal);
    region_->ReturnNodes();
    chosen = piece;
    break;
  }
  if (!surface) return nullptr;
  PathWaypoint* exit = surface->Last();
  // The end of the surface leg is turned into the exit, so that the follower knows it steps onto
  // ground there.
  exit->SetKind(PathWaypoint::kSurfaceExit);
  exit->position.z = SurfaceHeight(*s, exit->position.x, exit->position.y, exit->position.z);
  exit->surfaceId = static_cast<int32_t>(s->id);
  // The piece is already at the goal: the exit is the end of the route.
  if (!ground || ground->IsEmpty()) {
    surface->RecomputeDirections(start);
    GiveBack(ground);
    return surface;
  }
  // The search used the middle of the piece. Now that the next ground waypoint is known, the exit
  // moves to the point the piece gives for the line from start to there.
  const Z_Vector p = set->PointOnPieceTowards(chosen, start, ground->First()->position);
  exit->position.x = p.x;
  exit->position.y = p.y;
  // An exit that already lies on the goal needs no ground waypoints after it.
  if (Apart(p, goal)) surface->AppendWaypointsFrom(ground->waypoints);
  if (Apart(p, start)) surface->RecomputeDirections(start);
  GiveBack(ground);
  return surface;
}

// The counterpart of SurfaceToGround, with the pieces tried from the one nearest the start. The
// ground part may not pass through the goal surface's own set nor the two excluded ones, which
// SurfaceToSurface uses to keep the way off the surface it leaves.
Path* PathFinder::GroundToSurface(const Z_Vector& start, const Z_Vector& goal, const SurfaceTriangle& goalTriangle,
                                  int32_t excludedA, int32_t excludedB) {
  WalkableSurfaceSet* s = goalTriangle.set;
  const ConnectionSet* set = ConnectionsOf(s);
  RegionMap* map = region_->MapOf(request.pathingCategory);
  if (!set || !map || map->RegionIdAt(start.x, start.y) == RegionMap::kNone) return nullptr;
  std::vector<uint32_t> order;
  PiecesNearest(*set, start, false, order);
  Path* surface = nullptr;
  Path* ground = nullptr;
  uint32_t chosen = 0;
  Z_Vector q{0, 0, 0, 1};
  for (uint32_t piece : order) {
    q = set->Piece(piece)->Midpoint();
    q.z = SurfaceHeight(*s, q.x, q.y, q.z);
    q.w = 1.0f;
    RegionSearchNode* end = ChainBetween(start, q, excludedA, excludedB, static_cast<int32_t>(set->id));
    if (!end) continue;
    Surfaces().SetSurface(s);
    surface = Surfaces().FindPath(q, goal, request);
    // Only null rules the piece out. An empty leg means the goal needs no further step on the
    // surface, which the aim below allows for.
    if (!surface) {
      region_->ReturnNodes();
      continue;
    }
    region_->RefineCrossings(end);
    region_->SmoothPath(end);
    ground = BuildFromRegionChain(end, q);
    region_->ReturnNodes();
    chosen = piece;
    break;
  }
  if (!surface) return nullptr;
  // A chain of one node (the start is at the piece) builds no ground leg: the
  // kept path is then the entry alone.
  if (!ground) ground = PathManager::AllocatePath();
  // The entry needs a waypoint to stand on, so the piece's middle is used when the ground leg has
  // none.
  if (ground && ground->IsEmpty() && !Push(*ground, MakeWaypoint(PathWaypoint::kGround, q, start))) {
    GiveBack(ground);
    ground = nullptr;
  }
  // Without a waypoint for the entry the surface leg cannot be joined to anything and is given
  // back as well.
  if (!ground) {
    GiveBack(surface);
    return nullptr;
  }
  PathWaypoint* entry = ground->Last();
  // The last ground waypoint becomes the entry. Its surface id must be that of the goal surface,
  // because HasPassedFirstWaypoint compares it with the set found under the mover.
  entry->SetKind(PathWaypoint::kSurfaceEntry);
  entry->position.z = SurfaceHeight(*s, entry->position.x, entry->position.y, entry->position.z);
  entry->surfaceId = static_cast<int32_t>(s->id);
  const Z_Vector aim = surface->IsEmpty() ? goal : surface->First()->position;
  // As with the exit, the entry leaves the middle of the piece for the point that suits the
  // waypoints on both sides.
  const Z_Vector p = set->PointOnPieceTowards(chosen, start, aim);
  entry->position.x = p.x;
  entry->position.y = p.y;
  if (Apart(p, goal)) ground->AppendWaypointsFrom(surface->waypoints);
  if (Apart(p, start)) ground->RecomputeDirections(start);
  GiveBack(surface);
  return ground;
}

// Takes the pieces of the start surface in their stored order and keeps the first that has a way
// on to the goal surface. Only then is the leg across the start surface searched, to that piece
// alone.
Path* PathFinder::SurfaceToSurface(const Z_Vector& start, const Z_Vector& goal, const SurfaceTriangle& startTriangle,
                                   const SurfaceTriangle& goalTriangle) {
  WalkableSurfaceSet* s = startTriangle.set;
  const ConnectionSet* from = ConnectionsOf(s);
  const ConnectionSet* to = ConnectionsOf(goalTriangle.set);
  if (!from || !to || from->PieceCount() == 0) return nullptr;
  Path* rest = nullptr;
  Z_Vector q{0, 0, 0, 1};
  for (uint32_t i = 0; i < from->PieceCount() && !rest; ++i) {
    const ConnectionPiece* piece = from->Piece(i);
    if (!piece || !piece->AcceptsMask(request.movementMask)) continue;
    q = piece->Centre();
    q.z = SurfaceHeight(*s, q.x, q.y, q.z);
    q.w = 1.0f;
    // Both sets are kept out of the ground part, so that it neither returns to the start surface
    // nor crosses the goal surface on the way.
    rest = GroundToSurface(q, goal, goalTriangle, static_cast<int32_t>(from->id), static_cast<int32_t>(to->id));
    // A way that begins by stepping back onto the start surface is no way off it.
    const PathWaypoint* first = rest ? rest->First() : nullptr;
    if (first && first->kind == PathWaypoint::kSurfaceEntry &&
        WalkableSurfaceManager::FindById(static_cast<uint32_t>(first->surfaceId)) == s) {
      GiveBack(rest);
      rest = nullptr;
    }
  }
  if (!rest) return nullptr;
  // The search for the rest has set the goal surface, so the start surface must be set again. q
  // still holds the piece that ended the loop.
  Surfaces().SetSurface(s);
  Path* surface = Surfaces().FindPath(start, q, request);
  if (!surface || surface->IsEmpty()) {
    GiveBack(surface);
    GiveBack(rest);
    return nullptr;
  }
  PathWaypoint* exit = surface->Last();
  exit->SetKind(PathWaypoint::kSurfaceExit);
  exit->surfaceId = static_cast<int32_t>(s->id);
  surface->AppendWaypointsFrom(rest->waypoints);
  GiveBack(rest);
  return surface;
}

// For two points on one surface with no way between them on it: off leads from the start over the
// ground to a piece, and back leads from that piece to the goal.
Path* PathFinder::SurfaceViaPieces(const Z_Vector& start, const Z_Vector& goal, const SurfaceTriangle& startTriangle,
                                   const SurfaceTriangle&) {
  WalkableSurfaceSet* s = startTriangle.set;
  const ConnectionSet* set = ConnectionsOf(s);
  if (!set || set->PieceCount() == 0) return nullptr;
  Path* back = nullptr;
  Path* off = nullptr;
  for (uint32_t i = 0; i < set->PieceCount() && !off; ++i) {
    const ConnectionPiece* piece = set->Piece(i);
    if (!piece || !piece->AcceptsMask(request.movementMask)) continue;
    const Z_Vector q = piece->Centre();
    Surfaces().SetSurface(s);
    back = Surfaces().FindPath(q, goal, request);
    if (!back) continue;
    off = SurfaceToGround(start, q, startTriangle);
    if (!off) {
      GiveBack(back);
      back = nullptr;
    }
  }
  // A back leg without its off leg is freed inside the loop, so off alone tells whether the pair
  // is complete.
  if (!off) return nullptr;
  if (off->IsEmpty()) {
    GiveBack(off);
    GiveBack(back);
    return nullptr;
  }
  PathWaypoint* entry = off->Last();
  // SurfaceToGround made this waypoint as the end of a ground move. Here the mover steps onto the
  // surface again at that point, and the waypoints of back follow.
  entry->SetKind(PathWaypoint::kSurfaceEntry);
  SurfaceTriangle* triangle = nullptr;
  const WalkableSurfaceSet* there =
      WalkableSurfaceManager::FindWalkableObjectAt(entry->position, 2.0f, triangle, request.movementMask);
  // No surface within reach of the piece: the set the move stays on.
  entry->surfaceId = static_cast<int32_t>(there ? there->id : s->id);
  off->AppendWaypointsFrom(back->waypoints);
  GiveBack(back);
  return off;
}

// One piece must serve both halves: its centre has to be reachable over ground from the start, and
// the goal across the surface from that centre.
bool PathFinder::IsReachableOntoSurface(const Z_Vector& from, const Z_Vector& to, WalkableSurfaceSet& toSurface) {
  const ConnectionSet* set = ConnectionsOf(&toSurface);
  if (!set) return false;
  const PathRequest req = request;
  std::vector<uint32_t> order;
  PiecesNearest(*set, from, true, order);
  for (uint32_t i : order) {
    const Z_Vector c = set->Piece(i)->Centre();
    if (!region_->AreConnected(from, c, req)) continue;
    Surfaces().SetSurface(&toSurface);
    if (Surfaces().IsReachable(c, to, req)) return true;
  }
  return false;
}

// The same question the other way round, with the pieces ordered by their distance to the goal on
// the ground.
bool PathFinder::IsReachableOffSurface(const Z_Vector& from, const Z_Vector& to, WalkableSurfaceSet& fromSurface) {
  const ConnectionSet* set = ConnectionsOf(&fromSurface);
  if (!set) return false;
  const PathRequest req = request;
  std::vector<uint32_t> order;
  PiecesNearest(*set, to, true, order);
  for (uint32_t i : order) {
    const Z_Vector c = set->Piece(i)->Centre();
    Surfaces().SetSurface(&fromSurface);
    if (Surfaces().IsReachable(from, c, req) && region_->AreConnected(c, to, req)) return true;
  }
  return false;
}

// Pairs each piece of the start surface with the pieces of the goal surface: with 3 and 4 usable
// ones up to 12 pairs are asked before the answer is no.
bool PathFinder::IsReachableSurfaceToSurface(const Z_Vector& from, const Z_Vector& to, WalkableSurfaceSet& fromSurface,
                                             WalkableSurfaceSet& toSurface) {
  const ConnectionSet* set = ConnectionsOf(&fromSurface);
  if (!set) return false;
  const PathRequest req = request;
  for (uint32_t i = 0; i < set->PieceCount(); ++i) {
    const ConnectionPiece* piece = set->Piece(i);
    if (!piece || !piece->AcceptsMask(req.movementMask)) continue;
    const Z_Vector c = piece->Centre();
    if (!IsReachableOntoSurface(c, to, toSurface)) continue;
    // Must stay after the call above, which leaves the goal surface set on the shared searcher.
    Surfaces().SetSurface(&fromSurface);
    if (Surfaces().IsReachable(from, c, req)) return true;
  }
  return false;
}

// Only b is tested against the map bounds. A group that is neither ground nor surface gives false.
bool PathFinder::IsLegWalkable(int32_t kindGroup, const Z_Vector& a, const Z_Vector& b) {
  if (!initialised_ || !PathingWorld::ContainsPoint(b.x, b.y)) return false;
  if (kindGroup == 1 || kindGroup == 2 || kindGroup == kGroundLeg) return region_->IsLineWalkable(a, b);
  if (kindGroup == kSurfaceLeg) {
    // The surface searcher walks the triangles of the surface under a.
    CombinedPathSearch& surfaces = *CombinedPathSearch::Instance();
    SurfaceTriangle* triangle = nullptr;
    // This replaces the surface the shared searcher was working on, so code in the middle of a
    // surface query has to set its own again after a leg test.
    surfaces.SetSurface(WalkableSurfaceManager::FindWalkableObjectAt(a, 0.5f, triangle, 0));
    return surfaces.IsLineWalkable(a, b);
  }
  return false;
}

bool PathFinder::SnapToRegion(const Z_Vector& point, Z_Vector& result, float tolerance) {
  if (!initialised_) return false;
  return region_->MovePointIntoOpenRegion(point, result, tolerance);
}

// The waypoints already in the path stay: a searcher is asked for a way from position to the first
// of them. Its kind picks the searcher, ground for ground kinds and an entry, surface for a
// surface waypoint and an exit.
bool PathFinder::ReplanTail(const Z_Vector& position, Path& path) {
  const PathWaypoint* first = path.First();
  if (!initialised_ || !first) return false;
  const int32_t k = first->kind;
  if (PathWaypoint::IsGroundKind(k) || k == PathWaypoint::kSurfaceEntry)
    return region_->PrependPathToFirstWaypoint(position, path);
  if (k == PathWaypoint::kOnSurface || k == PathWaypoint::kSurfaceExit)
    return Surfaces().PrependPathToFirstWaypoint(position, path);
  return false;
}
// Builds a whole path, measures it and frees it again. 0 is returned when there is no path and
// also when its first waypoint is of a fixed kind, so it must not be read as already there.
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
        // The detour stands in for the first leg. With legs of 4 and 6 and a detour of 5,
        // advancing leaves a length of 6 and the result is 11.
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

// The leg runs from b to a, and the two kinds decide which test applies; pairs not listed are
// refused without one. crossesSurface is only ever set to 1, so the caller has to clear it
// beforehand.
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
    // From an entry there are two ways on. A plain ground waypoint means walking past the surface,
    // which is reported even when the leg then fails; a surface waypoint or exit means walking
    // across it.
    if (ka == PathWaypoint::kGround) {
      crossesSurface = 1;
      return IsLegWalkable(kGroundLeg, b.position, a.position);
    }
    if (ka == PathWaypoint::kOnSurface || ka == PathWaypoint::kSurfaceExit)
      return IsLegWalkable(kSurfaceLeg, b.position, a.position);
  }
  return false;
}
