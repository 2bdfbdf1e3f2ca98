/*
 * Wraps path finding, placement, passability and walkable surface calls in plain functions and
 * stores them in the service tables that units call through. Install fills the movement, path
 * owner, order and tick services, and Uninstall empties them again. Control then runs from a unit
 * through a table entry into one of these functions, which calls the shared path finder or
 * placement search, or goes back into the unit for its own path operations. Apart from the
 * collision box source, the functions keep no state here; most of them use the global path finder
 * without testing it, so it has to exist before units move.
 */
#include "pathing/Formation.h"
#include "pathing/UnitGroup.h"
#include "pathing/UnitPathingHooks.h"

#include <algorithm>
#include <cmath>

#include "buildings/Building.h"
#include "pathing/CombinedPathSearch.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/ObstacleDetourPlanner.h"
#include "pathing/Passability.h"
#include "pathing/Path.h"
#include "pathing/PathFinder.h"
#include "pathing/PathManager.h"
#include "pathing/PathOwnerServices.h"
#include "pathing/PathWaypoint.h"
#include "pathing/PlacementSearch.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "render/SurfaceTriangle.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrderServices.h"
#include "units/UnitTickServices.h"

namespace {

// Set only through SetCollisionBoxSource; Uninstall leaves it in place. While it is null,
// CollisionBox answers false for every building.
UnitPathingHooks::CollisionBoxSource g_boxes = nullptr;

Path* CreatePath(const Z_Vector& from, const Z_Vector& to, const PathRequest& request) {
  return PathFinder::Global()->CreatePath(from, to, request, true);
}

Path* CreatePathThroughPoints(const Z_Vector& from, const Z_Vector* points, uint32_t count) {
  return PathFinder::Global()->PathFromPointList(from, points, count);
}

void FreePath(Path* path) { PathManager::FreePath(path); }
// Success is judged by the waypoint count: false means the call removed nothing.
bool AdvanceWaypoint(Path& path) {
  const uint32_t before = path.WaypointCount();
  path.AdvanceWaypoint();
  return path.WaypointCount() < before;
}
bool HasPassed(Path& path, const Z_Vector& position) { return path.HasPassedFirstWaypoint(position); }
bool Repair(Path& path, const Z_Vector& position) { return path.Repair(position); }

bool PrependCorner(Path& path, const Z_Vector& corner, const Z_Vector& start, uint32_t building) {
  PathWaypoint* w = path.PrependPoint(corner, start, PathWaypoint::kGroundDetour);
  if (!w) return false;
  // A corner is passed once the unit is round it: its pass direction halves
  // the turn between the leg in and the leg out (the leg in alone would ask
  // the unit to walk on into the building).
  if (const PathWaypoint* next = path.GetWaypoint(1)) {
    // The unit vector of the leg out is added to the direction of the leg in, and the sum is
    // scaled back to length 1. A leg in of (1, 0) and a leg out of (0, 1) give (1, 1), so the pass
    // direction is about (0.71, 0.71).
    Z_Vector out{next->position.x - corner.x, next->position.y - corner.y, 0.0f, 1.0f};
    const float length = out.Length();
    if (length > 0.0f) {
      out.Scale(1.0f / length);
      Z_Vector pass{w->direction.x + out.x, w->direction.y + out.y, 0.0f, 1.0f};
      const float passLength = pass.Length();
      // A leg out that runs straight back cancels the leg in. The sum has no direction then, and
      // passDirection stays as PrependPoint left it.
      if (passLength > 0.0f) {
        pass.Scale(1.0f / passLength);
        w->passDirection = pass;
      }
    }
  }
  // The corner records the building it leads round.
  w->obstacleKind = 1;
  w->obstacleHandle = static_cast<int32_t>(building);
  return true;
}

bool LegWalkable(int32_t group, const Z_Vector& a, const Z_Vector& b) {
  return PathFinder::Global()->IsLegWalkable(group, a, b);
}

bool Snap(const Z_Vector& point, Z_Vector& out, float tolerance) {
  return PathFinder::Global()->SnapToRegion(point, out, tolerance);
}

bool PlacementFree(const Z_Vector& point, float radius, int32_t mask, uint32_t flags, const Unit* mover) {
  return PlacementSearch::IsPlacementPositionFree(point, radius, mask, flags, mover, nullptr, false);
}

bool FreeNear(const Z_Vector& centre, float radius, float maxRadius, int32_t mask, uint32_t flags, const Unit* mover,
              MovementSpot& out) {
  if (!PlacementSearch::FindFreePositionNear(centre, radius, out.point, maxRadius, mask, mover, flags, false, false,
                                             nullptr, false))
    return false;
  // The surface set and id come only through the stored result, which is read straight after the
  // search it belongs to. On failure out's surface fields are not written.
  const FreePositionResult& r = PlacementSearch::Result();
  out.point = r.point;
  out.surfaceSet = r.surfaceSet;
  out.surfaceId = r.surfaceId;
  return true;
}

bool PointPassable(int32_t mask, const Z_Vector& point) {
  return Passability::IsPointPassable(PathFinder::Global(), mask, point);
}

bool GroundOpen(int32_t mask, const Z_Vector& point) {
  return Passability::IsPointPassable(PathFinder::Global(), mask, point);
}

bool LastPassable(const Z_Vector& from, const Z_Vector& to, Z_Vector& out) {
  return Passability::ClipToPassableBorder(from, to, out);
}

const void* SurfaceById(int32_t id) {
  // A negative id stands for no surface. Without this test the cast would turn -1 into 4294967295
  // and look that up.
  return id < 0 ? nullptr : WalkableSurfaceManager::FindById(static_cast<uint32_t>(id));
}

// Gives the triangle under the point and the surface height there. With no triangle for this mask,
// piece and height keep their old values.
bool PieceUnder(const void* set, const Z_Vector& point, int32_t mask, int32_t& piece, float& height) {
  const auto* s = static_cast<const WalkableSurfaceSet*>(set);
  const SurfaceTriangle* t = s->FindTriangleAt(point, mask, true);
  if (!t) return false;
  piece = t->GetIndex();
  height = WalkableSurfaceManager::GetWalkableObjectHeightAt(point, *t);
  return true;
}

// Finds where a step should end so that it does not leave the surface: just before the edge it
// would cross, or else at the nearest boundary point of the triangle it starts in. False only when
// no triangle lies under the start.
bool StepCut(const void* set, const Z_Vector& from, const Z_Vector& to, int32_t mask, float tolerance,
             Z_Vector& out) {
  auto* surface = const_cast<WalkableSurfaceSet*>(static_cast<const WalkableSurfaceSet*>(set));
  CombinedPathSearch* search = CombinedPathSearch::Instance();
  // The search instance is shared, so the surface bound to it is remembered and put back after the
  // query; otherwise its other user would carry on with the wrong surface.
  WalkableSurfaceSet* bound = search->GetSurface();
  search->SetSurface(surface);
  SurfaceEdge edge;
  const bool exits = search->FindExitEdge(edge, from, to, mask);
  search->SetSurface(bound);
  if (exits) {
    // The step's crossing of the edge's line.
    const float mx = to.x - from.x, my = to.y - from.y;
    const float ex = edge.end.x - edge.start.x, ey = edge.end.y - edge.start.y;
    // Cross product of the step and the edge; 0 means they are parallel and have no single
    // crossing. For a step from (0, 0) to (10, 0) and an edge from (4, -1) to (4, 1) it is 20, and
    // t comes out as 8 / 20 = 0.4.
    const float denominator = mx * ey - my * ex;
    const float length = std::sqrt(mx * mx + my * my);
    if (denominator != 0.0f && length > 0.0f) {
      float t = ((edge.start.x - from.x) * ey - (edge.start.y - from.y) * ex) / denominator;
      // The tolerance is a distance, so dividing by the step length turns it into a share of the
      // step. In the example a tolerance of 1 moves t from 0.4 to 0.3 and the cut to (3, 0). The
      // clamp keeps the point on the step when the tolerance reaches back past its start.
      t = std::clamp(t - tolerance / length, 0.0f, 1.0f);
      out = Z_Vector{from.x + mx * t, from.y + my * t, from.z, 1.0f};
      return true;
    }
  }
  // Reached when no exit edge was found, when the step runs parallel to the edge, or when it has
  // no length.
  const SurfaceTriangle* t = surface->FindTriangleAt(from, mask, true);
  if (!t) return false;
  out = t->NearestBoundaryPoint(from);
  return true;
}

bool CollisionBox(uint32_t value, Z_OrientedBox& out) {
  // Only the slot bits of the value are kept and the building kind is put in, so a bare index and
  // a full handle with the same slot find the same building.
  const Building* b = GetBuildingSlotByHandle((value & object_handle::kSlotMask) |
                                              (object_handle::kBuilding << object_handle::kKindShift));
  return b && g_boxes && g_boxes(*b, out);
}

// ---- the movement orders' tests and searches ----

bool Reachable(const Z_Vector& from, const Z_Vector& to, const PathRequest& request) {
  PathFinder* finder = PathFinder::Global();
  // Without a path finder every goal counts as reachable.
  return !finder || finder->IsReachable(from, to, request);
}

bool ClearOfObjects(const Z_Vector& point) { return Passability::IsPointClearOfObjects(point, 0); }

// Unlike PlacementFree, this passes a second object to the test and sets its last argument.
bool PlacementFreeFor(const Z_Vector& point, float radius, int32_t mask, uint32_t flags, const Unit* mover,
                      const SceneObject* other) {
  return PlacementSearch::IsPlacementPositionFree(point, radius, mask, flags, mover, other, true);
}

bool FreeInAnnulus(const Z_Vector& centre, float radius, float minRadius, float maxRadius, int32_t mask,
                   uint32_t flags, const Unit* mover, bool checkDistance, Z_Vector& out) {
  if (!PlacementSearch::FindFreePositionInAnnulus(centre, radius, out, minRadius, maxRadius, mask, mover, flags,
                                                  checkDistance, true))
    return false;
  // The point is taken from the stored result, replacing what the search wrote into out; the two
  // searches below do the same.
  out = PlacementSearch::Result().point;
  return true;
}

bool FreeInCircles(const Z_Vector& centre, float radius, float minRadius, float maxRadius, int32_t mask,
                   uint32_t flags, const Unit* mover, bool reachability, Z_Vector& out) {
  if (!PlacementSearch::FindFreePositionInCircles(centre, radius, out, minRadius, maxRadius, false, mask, mover,
                                                  nullptr, flags, false, true, nullptr, reachability))
    return false;
  out = PlacementSearch::Result().point;
  return true;
}

bool FreeNearFor(const Z_Vector& centre, float radius, float maxRadius, int32_t mask, uint32_t flags,
                 const Unit* mover, Z_Vector& out) {
  if (!PlacementSearch::FindFreePositionNear(centre, radius, out, maxRadius, mask, mover, flags, false, true, nullptr,
                                             false))
    return false;
  out = PlacementSearch::Result().point;
  return true;
}

// ---- what the path asks of its owner ----

void Remake(Unit& owner, const Z_Vector& from, const Z_Vector& to) {
  // The old path is released before the unit asks for a new one.
  owner.ReleasePath();
  owner.CreatePath(from, to);
}

void GoAround(Unit& owner, uint32_t building) { owner.RouteAroundBuilding(building, false, false); }

void StoreSurface(Unit& owner, const void* set, int32_t surfaceId) {
  // A null set changes nothing: the unit keeps its last surface and its on-surface flag, so this
  // function never takes a unit off a surface.
  if (!set) return;
  owner.currentSurface = set;
  owner.surfaceId = static_cast<uint32_t>(surfaceId);
  owner.SetOnWalkableSurface(true);
}

Path* CurrentPath(Unit& owner) { return owner.path; }

// Looks only at the leg from the unit to its first waypoint. The result is 0 when there is no path
// or nothing in the way, 1 when a detour was made, and 2 when an obstacle was found but no detour
// came of it.
int32_t DetourAhead(Unit& unit) {
  if (!unit.path || unit.path->IsEmpty()) return 0;
  const ObstacleDetourPlanner::Obstacle obstacle =
      ObstacleDetourPlanner::FindFirstObstacle(unit.path->First()->position, unit.position);
  if (!obstacle.Found()) return 0;
  return ObstacleDetourPlanner::DetourAroundObstacle(unit, obstacle) ? 1 : 2;
}

// The automatic engagement of a unit on its way somewhere: it leaves its
// path only for an attack spot that is nearer along the ground than the rest
// of the path. No spot, no path finder or a length that does not compare
// keeps the unit on its path; a route the finder cannot make counts as 0, as
// the finder's distance gives it.
constexpr uint32_t kAttackSpotFlags = 0x3f;

bool KeepsToPath(Unit& unit, const Unit& target, bool guarding, const Z_Vector& guardCentre, float guardRadius) {
  // Without a path there is nothing to keep to.
  if (!unit.path || unit.path->IsEmpty()) return false;
  Z_Vector spot{0.0f, 0.0f, 0.0f, 1.0f};
  const bool found = guarding
                         ? unit.FindAttackSpotVsUnitNear(target, spot, guardCentre, guardRadius, kAttackSpotFlags)
                         : unit.FindAttackSpotVsUnit(target, spot, kAttackSpotFlags);
  if (!found) return true;
  PathFinder* finder = PathFinder::Global();
  if (!finder || !finder->IsInitialised()) return true;
  const float route = finder->PathDistance(unit.position, spot, unit.pathRequest);
  // Refreshes the path's length from where the unit stands now; the comparison below needs the
  // remaining way, not an earlier value.
  unit.path->ComputeLength(unit.position);
  // Written as a negated less-than so that a tie or a NaN keeps the unit on its path. A route of
  // 30 against 50 left to walk leaves the path, 50 against 50 does not.
  return !(route < unit.path->length);
}

}  // namespace

