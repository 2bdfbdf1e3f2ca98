// The process steps of the orders that attack a target the issuer named: a
// building, an object, a unit, a point, or an object rammed. They do not
// strike: each looks at the target anew whenever the suborder queue is
// empty, finds out whether the unit can get there and pushes the supervisor
// that walks and strikes; a target gone, friendly or out of reach ends the
// order, or turns it into a walk to the target.
#include <cmath>

#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitManager.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

constexpr int32_t kOrderCombatAnimIdle = 35;
constexpr int32_t kAttackerJob = 5;
constexpr uint32_t kOrderCombatAllSiteFlags = 0xFFFFFFFFu;
constexpr uint32_t kOrderCombatUnitSpotFlags = 0x3F;
// Placement flags of a firing spot: buildings, units, objects and the
// reserved attack and work spots.
constexpr uint32_t kFiringSpotFlags = 0x37;

UnitCombatServices& OrderCombatC() { return UnitCombatServices::Get(); }

// A copy of what the follow-up needs from the record, taken before the order is cancelled or
// popped, after which the record may belong to another order.
struct OrderCombatFlags {
  uint8_t noAutoEngage, run, scriptOrder;
  uint32_t parent;
};

OrderCombatFlags FlagsOf(const UnitOrder& o) { return {o.noAutoEngage, o.run, o.scriptOrder, o.poolIndex}; }

// Ends the order through its cancel action; OrderCombatPopIdle takes it off the queue without one.
// Both leave the unit asking for the idle animation.
void OrderCombatEndByCancel(UnitOrderController& c) {
  c.CancelFrontOrder();
  c.RequestAnimation(kOrderCombatAnimIdle, 0);
}

void OrderCombatPopIdle(UnitOrderController& c) {
  c.PopFrontOrder(false);
  c.RequestAnimation(kOrderCombatAnimIdle, 0);
}

bool OrderCombatReachable(const Unit& u, const Z_Vector& to) { return UnitMovementServices::Reachable(u, to); }

bool OrderCombatBuildingSite(uint32_t handle, CombatSiteView& v) { return OrderCombatC().buildingView && OrderCombatC().buildingView(handle, v); }

// False means the handle gives no object. An object that is there but dead or removed returns true
// with destroyed set, so callers still get its position to walk to.
bool OrderCombatObjectSite(uint32_t handle, CombatSiteView& v) {
  if (!OrderCombatC().objectView || !OrderCombatC().objectView(handle, v)) return false;
  if (UnitOrderServices::Get().objectDeadOrRemoved && UnitOrderServices::Get().objectDeadOrRemoved(handle))
    v.destroyed = true;
  return true;
}

// On the first tick a worker is filed among the attackers; then nothing
// happens while a suborder is queued. True when the step goes on.
bool CommonFirstStep(UnitOrder& o) {
  Unit& u = *o.unit;
  if (!o.started && u.IsWorker()) {
    // Off the list under the old job, back on under the new one; the job must not change while the
    // worker is filed.
    UnitManager::RemoveFromTypeList(&u);
    u.workerJob = kAttackerJob;
    UnitManager::AddToTypeList(&u);
  }
  return o.controller->GetFrontSuborder() == nullptr;
}

float OrderCombatDistance3(const Z_Vector& a, const Z_Vector& b) { return std::sqrt(Z_Vector::DistanceSquared(a, b)); }

}  // namespace

