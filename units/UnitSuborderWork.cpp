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

constexpr int32_t kAnimIdle = 35;
constexpr int32_t kAnimWork = 67;
constexpr int32_t kAttackBuildingOrder = 7;
constexpr float kTickSeconds = 0.1f;
constexpr uint32_t kTickMs = 100;
// The entry spot: placement flags and the radius of the spot search.
constexpr uint32_t kEntryFlags = 5;
constexpr float kEntryRadius = 0.2f;
constexpr uint32_t kFreePointFlags = 0x27;
// Where a load lands: a point free for an object of this radius, searched
// within kDropSearchRadius of the unit when the bone's is taken.
constexpr float kDropRadius = 0.5f;
constexpr float kDropSearchRadius = 4.0f;
constexpr uint32_t kDropFlags = 5;
constexpr int32_t kSideGood = 1, kSideEvil = 2;
constexpr int32_t kFoodSackGood = 33, kFoodSackEvil = 34, kOrePileGood = 286, kOrePileEvil = 287;

using Construction = UnitConstructionServices;

UnitOrderServices& O() { return UnitOrderServices::Get(); }
UnitCombatServices& C() { return UnitCombatServices::Get(); }

void ReleaseBuildingSlot(Unit& u) {
  if (O().releaseBuildingSlot) O().releaseBuildingSlot(u);
}

void Finish(UnitOrderController& c) {
  c.RemoveSuborder(nullptr);
  c.RequestAnimation(kAnimIdle, 0);
}

// The front suborder's own cancel runs (it comes off with its exit action).
void CancelFront(UnitOrderController& c) {
  if (UnitSuborder* front = c.GetFrontSuborder()) front->OnCancel();
  c.RequestAnimation(kAnimIdle, 0);
}

bool Rooted(Unit& u, UnitOrderController& c, const Z_Vector& point) {
  if (u.canMove) return false;
  c.RequestAnimation(kAnimIdle, 0);
  u.FacePoint(point.x, point.y, true);
  return true;
}

bool Reserved(const UnitMarker& m) { return m.spatialIndexEntry != SceneObject::kNoIndexEntry; }

float Distance(const Z_Vector& a, const Z_Vector& b) { return std::sqrt(Z_Vector::DistanceSquared(a, b)); }

// A free point near the centre from the combat searches (none without them).
bool FreeNear(const Z_Vector& centre, float radius, float maxRadius, int32_t mask, uint32_t flags, const Unit* mover,
              Z_Vector& out) {
  const void* set = nullptr;
  int32_t surface = -1;
  return C().findFreeNear && C().findFreeNear(centre, radius, maxRadius, mask, flags, mover, out, set, surface);
}

bool PlacementFree(const Z_Vector& p, float radius, int32_t mask, uint32_t flags) {
  return !C().isPlacementFree || C().isPlacementFree(p, radius, mask, flags, nullptr);
}

// One load on the ground as a sack or pile of the unit's side; false (the
// unit keeps it) for a side without one or when no object could be made.
bool DropLoad(Unit& u, bool food, float& amount) {
  const int32_t side = UnitCombatServices::Type(u).side;
  if (side != kSideGood && side != kSideEvil) return false;
  const int32_t type = food ? (side == kSideGood ? kFoodSackGood : kFoodSackEvil)
                            : (side == kSideGood ? kOrePileGood : kOrePileEvil);
  // The bone of the load; without a model, the unit's own place and heading.
  Z_Vector at = u.position;
  Z_Vector forward;
  u.GetForwardVector(forward, false);
  float heading = Z_Vector::AngleToFull(Z_Vector{1.0f, 0.0f, 0.0f, 1.0f}, Z_Vector{forward.x, forward.y, 0.0f, 1.0f},
                                        false);
  const Construction& s = Construction::Get();
  if (s.bone) s.bone(u, 0, at, heading);
  if (!PlacementFree(at, kDropRadius, 0, kDropFlags)) {
    Z_Vector free;
    if (FreeNear(u.position, kDropRadius, kDropSearchRadius, 0, kDropFlags, nullptr, free)) at = free;
  }
  if (!C().createPile || !C().createPile(type, u.owner, at, heading, amount)) return false;
  amount = 0.0f;
  return true;
}

}  // namespace

