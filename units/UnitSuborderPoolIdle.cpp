// The push operations of the suborders that keep a unit standing, holding
// its ground, near what it guards, and of the healing suborders.
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitOrderController.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

// These numbers go into the suborder's type through Bind, and PushTendUnit compares them with the
// type found at the front of the queue, so they must agree with the numbering used for suborders
// elsewhere.
constexpr int32_t kStandIdle = 0, kHoldGround = 1, kStayNearObject = 2, kCastHeal = 21, kTendUnit = 22,
                  kMoveIntoHealRange = 23;

// Filled from brace lists by position. Swapping two fields of the same type, such as mode and
// parent, would still compile but mix up the values at each call.
struct SuborderPoolIdleFlags {
  uint8_t noAutoEngage, run;
  uint32_t mode, parent;
  uint8_t scriptOrder;
};

// The mode is not used here; it matters only when the suborder is placed.
UnitSuborder* SuborderPoolIdleBegin(Unit* unit, int32_t type, const SuborderPoolIdleFlags& f) {
  return UnitSuborderPool::Bind(unit, type, f.noAutoEngage, f.run, f.parent, f.scriptOrder);
}

UnitOrderController* SuborderPoolIdlePlace(UnitSuborder* s, uint32_t mode) { return UnitSuborderPool::Queue(s, mode); }

bool SuborderPoolIdleLiveUnit(uint32_t handle) { return GetUnitByHandle(handle) != nullptr; }

// A suborder aimed at a unit: only while the handle resolves.
UnitOrderController* PushOnUnit(Unit* unit, int32_t type, uint32_t target, const SuborderPoolIdleFlags& f) {
  // Tested before a suborder is taken, so a stale handle leaves the pool untouched.
  if (!SuborderPoolIdleLiveUnit(target)) return nullptr;
  UnitSuborder* s = SuborderPoolIdleBegin(unit, type, f);
  if (!s) return nullptr;
  s->SetDataUnitID(target);
  return SuborderPoolIdlePlace(s, f.mode);
}

}  // namespace

// Standing idle has no mode to choose: it uses mode 1 and so replaces the unit's suborders, with
// the auto-engage, run and script flags all 0.
UnitOrderController* UnitSuborderPool::PushStandIdle(Unit* unit, uint32_t parentOrderIndex) {
  UnitSuborder* s = SuborderPoolIdleBegin(unit, kStandIdle, {0, 0, 1, parentOrderIndex, 0});
  return s ? SuborderPoolIdlePlace(s, 1) : nullptr;
}

UnitOrderController* UnitSuborderPool::PushHoldGround(Unit* unit, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                      uint32_t parentOrderIndex, uint8_t scriptOrder) {
  UnitSuborder* s = SuborderPoolIdleBegin(unit, kHoldGround, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
  return s ? SuborderPoolIdlePlace(s, mode) : nullptr;
}

// The kind and the handle are stored together as given, and the object is not looked up here.
UnitOrderController* UnitSuborderPool::PushStayNearObject(Unit* unit, uint32_t objectKind, uint32_t object,
                                                          uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                          uint32_t parentOrderIndex, uint8_t scriptOrder) {
  UnitSuborder* s = SuborderPoolIdleBegin(unit, kStayNearObject, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
  if (!s) return nullptr;
  s->SetDataBaseObjectType(objectKind);
  s->SetDataBaseObjectID(object);
  return SuborderPoolIdlePlace(s, mode);
}

// With mode 2, healing already at the front is cancelled before the new suborder goes in.
// PushOnUnit then checks the target and does the binding and queueing.
UnitOrderController* UnitSuborderPool::PushTendUnit(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run,
                                                    uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder) {
  // Needed ahead of Bind's own null test, because the controller and the reservations are used
  // first.
  if (!unit) return nullptr;
  UnitOrderController& c = unit->orderController;
  if (mode == 2) {
    if (UnitSuborder* front = c.GetFrontSuborder()) {
      if (front->type == kTendUnit) {
        front->OnCancel();
      } else if (front->type == kMoveIntoHealRange) {
        // Fetched before the cancel, while the front suborder can still be asked for its
        // successor.
        UnitSuborder* behind = c.GetSuborderAfter(front);
        front->OnCancel();
        // The pointer is only compared until it is known to be the front, so a suborder that the
        // first cancel already removed is not touched. For example, with types 23 and 22 queued,
        // the 22 is cancelled only if it has moved up.
        if (behind && c.GetFrontSuborder() == behind) behind->OnCancel();
      }
    }
  }
  // Both spots are given up before PushOnUnit looks up the target, so this happens even when the
  // push then returns nullptr.
  unit->ReleaseReservation(Unit::kAttackSpot);
  unit->ReleaseReservation(Unit::kWorkSpot);
  return PushOnUnit(unit, kTendUnit, target, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
}

UnitOrderController* UnitSuborderPool::PushTendUnitOnUnit(Unit* unit, const Unit* target, uint8_t noAutoEngage,
                                                          uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                          uint8_t scriptOrder) {
  // A null target ends here, as its handle could not be read.
  if (!target) return nullptr;
  return PushTendUnit(unit, static_cast<uint32_t>(target->GetHandle()), noAutoEngage, run, mode, parentOrderIndex,
                      scriptOrder);
}

// Shares PushOnUnit with PushTendUnit, but cancels nothing at the front and keeps the unit's
// reservations.
UnitOrderController* UnitSuborderPool::PushCastHeal(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run,
                                                    uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder) {
  return PushOnUnit(unit, kCastHeal, target, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
}

// The unnamed float after y is accepted and ignored: only x and y of the point reach the suborder.
UnitOrderController* UnitSuborderPool::PushMoveIntoHealRange(Unit* unit, uint32_t target, float minRadius,
                                                             float maxRadius, float x, float y, float,
                                                             uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                             uint32_t parentOrderIndex, uint8_t scriptOrder) {
  // PushOnUnit is not used because it queues at once, while the radii and the point must be filled
  // in before queueing.
  if (!SuborderPoolIdleLiveUnit(target)) return nullptr;
  UnitSuborder* s = SuborderPoolIdleBegin(unit, kMoveIntoHealRange, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
  if (!s) return nullptr;
  s->SetDataUnitID(target);
  s->SetDataMinRadius(minRadius);
  s->SetDataMaxRadius(maxRadius);
  s->SetDataX(x);
  s->SetDataY(y);
  return SuborderPoolIdlePlace(s, mode);
}
