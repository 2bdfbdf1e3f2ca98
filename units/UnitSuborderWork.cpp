// The handlers of the suborders that act on a building or on the unit's load
// rather than walk: a worker builds or repairs a building from one of its
// work slots, a unit goes into a building as its garrison, a worker leaves
// what it carries on the ground. A lost or foreign building, a missing slot
// or entry spot ends the suborder with the idle animation; the order above
// decides what follows.
#include <cmath>

#include "database/DatabaseRecords.h"
#include "foundation/Z_Vector.h"
#include "scene/SceneObject.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitConstructionServices.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

constexpr int32_t kSuborderWorkAnimIdle = 35;
constexpr int32_t kSuborderWorkAnimWork = 67;
constexpr int32_t kAttackBuildingOrder = 7;
constexpr float kTickSeconds = 0.1f;
constexpr uint32_t kTickMs = 100;
// The entry spot: placement flags and the radius of the spot search.
constexpr uint32_t kEntryFlags = 5;
constexpr float kEntryRadius = 0.2f;
constexpr uint32_t kFreePointFlags = 0x27;
// Where a load lands: a point free for an object of this radius, searched
// within kSuborderWorkDropSearchRadius of the unit when the bone's is taken.
constexpr float kDropRadius = 0.5f;
constexpr float kSuborderWorkDropSearchRadius = 4.0f;
constexpr uint32_t kDropFlags = 5;
constexpr int32_t kSuborderWorkSideGood = 1, kSuborderWorkSideEvil = 2;
constexpr int32_t kFoodSackGood = 33, kFoodSackEvil = 34, kSuborderWorkOrePileGood = 286, kSuborderWorkOrePileEvil = 287;

using SuborderWorkConstruction = UnitConstructionServices;

UnitOrderServices& SuborderWorkO() { return UnitOrderServices::Get(); }
UnitCombatServices& SuborderWorkC() { return UnitCombatServices::Get(); }

void SuborderWorkReleaseBuildingSlot(Unit& u) {
  if (SuborderWorkO().releaseBuildingSlot) SuborderWorkO().releaseBuildingSlot(u);
}

void SuborderWorkFinish(UnitOrderController& c) {
  c.RemoveSuborder(nullptr);
  c.RequestAnimation(kSuborderWorkAnimIdle, 0);
}

// The front suborder's own cancel runs (it comes off with its exit action).
void CancelFront(UnitOrderController& c) {
  if (UnitSuborder* front = c.GetFrontSuborder()) front->OnCancel();
  c.RequestAnimation(kSuborderWorkAnimIdle, 0);
}

bool SuborderWorkRooted(Unit& u, UnitOrderController& c, const Z_Vector& point) {
  if (u.canMove) return false;
  c.RequestAnimation(kSuborderWorkAnimIdle, 0);
  u.FacePoint(point.x, point.y, true);
  return true;
}

bool SuborderWorkReserved(const UnitMarker& m) { return m.spatialIndexEntry != SceneObject::kNoIndexEntry; }

float SuborderWorkDistance(const Z_Vector& a, const Z_Vector& b) { return std::sqrt(Z_Vector::DistanceSquared(a, b)); }

// A free point near the centre from the combat searches (none without them).
bool SuborderWorkFreeNear(const Z_Vector& centre, float radius, float maxRadius, int32_t mask, uint32_t flags, const Unit* mover,
              Z_Vector& out) {
  const void* set = nullptr;
  int32_t surface = -1;
  return SuborderWorkC().findFreeNear && SuborderWorkC().findFreeNear(centre, radius, maxRadius, mask, flags, mover, out, set, surface);
}

bool SuborderWorkPlacementFree(const Z_Vector& p, float radius, int32_t mask, uint32_t flags) {
  return !SuborderWorkC().isPlacementFree || SuborderWorkC().isPlacementFree(p, radius, mask, flags, nullptr);
}