void UnitSuborder::RunWorkOnBuilding() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const uint32_t id = GetDataBuildingID();
  Construction::BuildingState b;
  if (!Construction::State(id, b) || b.destroyed || !UnitServices::Allied(b.owner, u.owner)) return CancelFront(c);
  if (!started && !b.workable) return Finish(c);
  if (Rooted(u, c, b.position)) return;
  u.ReleaseReservation(Unit::kAttackSpot);
  u.ReserveWorkSpot(u.position);

  const Construction& s = Construction::Get();
  ReleaseBuildingSlot(u);
  int32_t slot = -1;
  Z_Vector slotAt;
  if (!s.nearestFreeWorkSlot || !s.nearestFreeWorkSlot(id, u.position, slot, slotAt)) return Finish(c);
  if (O().attachToBuildingSlot) O().attachToBuildingSlot(u, id, uint32_t(slot));

  if (b.state == 1 && b.hitPointFraction >= 1.0f) {
    ReleaseBuildingSlot(u);
    return Finish(c);
  }
  if (u.currentAnimation != u.MapAnimationId(kAnimWork)) c.RequestAnimation(kAnimWork, 0);
  u.FacePoint(b.position.x, b.position.y, true);

  if (b.state == 0) {
    if ((!started || !s.isBuilder || !s.isBuilder(id, u)) && s.addBuilder) s.addBuilder(id, u);
    return;
  }
  const float repairRate = u.unitType ? u.unitType->repairRate : 0.0f;
  const float amount = Construction::InstantBuild() ? b.maxHitPoints : kTickSeconds * repairRate;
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
  const Construction& s = Construction::Get();
  Construction::BuildingState b;
  if (!Construction::State(id, b) || b.destroyed || !s.canGarrison || !s.canGarrison(id, u)) return Finish(c);
  ReleaseBuildingSlot(u);
  if (Rooted(u, c, b.position)) return;
  const Z_Vector p = u.position;
  const float d = Distance(p, b.position);
  u.ReleaseReservation(Unit::kDestination);

  int32_t slot = -1;
  Z_Vector entry;
  if (FindBuildingMeleeSpot(id, kEntryRadius, slot, entry)) {
    if (O().attachToBuildingSlot) O().attachToBuildingSlot(u, id, uint32_t(slot));
    bool there;
    if (Reserved(u.attackSpotReservation) && Distance(p, u.attackSpotReservation.position) < u.footprintRadius) {
      there = true;
    } else {
      there = Distance(p, entry) < u.footprintRadius;
      if (there) u.ReserveAttackSpot(entry);
    }
    if (there) {
      if (s.garrison) s.garrison(id, u);
      UnitOrderPool::IssueIdle(&u);
      c.RequestAnimation(kAnimIdle, 0);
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
  if (FreeNear(b.position, u.radius, d, u.pathRequest.movementMask, kFreePointFlags, &u, free)) {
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
  ReleaseBuildingSlot(u);
  const uint32_t id = GetDataBuildingID();
  const Construction& s = Construction::Get();
  if (O().leaveBuilders && (!s.isBuilder || s.isBuilder(id, u))) O().leaveBuilders(u, id);
  if (O().releasePath) O().releasePath(u);
  else u.ReleasePath();
  u.ReleaseReservation(Unit::kWorkSpot);
}

void UnitSuborder::FinishEnterBuilding() {
  Unit& u = *unit;
  if (O().releasePath) O().releasePath(u);
  else u.ReleasePath();
  ReleaseBuildingSlot(u);
  u.ReleaseReservation(Unit::kAttackSpot);
  u.ReleaseReservation(Unit::kWorkSpot);
}
