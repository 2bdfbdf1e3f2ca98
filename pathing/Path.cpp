/*
 * Keeps a route's waypoint list in step with its mover: waypoints are linked at either end and
 * used up from the head, while directions, remaining length and the avoidance flag are worked out
 * again by walking the list. Waypoints are pool records, so code that unlinks one here either
 * frees it or links it elsewhere. PushFront and PushBack only link; whoever calls them directly
 * has to bring directions and length up to date. HasPassedFirstWaypoint decides arrival,
 * AdvanceWaypoint then moves on to the next target, and Repair chooses between remaking, extending
 * and bending the route when the first leg no longer serves.
 */
#include "pathing/Path.h"

#include <cmath>

#include "foundation/Z_OrientedBox.h"
#include "pathing/ObstacleDetourPlanner.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/PathOwnerServices.h"
#include "pathing/PathingWorld.h"
#include "pathing/RegionPathSearch.h"
#include "pathing/UnitPathingHooks.h"
#include "pathing/WalkableSurfaceSet.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"

namespace {

constexpr uint32_t kNodeBlock = 128;
// A mover this far or farther above or below the first waypoint has not arrived, even when it is
// past it in plan, as on a bridge over the route.
constexpr float kPassHeight = 2.0f;

float Distance3(const Z_Vector& a, const Z_Vector& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The first building standing on a point. The index holds a building's
// rectangle unturned, so a turned building's entry reaches over ground beside
// it: a building with a collision box covers only the ground its box holds,
// and a spot beside it (a work or drop-off spot, a corner of the way round)
// stays on the route.
struct BuildingAtPoint {
  float x = 0.0f, y = 0.0f;
  uint32_t found = ObjectIntervalIndex::kNone;
};

// True passes over this entry and lets the query go on, false ends it with the building stored. A
// building that has no collision box is taken by its rectangle alone.
bool FirstBuilding(uint32_t value, void* user) {
  BuildingAtPoint& at = *static_cast<BuildingAtPoint*>(user);
  Z_OrientedBox box;
  if (UnitPathingHooks::BuildingCollisionBox(value, box) && !box.ContainsPointXY(at.x, at.y, 0.0f, false)) return true;
  at.found = value;
  return false;
}

}  // namespace

Path::Path() { waypoints.Init(kNodeBlock, kNodeBlock); }

// The record in current is a copy and not a pool waypoint, so it is reset and not freed.
void Path::Clear() {
  while (PathWaypoint* w = waypoints.RemoveHead()) PathManager::FreeWaypoint(w);
  owner = nullptr;
  hasAvoidance = 0;
  length = 0.0f;
  hasCurrent = 0;
  current.Reset();
}

void Path::ResetFlags() {
  hasAvoidance = 0;
  length = 0.0f;
  hasCurrent = 0;
}

// A null waypoint is refused. On false nothing was linked and the waypoint still belongs to the
// caller, who must free it.
bool Path::PushFront(PathWaypoint* waypoint) { return waypoint && waypoints.PushFront(waypoint) != nullptr; }
bool Path::PushBack(PathWaypoint* waypoint) { return waypoint && waypoints.Add(waypoint) != nullptr; }

PathWaypoint* Path::AppendWaypoint(PathWaypoint* waypoint) {
  PathWaypoint* last = Last();
  if (!last || !waypoint) return nullptr;
  const Z_Vector previous = last->position;
  PathWaypoint::SetDirection(previous, waypoint->position, *waypoint, true);
  if (!PushBack(waypoint)) return nullptr;
  ComputeLength(previous);
  return waypoint;
}

// The waypoint is allocated here, so a failed link has to free it here too; AppendWaypoint leaves
// that to its caller.
PathWaypoint* Path::AppendPoint(const Z_Vector& position, int32_t kind) {
  PathWaypoint* last = Last();
  if (!last) return nullptr;
  PathWaypoint* w = PathManager::AllocateWaypoint();
  if (!w) return nullptr;
  w->SetKind(kind);
  w->position = position;
  const Z_Vector previous = last->position;
  PathWaypoint::SetDirection(previous, position, *w, true);
  if (!PushBack(w)) {
    PathManager::FreeWaypoint(w);
    return nullptr;
  }
  ComputeLength(previous);
  return w;
}

// AppendPoint sets only kind, position and direction, so the surface id of the former last
// waypoint is carried over afterwards.
PathWaypoint* Path::AppendGroundPoint(const Z_Vector& position) {
  PathWaypoint* last = Last();
  if (!last) return nullptr;
  const int32_t surfaceId = last->surfaceId;
  PathWaypoint* w = AppendPoint(position, PathWaypoint::kGround);
  if (w) w->surfaceId = surfaceId;
  return w;
}

// The old first waypoint is read before the push, because First() gives the new one afterwards.
// Two directions change: the old first is now approached from position, and the new one from
// start.
PathWaypoint* Path::PrependPoint(const Z_Vector& position, const Z_Vector& start, int32_t kind) {
  PathWaypoint* first = First();
  if (!first) return nullptr;
  PathWaypoint* w = PathManager::AllocateWaypoint();
  if (!w) return nullptr;
  if (!PushFront(w)) {
    PathManager::FreeWaypoint(w);
    return nullptr;
  }
  PathWaypoint::SetDirection(position, first->position, *first, true);
  w->SetKind(kind);
  w->position = position;
  PathWaypoint::SetDirection(start, position, *w, true);
  ComputeLength(start);
  return w;
}

// Null has two meanings: there was nothing to remove, or the waypoint just removed was the last.
// In the second case current and hasCurrent are still updated.
PathWaypoint* Path::AdvanceWaypoint() {
  PathWaypoint* w = waypoints.RemoveHead();
  if (!w) return nullptr;
  current.CopyFrom(*w);
  hasCurrent = 1;
  // Copied out because the waypoint goes back to the pool before the length is measured from here.
  const Z_Vector reached = w->position;
  PathManager::FreeWaypoint(w);
  if (waypoints.IsEmpty()) return nullptr;
  UpdateAvoidanceFlag();
  ComputeLength(reached);
  return First();
}

// Draining from the head keeps the order. A waypoint that cannot be linked is freed, so the list
// is empty in any case. Directions and length are left to the caller.
void Path::AppendWaypointsFrom(Z_List<PathWaypoint>& list) {
  while (PathWaypoint* w = list.RemoveHead())
    if (!PushBack(w)) PathManager::FreeWaypoint(w);
}

// Taking from the tail and pushing to the front keeps the order: with A, B going before C, B is
// pushed first and then A, which gives A, B, C.
void Path::PrependPath(Path& other, const Z_Vector& start) {
  if (other.waypoints.IsEmpty()) return;
  while (PathWaypoint* w = other.waypoints.RemoveTail())
    if (!PushFront(w)) PathManager::FreeWaypoint(w);
  RecomputeDirections(start);
  ComputeLength(start);
}

void Path::RecomputeDirections(const Z_Vector& start) {
  Z_Vector previous = start;
  for (Z_List<PathWaypoint>::Node* n = waypoints.Head(); n; n = n->next) {
    PathWaypoint::SetDirection(previous, n->value->position, *n->value, true);
    previous = n->value->position;
  }
}

// Sums the legs in three dimensions: from (0,0,0) over (3,4,0) to (3,4,2) the length is 5 + 2 = 7.
void Path::ComputeLength(const Z_Vector& start) {
  float total = 0.0f;
  Z_Vector previous = start;
  for (Z_List<PathWaypoint>::Node* n = waypoints.Head(); n; n = n->next) {
    total += Distance3(previous, n->value->position);
    previous = n->value->position;
  }
  length = total;
}

// Counted afresh, since the waypoint just removed may have been the last one of an avoidance kind.
void Path::UpdateAvoidanceFlag() {
  hasAvoidance = 0;
  for (Z_List<PathWaypoint>::Node* n = waypoints.Head(); n; n = n->next)
    if (PathWaypoint::IsAvoidanceKind(n->value->kind)) hasAvoidance = 1;
}

PathWaypoint* Path::GetWaypoint(uint32_t index) {
  Z_List<PathWaypoint>::Node* n = waypoints.Head();
  for (uint32_t i = 0; n && i < index; ++i) n = n->next;
  return n ? n->value : nullptr;
}

// An empty path answers with the origin, which looks like a real end there; test IsEmpty first
// where that matters.
Z_Vector Path::GetEndPosition() const {
  const PathWaypoint* last = Last();
  return last ? last->position : Z_Vector{0, 0, 0, 1};
}

// Node a is the last kept waypoint, b the candidate and c the one after it; b goes when a to c can
// be walked directly. For S, A, B, C with S to B walkable, A is dropped and S to C is tried next.
// The last waypoint has no c and therefore stays.
bool Path::Simplify(const Z_Vector& start) {
  if (waypoints.Count() < 2) return false;
  PathWaypoint* anchor = PathManager::AllocateWaypoint();
  if (!anchor) return false;
  // The start joins the list as a temporary waypoint. It borrows the first waypoint's kind so that
  // the first test falls into the same leg group.
  anchor->SetKind(First()->kind);
  anchor->position = start;
  const float diagonal = 0.70710677f;  // (1, 1, 0) normalised
  anchor->direction = Z_Vector{diagonal, diagonal, 0.0f, 1.0f};
  if (!PushFront(anchor)) {
    PathManager::FreeWaypoint(anchor);
    return false;
  }
  PathFinder* finder = PathFinder::Global();
  uint32_t steps = 0;
  Z_List<PathWaypoint>::Node* a = waypoints.Head();
  Z_List<PathWaypoint>::Node* b = a->next;
  while (b) {
    // A fixed waypoint is kept and becomes the next a. It counts as a step, so the result can be
    // true with nothing removed.
    if (PathWaypoint::IsFixedKind(b->value->kind)) {
      ++steps;
      a = b;
      b = b->next;
      continue;
    }
    Z_List<PathWaypoint>::Node* c = b->next;
    if (!c) break;
    const PathWaypoint& wa = *a->value;
    const PathWaypoint& wc = *c->value;
    // Stays false when the two ends belong to different groups, which keeps the waypoint between
    // them.
    bool walkable = false;
    if (PathWaypoint::IsSurfaceKind(wa.kind) && PathWaypoint::IsSurfaceKind(wc.kind))
      walkable = finder->IsLegWalkable(PathFinder::kSurfaceLeg, wa.position, wc.position);
    else if (PathWaypoint::IsGroundKind(wa.kind) && PathWaypoint::IsGroundKind(wc.kind))
      walkable = finder->IsLegWalkable(PathFinder::kGroundLeg, wa.position, wc.position);
    if (walkable) {
      PathWaypoint* dropped = b->value;
      // c was read before this call unlinks b. It becomes the next candidate while a stays, so the
      // tested leg grows longer.
      waypoints.Remove(b);
      PathManager::FreeWaypoint(dropped);
      ++steps;
      b = c;
    } else {
      a = b;
      b = c;
    }
  }
  // The temporary start waypoint is still the head here, whichever way the loop ended.
  PathManager::FreeWaypoint(waypoints.RemoveHead());
  if (steps != 0) {
    RecomputeDirections(start);
    ComputeLength(start);
  }
  return steps != 0;
}

// Passed means beyond the line through the waypoint at right angles to passDirection. With the
// waypoint at (10,5) and direction (1,0), a mover at (10.2,7) has passed and one at (10,7) has
// not.
bool Path::HasPassedFirstWaypoint(const Z_Vector& position) {
  const PathWaypoint* w = First();
  if (!w) return false;
  float dx = position.x - w->position.x, dy = position.y - w->position.y;
  const float length2 = dx * dx + dy * dy;
  // Exactly on the waypoint the difference stays zero, which avoids a division by zero and counts
  // as not yet passed.
  if (length2 > 0.0f) {
    const float inverse = 1.0f / std::sqrt(length2);
    dx *= inverse;
    dy *= inverse;
  }
  if (dx * w->passDirection.x + dy * w->passDirection.y <= 0.0f) return false;
  const float dz = w->position.z - position.z;
  if ((dz < 0.0f ? -dz : dz) >= kPassHeight) return false;
  if (w->kind == PathWaypoint::kSurfaceEntry) {
    // Without an owner there is nobody to stand on the surface: store nothing.
    if (!owner) return false;
    // The entry names the surface set it leads onto; the finder answers with
    // the set and the piece under the point, whose index is no set's id.
    WalkableSurfaceHit hit;
    const bool found = PathingWorld::FindWalkableObjectAt(position, 1.0f, 0, hit) && hit.set &&
                       int32_t(static_cast<const WalkableSurfaceSet*>(hit.set)->id) == w->surfaceId;
    // Arrival at an entry also changes the owner: it gets the surface found, or null and -1 when
    // the set under it is not the one the entry names.
    PathOwnerServices::StoreSurface(*owner, found ? hit.set : nullptr, found ? hit.surfaceId : -1);
    return found;
  }
  return true;
}

// The waypoint's kind tells what is walked on to reach it: an entry is still approached over
// ground, an exit still across the surface.
bool Path::IsFirstLegWalkable(const Z_Vector& start) {
  const PathWaypoint* w = First();
  if (!w) return false;
  const int32_t k = w->kind;
  if (PathWaypoint::IsGroundKind(k) || k == PathWaypoint::kSurfaceEntry)
    return PathFinder::Global()->IsLegWalkable(PathFinder::kGroundLeg, start, w->position);
  if (k == PathWaypoint::kOnSurface || k == PathWaypoint::kSurfaceExit)
    return PathFinder::Global()->IsLegWalkable(PathFinder::kSurfaceLeg, start, w->position);
  if (PathWaypoint::IsAvoidanceKind(k)) return ObstacleDetourPlanner::IsSegmentFree(start, w->position);
  return false;
}

// The cases are tried in order and the first that applies decides. False also comes back when none
// of them finds anything to mend.
bool Path::Repair(const Z_Vector& position) {
  PathWaypoint* w = First();
  if (!w || w->kind == PathWaypoint::kFixedRoute) return false;
  PathFinder* finder = PathFinder::Global();
  const int32_t k = w->kind;
  if (PathWaypoint::IsAvoidanceKind(k) && (w->obstacleKind == 0 || w->obstacleKind == 1) &&
      !ObstacleDetourPlanner::ObstacleStillStands(w->obstacleKind, w->obstacleHandle, w->obstacleSerial)) {
    // The obstacle moved on: the whole route is made again. That releases
    // this path, so nothing of it is touched afterwards.
    const Z_Vector end = GetEndPosition();
    if (owner) PathOwnerServices::Remake(*owner, position, end);
    return true;
  }
  if ((k == PathWaypoint::kOnSurface || k == PathWaypoint::kSurfaceExit) && !IsFirstLegWalkable(position))
    return finder->ReplanTail(position, *this);
  if ((PathWaypoint::IsAvoidanceKind(k) || PathWaypoint::IsGroundKind(k) || k == PathWaypoint::kSurfaceEntry) &&
      !finder->IsLegWalkable(PathFinder::kGroundLeg, position, w->position)) {
    RegionPathSearch* ground = finder->GetRegionSearch();
    return ground && ground->PrependPathToFirstWaypoint(position, *this);
  }
  // Searched in the order ReRoute searches, so that it meets the same obstacle.
  if (PathWaypoint::IsAvoidanceKind(k) && ObstacleDetourPlanner::FindFirstObstacle(w->position, position).Found()) {
    // The owner is read before the re-route, because this path may be gone when the call returns.
    Unit* who = owner;
    if (!ObstacleDetourPlanner::ReRoute(position, *this)) return false;
    // The re-route may have replaced this path: only the owner's current one is measured.
    if (Path* now = who ? PathOwnerServices::CurrentPathOf(*who) : nullptr) now->ComputeLength(position);
    return true;
  }
  ObjectIntervalIndex& buildings = SpatialIndexes::Get(SpatialIndexes::kBuildings);
  BuildingAtPoint at;
  at.x = w->position.x;
  at.y = w->position.y;
  buildings.ForEachAtPoint(FirstBuilding, &at, at.x, at.y, true);
  const uint32_t building = at.found;
  if (building == ObjectIntervalIndex::kNone) return false;
  Unit* who = owner;
  // When the built-over waypoint was the only one, this removes it and returns null, so the repair
  // reports false and leaves the path empty.
  if (!AdvanceWaypoint()) return false;
  if (who) PathOwnerServices::GoAroundBuilding(*who, building);
  return true;
}