// One load on the ground as a sack or pile of the unit's side; false (the
// unit keeps it) for a side without one or when no object could be made.
bool DropLoad(Unit& u, bool food, float& amount) {
  const int32_t side = UnitCombatServices::Type(u).side;
  if (side != kSuborderWorkSideGood && side != kSuborderWorkSideEvil) return false;
  const int32_t type = food ? (side == kSuborderWorkSideGood ? kFoodSackGood : kFoodSackEvil)
                            : (side == kSuborderWorkSideGood ? kSuborderWorkOrePileGood : kSuborderWorkOrePileEvil);
  // The bone of the load; without a model, the unit's own place and heading.
  Z_Vector at = u.position;
  Z_Vector forward;
  u.GetForwardVector(forward, false);
  float heading = Z_Vector::AngleToFull(Z_Vector{1.0f, 0.0f, 0.0f, 1.0f}, Z_Vector{forward.x, forward.y, 0.0f, 1.0f},
                                        false);
  const SuborderWorkConstruction& s = SuborderWorkConstruction::Get();
  if (s.bone) s.bone(u, 0, at, heading);
  if (!SuborderWorkPlacementFree(at, kDropRadius, 0, kDropFlags)) {
    Z_Vector free;
    if (SuborderWorkFreeNear(u.position, kDropRadius, kSuborderWorkDropSearchRadius, 0, kDropFlags, nullptr, free)) at = free;
  }
  if (!SuborderWorkC().createPile || !SuborderWorkC().createPile(type, u.owner, at, heading, amount)) return false;
  amount = 0.0f;
  return true;
}

}  // namespace

void UnitSuborder::RunWorkOnBuilding() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const uint32_t id = GetDataBuildingID();
  SuborderWorkConstruction::BuildingState b;
  if (!SuborderWorkConstruction::State(id, b) || b.destroyed || !UnitServices::Allied(b.owner, u.owner)) return CancelFront(c);
  if (!started && !b.workable) return SuborderWorkFinish(c);
  if (SuborderWorkRooted(u, c, b.position)) return;
  u.ReleaseReservation(Unit::kAttackSpot);
  u.ReserveWorkSpot(u.position);

  const SuborderWorkConstruction& s = SuborderWorkConstruction::Get();
  SuborderWorkReleaseBuildingSlot(u);
  int32_t slot = -1;
  Z_Vector slotAt;
  if (!s.nearestFreeWorkSlot || !s.nearestFreeWorkSlot(id, u.position, slot, slotAt)) return SuborderWorkFinish(c);
  if (SuborderWorkO().attachToBuildingSlot) SuborderWorkO().attachToBuildingSlot(u, id, uint32_t(slot));

  if (b.state == 1 && b.hitPointFraction >= 1.0f) {
    SuborderWorkReleaseBuildingSlot(u);
    return SuborderWorkFinish(c);
  }
  if (u.currentAnimation != u.MapAnimationId(kSuborderWorkAnimWork)) c.RequestAnimation(kSuborderWorkAnimWork, 0);
  u.FacePoint(b.position.x, b.position.y, true);

  if (b.state == 0) {
    if ((!started || !s.isBuilder || !s.isBuilder(id, u)) && s.addBuilder) s.addBuilder(id, u);
    return;
  }
  const float repairRate = u.unitType ? u.unitType->repairRate : 0.0f;
  const float amount = SuborderWorkConstruction::InstantBuild() ? b.maxHitPoints : kTickSeconds * repairRate;
  if (b.timedValue > 0.0f) {
    const float reduction = u.unitType ? u.unitType->reductionRate : 0.0f;
    if (s.addToTimedValue) s.addToTimedValue(id, -reduction, kTickMs);
  } else if (s.changeHitPoints) {
    s.changeHitPoints(id, amount);
  }
}

