// The handlers of the suborders that walk a unit. Each runs once per tick
// while its suborder is at the front, checks that the goal still holds,
// makes sure the unit has a path and steps it along; the unit's path is the
// only memory between ticks, and its absence after the step is the arrival
// test. To finish is to remove the front suborder and ask for the idle
// animation. A unit that cannot move never fails these: it stands idle,
// turned towards the goal, until the order above takes the suborder off.
#include <algorithm>

#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Vector.h"
#include "pathing/Path.h"
#include "pathing/PathWaypoint.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"

namespace {

constexpr int32_t kSuborderMovementAnimIdle = 35;
constexpr int32_t kSuborderMovementGuardObject = 2;
constexpr int32_t kSuborderMovementGuardLocation = 3;
// Placement flags: buildings, units, objects and work spots (0x27); with
// the movement goals (0x2f).
constexpr uint32_t kSuborderMovementGoalFlags = 0x27;
constexpr uint32_t kSuborderMovementStandFlags = 0x2f;
constexpr uint32_t kSuborderMovementNoSlot = 0xFFFFFFFFu;
constexpr float kCloserSearchRadius = 35.0f;
// Within 5.0 of its goal a unit claims the spot (and a slot or a rescue).
constexpr float kClaimDistanceSquared = 25.0f;

using SuborderMovementServices = UnitMovementServices;

UnitOrderServices& Orders() { return UnitOrderServices::Get(); }

void SuborderMovementFinish(UnitOrderController& c) {
  c.RemoveSuborder(nullptr);
  c.RequestAnimation(kSuborderMovementAnimIdle, 0);
}

// A unit that cannot move only turns towards the point; true when it did.
bool SuborderMovementRooted(Unit& u, UnitOrderController& c, const Z_Vector& point) {
  if (u.canMove) return false;
  c.RequestAnimation(kSuborderMovementAnimIdle, 0);
  u.FacePoint(point.x, point.y, true);
  return true;
}

Z_Vector SuborderMovementPointOf(const UnitSuborder& s) { return Z_Vector{s.GetDataX(), s.GetDataY(), s.GetDataZ(), 1.0f}; }

float SuborderMovementPlanarDistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

bool HasInnateGear(const Unit& u) { return u.unitType && u.unitType->innateGear != -1; }

// After a strike the unit waits for the automatic target search, which
// clears the flag, before it walks on; a unit kept out of automatic attacks
// (and fighting) does not wait. The search never runs for passive or
// holding units nor for those with innate battle gear: they would wait for
// ever, so for them the flag is cleared here.
bool SearchGateOpen(Unit& u) {
  if (!u.searchNowFlag) return true;
  if (u.IsNoAutoAttack() && !u.IsNonCombatant()) return true;
  const int32_t state = u.orderController.state;
  if (state == UnitOrderController::kPassive || state == UnitOrderController::kHold || HasInnateGear(u)) {
    u.searchNowFlag = 0;
    return true;
  }
  return false;
}

bool IsGuarding(const Unit& u) {
  const int32_t front = u.orderController.GetFrontOrderType();
  return front == kSuborderMovementGuardObject || front == kSuborderMovementGuardLocation;
}

bool SuborderMovementSeesUnit(int32_t player, const Unit& target) {
  return !Orders().playerSeesUnit || Orders().playerSeesUnit(player, target);
}

bool SuborderMovementSeesPoint(int32_t player, float x, float y) {
  return !Orders().playerSeesPoint || Orders().playerSeesPoint(player, x, y);
}

bool SpotFree(const Unit& u, const Z_Vector& point, float radius, uint32_t flags) {
  UnitMovementServices& s = UnitMovementServices::Get();
  return !s.isPlacementFreeFor || s.isPlacementFreeFor(point, radius, u.pathRequest.movementMask, flags, &u, nullptr);
}

// MoveToPosition and MoveExactlyTo: only whether the path step may move a
// taken goal differs.
void WalkToPoint(UnitSuborder& s, bool keepDestination) {
  Unit& u = *s.unit;
  UnitOrderController& c = *s.controller;
  if (!SearchGateOpen(u)) return;
  const Z_Vector point = SuborderMovementPointOf(s);
  if (SuborderMovementRooted(u, c, point)) return;
  if (!SuborderMovementServices::ClearOfObjects(point) || !u.RequestPathIfNone(point)) return SuborderMovementFinish(c);
  // On arrival the step removes this suborder; the finish below then takes
  // the one behind it too.
  u.FollowPath(keepDestination, s.run != 0, false);
  if (!u.path) SuborderMovementFinish(c);
}

// MoveToBuilding and MoveToObject: the walk to a spot on the target's
// perimeter, taking its work slot (when one is named) only within 5.0 of
// the spot. A building's spot must be free before a rooted unit is turned;
// an object's only once the unit can move.
void WalkToPerimeter(UnitSuborder& s, bool object) {
  Unit& u = *s.unit;
  UnitOrderController& c = *s.controller;
  UnitOrderServices& o = Orders();
  const uint32_t target = object ? s.GetDataObjectID() : s.GetDataBuildingID();
  const Z_Vector point = SuborderMovementPointOf(s);
  const bool gone = object ? !GetObjectByHandle(target) || (o.objectDeadOrRemoved && o.objectDeadOrRemoved(target))
                           : !GetBuildingByHandle(target) || (o.buildingDestroyed && o.buildingDestroyed(target));
  const float radius = s.GetDataCollisionRadius();
  const uint32_t flags = s.GetDataCollisionFlags();
  if (gone || !SuborderMovementServices::Reachable(u, point)) return SuborderMovementFinish(c);
  if (!object && !SpotFree(u, point, radius, flags)) return SuborderMovementFinish(c);
  if (SuborderMovementRooted(u, c, point)) return;
  if (object && !SpotFree(u, point, radius, flags)) return SuborderMovementFinish(c);
  auto release = object ? o.releaseObjectSlot : o.releaseBuildingSlot;
  if (release) release(u);
  const uint32_t slot = s.GetDataPerimeterPointIndex();
  auto occupied = object ? o.objectWorkSlotOccupied : o.buildingWorkSlotOccupied;
  if (slot != kSuborderMovementNoSlot && occupied && occupied(target, slot)) return SuborderMovementFinish(c);
  if (!u.RequestPathIfNone(point)) return SuborderMovementFinish(c);
  if (SuborderMovementPlanarDistanceSquared(u.position, point) < kClaimDistanceSquared) {
    u.ReserveAttackSpot(point);
    auto attach = object ? o.attachToObjectSlot : o.attachToBuildingSlot;
    if (slot != kSuborderMovementNoSlot && attach) attach(u, target, slot);
  }
  u.FollowPath(false, s.run != 0, true);
  if (!u.path) SuborderMovementFinish(c);
}

}  // namespace