// Judges the target afresh each time the suborder queue runs empty, so after an engagement ends,
// this step decides whether to engage again or close the order.
void UnitOrder::ProcessAttackBuilding() {
  if (!CommonFirstStep(*this)) return;
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const uint32_t id = GetDataBuildingID();
  const OrderCombatFlags f = FlagsOf(*this);
  CombatSiteView b;
  if (!OrderCombatBuildingSite(id, b)) return OrderCombatEndByCancel(c);
  if (b.destroyed || !u.IsValidBuildingTarget(b)) {
    // Read before the cancel, which may release the record. Only a target already gone or invalid
    // on the first step becomes a walk there; once the attack has begun, the order simply ends.
    const bool first = !started;
    c.CancelFrontOrder();
    if (first) UnitOrderPool::IssueMoveAt(&u, b.position, f.noAutoEngage, f.run, 2, f.scriptOrder);
    return;
  }
  if (!b.attackable) return OrderCombatEndByCancel(c);
  // The building's own position is tried first; if it cannot be reached, a spot to attack from
  // will do, provided the unit can get to it.
  bool reach = OrderCombatReachable(u, b.position);
  if (!reach) {
    int32_t slot = 0;
    bool melee = false;
    Z_Vector spot;
    reach = u.FindAttackSpotVsBuilding(id, slot, spot, melee, kOrderCombatAllSiteFlags) && OrderCombatReachable(u, spot);
  }
  if (!reach) return OrderCombatEndByCancel(c);
  UnitSuborderPool::PushEngageBuilding(&u, id, f.noAutoEngage, f.run, 1, f.parent, f.scriptOrder);
}

void UnitOrder::ProcessAttackObject() {
  if (!CommonFirstStep(*this)) return;
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const uint32_t id = GetDataObjectID();
  const OrderCombatFlags f = FlagsOf(*this);
  CombatSiteView o;
  if (!OrderCombatObjectSite(id, o)) return OrderCombatPopIdle(c);
  if (o.destroyed || !u.IsValidObjectTarget(o)) {
    c.PopFrontOrder(false);
    // Unlike the building order, this one turns into a walk to the object whether or not the
    // attack had already begun.
    UnitOrderPool::IssueMoveAt(&u, o.position, f.noAutoEngage, f.run, 2, f.scriptOrder);
    return;
  }
  bool reach = OrderCombatReachable(u, o.position);
  if (!reach) {
    int32_t slot = 0;
    bool melee = false;
    Z_Vector spot;
    reach = u.FindAttackSpotVsObject(id, slot, spot, melee, kOrderCombatAllSiteFlags) && OrderCombatReachable(u, spot);
  }
  if (!reach) return OrderCombatEndByCancel(c);
  UnitSuborderPool::PushEngageObject(&u, id, f.noAutoEngage, f.run, 1, f.parent, f.scriptOrder);
}

void UnitOrder::ProcessAttackUnit() {
  if (!CommonFirstStep(*this)) return;
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const uint32_t id = GetDataUnitID();
  Unit* t = GetUnitByHandle(id);
  // The null test must stay first, as the others read the target. A unit that is gone, dying or
  // allied ends the order without a walk, so a change of alliance also stops an attack the next
  // time the queue is empty.
  if (!t || t->IsDeadOrDying() || !u.IsValidAttackTarget(*t) || UnitServices::Allied(t->owner, u.owner))
    return OrderCombatPopIdle(c);
  bool reach = OrderCombatReachable(u, t->position);
  if (!reach) {
    Z_Vector spot;
    reach = u.FindAttackSpotVsUnit(*t, spot, kOrderCombatUnitSpotFlags) && OrderCombatReachable(u, spot);
  }
  if (!reach) return OrderCombatEndByCancel(c);
  const OrderCombatFlags f = FlagsOf(*this);
  UnitSuborderPool::PushEngageUnit(&u, id, f.noAutoEngage, f.run, 1, f.parent, f.scriptOrder);
}