void UnitSuborder::RunEnterBuilding() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const uint32_t id = GetDataBuildingID();
  const SuborderWorkConstruction& s = SuborderWorkConstruction::Get();
  SuborderWorkConstruction::BuildingState b;
  if (!SuborderWorkConstruction::State(id, b) || b.destroyed || !s.canGarrison || !s.canGarrison(id, u)) return SuborderWorkFinish(c);
  SuborderWorkReleaseBuildingSlot(u);
  if (SuborderWorkRooted(u, c, b.position)) return;
  const Z_Vector p = u.position;
  const float d = SuborderWorkDistance(p, b.position);
  u.ReleaseReservation(Unit::kDestination);

  int32_t slot = -1;
  Z_Vector entry;
  if (FindBuildingMeleeSpot(id, kEntryRadius, slot, entry)) {
    if (SuborderWorkO().attachToBuildingSlot) SuborderWorkO().attachToBuildingSlot(u, id, uint32_t(slot));
    bool there;
    if (SuborderWorkReserved(u.attackSpotReservation) && SuborderWorkDistance(p, u.attackSpotReservation.position) < u.footprintRadius) {
      there = true;
    } else {
      there = SuborderWorkDistance(p, entry) < u.footprintRadius;
      if (there) u.ReserveAttackSpot(entry);
    }
    if (there) {
      if (s.garrison) s.garrison(id, u);
      UnitOrderPool::IssueIdle(&u);
      c.RequestAnimation(kSuborderWorkAnimIdle, 0);
      return;
    }
    UnitSuborderPool::PushMoveToBuilding(&u, id, entry, uint32_t(slot), kEntryFlags, kEntryRadius, noAutoEngage, run,
                                         2, parentOrderIndex, scriptOrder);
    return;
  }

  u.ReleaseReservation(Unit::kAttackSpot);
  u.ReleaseReservation(Unit::kWorkSpot);
  UnitOrder* front = c.GetFrontOrder();
  const bool attacking = front && front->type == kAttackBuildingOrder && front->GetDataBuildingID() == id;
  if (attacking) front->noAutoEngage = 0;
  Z_Vector free;
  if (SuborderWorkFreeNear(b.position, u.radius, d, u.pathRequest.movementMask, kFreePointFlags, &u, free)) {
    if (UnitMovementServices::Reachable(u, free)) {
      UnitSuborderPool::PushMoveSuborderAt(&u, free, noAutoEngage, run, 1, parentOrderIndex, scriptOrder);
      return;
    }
    return CancelFront(c);
  }
  CancelFront(c);
  if (attacking) c.CancelFrontOrder();
}

void UnitSuborder::RunDropCargo() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  // Food goes first; ore waits for another drop.
  if (u.carriedHarvest > 0.0f) DropLoad(u, true, u.carriedHarvest);
  else if (u.carriedSupplies > 0.0f) DropLoad(u, false, u.carriedSupplies);
  c.RemoveSuborder(nullptr);
}

void UnitSuborder::FinishWorkOnBuilding() {
  Unit& u = *unit;
  SuborderWorkReleaseBuildingSlot(u);
  const uint32_t id = GetDataBuildingID();
  const SuborderWorkConstruction& s = SuborderWorkConstruction::Get();
  if (SuborderWorkO().leaveBuilders && (!s.isBuilder || s.isBuilder(id, u))) SuborderWorkO().leaveBuilders(u, id);
  if (SuborderWorkO().releasePath) SuborderWorkO().releasePath(u);
  else u.ReleasePath();
  u.ReleaseReservation(Unit::kWorkSpot);
}

void UnitSuborder::FinishEnterBuilding() {
  Unit& u = *unit;
  if (SuborderWorkO().releasePath) SuborderWorkO().releasePath(u);
  else u.ReleasePath();
  SuborderWorkReleaseBuildingSlot(u);
  u.ReleaseReservation(Unit::kAttackSpot);
  u.ReleaseReservation(Unit::kWorkSpot);
}