void UnitPathingHooks::Install() {
  UnitMovementServices& s = UnitMovementServices::Get();
  s.createPath = CreatePath;
  s.createPathThroughPoints = CreatePathThroughPoints;
  s.freePath = FreePath;
  s.advanceWaypoint = AdvanceWaypoint;
  s.hasPassedFirstWaypoint = HasPassed;
  s.repairPath = Repair;
  s.prependDetourCorner = PrependCorner;
  s.isLegWalkable = LegWalkable;
  s.snapToRegion = Snap;
  s.isPlacementFree = PlacementFree;
  s.findFreePositionNear = FreeNear;
  s.isPointPassable = PointPassable;
  s.isGroundOpen = GroundOpen;
  s.lastPassablePoint = LastPassable;
  s.surfaceById = SurfaceById;
  s.surfacePieceAt = PieceUnder;
  s.surfaceStepCut = StepCut;
  s.buildingCollisionBox = CollisionBox;
  s.isReachable = Reachable;
  s.isPointClearOfObjects = ClearOfObjects;
  s.isPlacementFreeFor = PlacementFreeFor;
  s.findFreeInAnnulus = FreeInAnnulus;
  s.findFreeInCircles = FreeInCircles;
  s.findFreeNearFor = FreeNearFor;
  s.joinObstacleGroup = DynamicObstacleManager::JoinUnit;
  s.leaveObstacleGroup = DynamicObstacleManager::LeaveUnit;
  s.detourAhead = DetourAhead;
  // The entry is resolved at each call, so a unit whose formation is gone gets false instead of a
  // group move.
  s.moveWithGroup = [](Unit&, void* entry, const Z_Vector& goal, uint8_t noAutoEngage, uint8_t run, uint8_t arg) {
    Formation* f = UnitGroup::GetEntryObject(entry);
    return f && f->MoveMembers(goal, noAutoEngage, run, arg);
  };
  // Without a formation the caller's speed is left as it was and the result is false.
  s.groupSpeed = [](const void* entry, float& speed) {
    const Formation* f = UnitGroup::GetEntryObject(entry);
    if (f) speed = f->speed;
    return f != nullptr;
  };
  PathOwnerServices::Install(Remake, GoAround, StoreSurface, CurrentPath);
  // The order controller gives up a unit's path and footprint through these.
  UnitOrderServices::Get().releasePath = [](Unit& unit) { unit.ReleasePath(); };
  UnitOrderServices::Get().unregisterFootprint = [](Unit& unit) { unit.UnregisterFootprint(); };
  UnitTickServices::Get().keepsToPath = KeepsToPath;
}

// The movement services are reset as a whole, while the order and tick services lose only the
// three entries Install set, so entries filled in elsewhere survive.
void UnitPathingHooks::Uninstall() {
  UnitMovementServices::Reset();
  PathOwnerServices::Uninstall();
  UnitOrderServices::Get().releasePath = nullptr;
  UnitOrderServices::Get().unregisterFootprint = nullptr;
  UnitTickServices::Get().keepsToPath = nullptr;
}

void UnitPathingHooks::SetCollisionBoxSource(CollisionBoxSource source) { g_boxes = source; }

// Goes through the same function as the installed service, so callers get the answer the units
// get.
bool UnitPathingHooks::BuildingCollisionBox(uint32_t buildingValue, Z_OrientedBox& out) {
  return CollisionBox(buildingValue, out);
}