void UnitSuborder::RunMoveToPosition() { WalkToPoint(*this, false); }

void UnitSuborder::RunMoveExactlyTo() { WalkToPoint(*this, true); }

void UnitSuborder::RunMoveInFormation() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const Z_Vector point = SuborderMovementPointOf(*this);
  if (!SuborderMovementServices::ClearOfObjects(point)) return SuborderMovementFinish(c);
  if (SuborderMovementRooted(u, c, point)) return;
  if (!u.RequestPathIfNone(point)) return SuborderMovementFinish(c);
  u.FollowPath(false, run != 0, false);
  if (!u.path) SuborderMovementFinish(c);
}

void UnitSuborder::RunRoamToPosition() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const Z_Vector point = SuborderMovementPointOf(*this);
  if (SuborderMovementRooted(u, c, point)) return;
  if (!u.RequestPathThroughPointsIfNone(&point, 1)) return SuborderMovementFinish(c);
  u.FollowPathSimple(false, run != 0, false);
  if (!u.path) SuborderMovementFinish(c);
}

void UnitSuborder::RunMoveCloserToUnit() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const Unit* target = GetUnitByHandle(GetDataUnitID());
  if (!target || target->IsDeadOrDying() || IsGuarding(u)) return SuborderMovementFinish(c);
  const Z_Vector point = SuborderMovementPointOf(*this);
  if (SuborderMovementRooted(u, c, point)) return;
  if (!SuborderMovementServices::ClearOfObjects(point) || !u.RequestPathIfNone(point)) return SuborderMovementFinish(c);
  u.FollowPath(false, run != 0, true);
  // The path step takes the suborder off itself when a moved goal has no path.
  if (u.path || c.GetFrontSuborder() != this) return;
  if (SuborderMovementServices::PlacementFree(u, u.position, kSuborderMovementGoalFlags)) {
    u.ReleasePath();
    u.ReleaseDestination();
    c.RemoveSuborder(nullptr);
    return;
  }
  // Arrived on a taken spot: walk on to a free one near the point.
  Z_Vector spot;
  if (!SuborderMovementServices::FreeInCircles(u, point, kCloserSearchRadius, u.pathRequest.movementMask, kSuborderMovementGoalFlags, spot))
    return SuborderMovementFinish(c);
  SetDataX(spot.x);
  SetDataY(spot.y);
  SetDataZ(spot.z);
  u.ReleasePath();
}

void UnitSuborder::RunSearchForUnit() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const Unit* target = GetUnitByHandle(GetDataUnitID());
  if (target && SuborderMovementSeesUnit(u.owner, *target)) return SuborderMovementFinish(c);
  const Z_Vector point = SuborderMovementPointOf(*this);
  if (!SuborderMovementServices::Reachable(u, point)) return SuborderMovementFinish(c);
  if (SuborderMovementRooted(u, c, point)) return;
  if (!SuborderMovementServices::PlacementFree(u, point, kSuborderMovementStandFlags) || !u.RequestPathIfNone(point)) return SuborderMovementFinish(c);
  u.ReserveAttackSpot(point);
  u.FollowPath(true, run != 0, true);
  if (!u.path) SuborderMovementFinish(c);
}