// Does without CommonFirstStep: a worker is not filed among the attackers here, and a locked
// animation holds the step back as well as a queued suborder.
void UnitOrder::ProcessAttackPosition() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  // A local copy, because giveUp still needs the point after the order has been popped.
  const Z_Vector p{GetDataX(), GetDataY(), GetDataZ(), 1.0f};
  const OrderCombatFlags f = FlagsOf(*this);
  if (u.IsBlinded()) return OrderCombatEndByCancel(c);
  auto giveUp = [&] {
    c.PopFrontOrder(false);
    UnitOrderPool::IssueMoveAt(&u, p, f.noAutoEngage, f.run, 2, f.scriptOrder);
  };
  // The weapon is checked on the first step only.
  if (!started && u.GetMissileWeaponType() == -1) return giveUp();
  if (c.IsAnimationLocked(-1) || c.GetFrontSuborder()) return;
  const float d = OrderCombatDistance3(u.position, p);
  const float minR = u.GetMissileMinRange(), maxR = u.GetMissileMaxRange();
  const bool free = !OrderCombatC().isPlacementFree ||
                    OrderCombatC().isPlacementFree(u.position, u.footprintRadius, u.pathRequest.movementMask, kFiringSpotFlags, &u);
  // Both limits are exclusive: with a range of 5 to 30, a unit exactly 5 or 30 away has to move
  // first. So does one in range whose own place is taken.
  if (minR < d && d < maxR && free) {
    UnitSuborderPool::PushFireAtPosition(&u, p, f.noAutoEngage, f.run, 2, f.parent, f.scriptOrder);
    return;
  }
  // Staying one footprint inside the maximum leaves a margin: 30 with a radius of 1.5 gives 28.5.
  // For a narrow range the floor applies, so 5 to 7 gives 6.5 rather than 5.5 and the ring keeps
  // some width.
  float outer = maxR - u.footprintRadius;
  if (outer < minR + u.footprintRadius) outer = minR + u.footprintRadius;
  // The ring searches, nearest to the unit's present distance first.
  struct Ring {
    bool when;
    float from, to;
    bool inward;
  };
  // With a range of 5 to 28.5, a unit at 40 searches the whole ring inward, and one at 3 searches
  // it outward. One at 20 whose place is taken looks from 20 in to 5, then from 20 out to 28.5.
  // The last two entries are also the fallback for the first two.
  const Ring rings[] = {{d > outer, minR, outer, true},
                        {d < minR, minR, outer, false},
                        {true, minR, d, true},
                        {true, d, outer, false}};
  Z_Vector spot;
  bool found = false;
  for (const Ring& r : rings) {
    if (!r.when || !OrderCombatC().findInCircles) continue;
    if (OrderCombatC().findInCircles(p, u.footprintRadius, r.from, r.to, r.inward, u, object_handle::kNone, kFiringSpotFlags,
                          false, nullptr, nullptr, 0.0f, spot)) {
      found = true;
      break;
    }
  }
  // Only the first spot found is tested; if it cannot be reached, the remaining rings are not
  // tried and the order becomes a walk to the point.
  if (found && OrderCombatReachable(u, spot)) {
    UnitSuborderPool::PushMoveToLocation(&u, spot, f.noAutoEngage, f.run, 2, f.parent, f.scriptOrder);
    return;
  }
  giveUp();
}

// Steers the walk itself instead of pushing a supervisor: the first step plans a path and reserves
// the spot, later ones follow the path, and once it is used up the strike is pushed.
void UnitOrder::ProcessBatteringRamAttack() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  if (c.GetFrontSuborder()) return;
  const uint32_t id = GetDataObjectID();
  CombatSiteView o;
  if (!OrderCombatObjectSite(id, o) || o.destroyed) return OrderCombatEndByCancel(c);
  int32_t slot = 0;
  bool melee = false;
  Z_Vector spot;
  if (!started) {
    if (!u.FindAttackSpotVsObject(id, slot, spot, melee, 0)) return OrderCombatEndByCancel(c);
    if (!OrderCombatReachable(u, spot) || !u.CreatePath(u.position, spot)) return OrderCombatEndByCancel(c);
    // Reserved only when both the spot and a path to it are certain, so the failures above leave
    // no new reservation behind.
    u.ReserveAttackSpot(spot);
  }
  if (u.path) {
    u.FollowPath(true, false, false);
    return;
  }
  // Arrived: the spot must still be there (another unit may stand on it).
  slot = 0;
  // Searched anew because the first result lived only in that step's locals; the strike gets the
  // spot found now.
  if (!u.FindAttackSpotVsObject(id, slot, spot, melee, 0)) return c.CancelFrontOrder();
  UnitSuborderPool::PushStrikeObjectOnObject(&u, FindObjectByHandle(id), spot, 1, 0, 1, poolIndex, scriptOrder);
}

// Gives back what the first step took, the reserved spot and the path, so that neither outlives
// the order.
void UnitOrder::FinishBatteringRamAttack() {
  Unit& u = *unit;
  u.ReleaseAttackSpot();
  u.ReleaseWorkSpot();
  u.ReleasePath();
  if (controller) controller->RequestAnimation(kOrderCombatAnimIdle, 0);
}