void UnitSuborder::RunScoutBuildSite() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  Z_Matrix placement;
  GetDataMatrix(placement);
  const float x = placement.m[3][0], y = placement.m[3][1];
  const Z_Vector site{x, y, UnitServices::TerrainHeight(x, y), 1.0f};
  if (SuborderMovementRooted(u, c, site)) return;
  // The building type may come from a peer's command: a type without a
  // record, a model or a collision point gives no site to scout.
  float ax = 0.0f, ay = 0.0f, sx = 1.0f, sy = 1.0f;
  if (!Orders().buildingSitePoint || !Orders().buildingSitePoint(GetDataBuildingType(), ax, ay, sx, sy))
    return SuborderMovementFinish(c);
  const float h = std::max(sx * ax, sy * ay) + 1.0f;
  const int32_t owner = u.owner;
  if (SuborderMovementSeesPoint(owner, x - h, y - h) && SuborderMovementSeesPoint(owner, x + h, y - h) && SuborderMovementSeesPoint(owner, x - h, y + h) &&
      SuborderMovementSeesPoint(owner, x + h, y + h))
    return SuborderMovementFinish(c);
  if (!SuborderMovementServices::Reachable(u, site) || !u.RequestPathIfNone(site)) return SuborderMovementFinish(c);
  u.FollowPath(true, run != 0, true);
  if (!u.path) SuborderMovementFinish(c);
}

void UnitSuborder::RunApproachTrappedUnit() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  Unit* trapped = GetUnitByHandle(GetDataUnitID());
  if (!trapped || trapped->IsDeadOrDying()) return SuborderMovementFinish(c);
  const Z_Vector point = SuborderMovementPointOf(*this);
  if (!SuborderMovementServices::Reachable(u, point)) return SuborderMovementFinish(c);
  if (SuborderMovementRooted(u, c, point)) return;
  if (!SuborderMovementServices::PlacementFree(u, point, kSuborderMovementStandFlags, trapped)) return SuborderMovementFinish(c);
  // Another unit has claimed the rescue.
  if (trapped->rescuer != object_handle::kNone && trapped->rescuer != u.handle) return SuborderMovementFinish(c);
  if (!u.RequestPathIfNone(point)) return SuborderMovementFinish(c);
  if (Z_Vector::DistanceSquared(u.position, point) < kClaimDistanceSquared) {
    u.ReserveAttackSpot(point);
    trapped->rescuer = u.handle;
  }
  u.FollowPath(true, run != 0, true);
  if (!u.path) SuborderMovementFinish(c);
}

void UnitSuborder::RunMoveToLocation() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const Z_Vector point = SuborderMovementPointOf(*this);
  if (!SuborderMovementServices::Reachable(u, point)) return SuborderMovementFinish(c);
  if (SuborderMovementRooted(u, c, point)) return;
  if (!SuborderMovementServices::PlacementFree(u, point, kSuborderMovementStandFlags) || !u.RequestPathIfNone(point)) return SuborderMovementFinish(c);
  u.ReserveAttackSpot(point);
  u.FollowPath(false, run != 0, true);
  if (!u.path) SuborderMovementFinish(c);
}

void UnitSuborder::RunMoveToBuilding() { WalkToPerimeter(*this, false); }

void UnitSuborder::RunMoveToObject() { WalkToPerimeter(*this, true); }

void UnitSuborder::RunMoveNearUnit() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const Unit* target = GetUnitByHandle(GetDataUnitID());
  if (u.IsDeadOrDying() || !target || target->IsDeadOrDying()) return SuborderMovementFinish(c);
  const Z_Vector goal = target->position;
  const float radius = GetDataRadius(), radiusSquared = radius * radius;
  if (SuborderMovementRooted(u, c, goal)) return;
  bool replan;
  if (!u.path || u.path->IsEmpty()) {
    if (SuborderMovementPlanarDistanceSquared(u.position, goal) <= radiusSquared && SuborderMovementServices::PlacementFree(u, u.position, kSuborderMovementStandFlags))
      return SuborderMovementFinish(c);
    replan = true;
  } else {
    // A path that still ends near the target is kept.
    const Z_Vector end = u.path->Last()->position;
    replan = !(SuborderMovementPlanarDistanceSquared(end, goal) <= radiusSquared && SuborderMovementServices::PlacementFree(u, end, kSuborderMovementStandFlags));
  }
  if (replan) {
    Z_Vector spot;
    if (!SuborderMovementServices::FreeNear(u, goal, radius, kSuborderMovementStandFlags, spot)) return SuborderMovementFinish(c);
    u.ReleasePath();
    if (!u.RequestPathIfNone(spot)) return SuborderMovementFinish(c);
  }
  u.FollowPath(false, run != 0, true);
}
