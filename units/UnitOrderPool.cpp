/*
 * Turns commands for a unit into order records and gives them to that unit's order controller. An
 * issue operation checks its target where the order needs it, takes a record through
 * OrderPoolBegin, fills in the data its type uses and ends in OrderPoolQueue, where the mode
 * decides how the record joins the orders already there. Records come from one pool shared by all
 * units, and a record the controller refuses goes straight back to it. The issue operations return
 * nothing, so a caller gets no sign that an order was dropped for a missing target, an empty pool
 * or a refusal.
 */
#include "units/UnitOrderPool.h"

#include "foundation/TimeUtil.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "units/RecordPool.h"
#include "units/Unit.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderServices.h"

namespace {

// The one store behind both the plain pool calls and the issue operations, so a record taken by
// either counts against the same total.
RecordPool<UnitOrder, UnitOrderPool::kRecords> g_orderPoolPool;

// Written to a record's type, which OrderPoolQueue compares to spot a repeated order. The numbers
// are set by hand and have gaps, so a new entry needs its own explicit value. kConstruct and kMine
// are each issued by two operations that fill the record differently.
enum OrderPoolType : int32_t {
  kIdle = 0, kGuardObject = 2, kGuardLocation = 3, kMove = 4, kAttackBuilding = 7, kAttackObject = 8,
  kAttackUnit = 9, kAttackPosition = 10, kGarrison = 11, kConstruct = 12, kHarvest = 13, kMine = 14,
  kFreeFromEggSac = 19, kFreeFromWeb = 20, kGearActivate = 22, kGearDeactivate = 23, kGearUnit = 24,
  kGearBuilding = 25, kGearObject = 26, kGearLocation = 27, kHeal = 28, kRoam = 30, kBatteringRam = 32,
  kLeaveProduction = 33
};

// How a repeated order (mode 1, same type, within 2000 ms) is recognised.
using OrderPoolRepeatTest = bool (*)(const UnitOrder& front, const UnitOrder& order, uint32_t elapsed);

// A null object turns into kNone instead of ending the call, so the outcome rests with the handle
// form: IssueAttackBuilding looks the handle up before it takes a record, while
// IssueGarrisonBuilding stores it unchecked.
uint32_t OrderPoolHandleOf(const SceneObject* o) { return o ? o->GetHandle() : UnitOrderPool::kNone; }

// Height is dropped on purpose of the comparison: two commands at the same x and y count as one
// place whatever their z.
Z_Vector OrderPoolPointOf(const UnitOrder& o) { return Z_Vector{o.GetDataX(), o.GetDataY(), 0.0f, 1.0f}; }

// In the repeat tests a is the order at the front and b the new one. The handle tests ignore the
// elapsed time because OrderPoolQueue has already checked it; the parameter is there to fit
// OrderPoolRepeatTest.
bool SameBuilding(const UnitOrder& a, const UnitOrder& b, uint32_t) {
  return a.GetDataBuildingID() == b.GetDataBuildingID();
}
bool SameObject(const UnitOrder& a, const UnitOrder& b, uint32_t) { return a.GetDataObjectID() == b.GetDataObjectID(); }
bool SameUnit(const UnitOrder& a, const UnitOrder& b, uint32_t) { return a.GetDataUnitID() == b.GetDataUnitID(); }
// Compares the first building only, the one IssueHarvest gets from its caller. The second starts
// as kNone and says nothing about what was asked for.
bool SameBuilding1(const UnitOrder& a, const UnitOrder& b, uint32_t) {
  return a.GetDataBuildingID1() == b.GetDataBuildingID1();
}
// The mining counterpart of SameBuilding1: only the object named in the command counts, not the
// second object or the building.
bool SameObject1(const UnitOrder& a, const UnitOrder& b, uint32_t) {
  return a.GetDataObjectID1() == b.GetDataObjectID1();
}
// The points are passed in the opposite order to the orders, which makes no difference because
// their differences are squared.
bool SamePoint(const UnitOrder& a, const UnitOrder& b, uint32_t elapsed) {
  return UnitOrderPool::RepeatTargetMatches(elapsed, OrderPoolPointOf(b), OrderPoolPointOf(a));
}
// A different building type at the same point is a new command, so it takes the ordinary mode 1
// route instead of the repeat route.
bool SameNewConstruction(const UnitOrder& a, const UnitOrder& b, uint32_t elapsed) {
  return SamePoint(a, b, elapsed) && a.GetDataBuildingType() == b.GetDataBuildingType();
}

// A fresh record of the type bound to the unit; null when the pool is empty.
UnitOrder* OrderPoolBegin(Unit* unit, int32_t type, uint8_t noAutoEngage, uint8_t run, uint8_t scriptOrder) {
  // Refused before a record is taken, so there is nothing to give back. Callers rely on this: once
  // they hold a record they use the unit without testing it again.
  if (!unit) return nullptr;
  UnitOrder* o = g_orderPoolPool.Take();
  if (!o) return nullptr;
  o->type = type;
  // From here on the record must carry its unit and issue time: OrderPoolQueue and GearTargetSteps
  // read the unit, IssueAttackUnit and the repeat test read the time, and no issue operation sets
  // either.
  o->Init(unit, noAutoEngage, run, scriptOrder);
  return o;
}

// Gives up all three places the unit may hold. The battle-gear orders do not use this: they
// release the attack and work spots themselves and leave the destination reserved.
void MovementReset(Unit& unit) {
  unit.ReleaseReservation(Unit::kDestination);
  unit.ReleaseReservation(Unit::kAttackSpot);
  unit.ReleaseReservation(Unit::kWorkSpot);
}

// The path release is an optional service; when none is installed the call does nothing and the
// order is still issued.
void OrderPoolReleasePath(Unit& unit) {
  if (UnitOrderServices::Get().releasePath) UnitOrderServices::Get().releasePath(unit);
}

// The repeat test and the queueing of the issue pattern.
void OrderPoolQueue(UnitOrder* o, uint32_t mode, OrderPoolRepeatTest repeat = nullptr, bool clearLock = true,
           bool movementReset = false) {
  // HandOver passes its order on untested, so null has to end here.
  if (!o) return;
  UnitOrderController& c = o->unit->orderController;
  // Only a replacing order can be a repeat. Modes 0 and 2 go straight to queueing, even when the
  // same order is already at the front.
  if (repeat && mode == 1) {
    const UnitOrder* front = c.GetFrontOrder();
    // The types must agree before the test runs, since the test compares data members that are
    // only meaningful for that type.
    if (front && front->type == o->type) {
      const uint32_t elapsed = ElapsedGameTime(o->issueTime, front->issueTime);
      // The limit is inclusive. With the front order issued at 5000 and the new one at 6500, 1500
      // ms have passed and the target is compared; at 7001 the order is no longer a repeat,
      // whatever its target.
      if (elapsed <= UnitOrderPool::kRepeatMs && repeat(*front, *o, elapsed)) {
        // Cancelling can give the front record back to the pool, so front must not be read after
        // this call. The tests that need it have all run by now.
        c.CancelFrontOrder();
        // The new record takes over even though it repeats the old one. Returning here skips the
        // reservation reset and the animation lock release below.
        c.ReplaceOrders(o);
        return;
      }
    }
  }
  // Done before the controller is asked, so the reservations are gone even if it then refuses the
  // order.
  if (movementReset) MovementReset(*o->unit);
  bool queued = false;
  // Mode 0 adds the order to the queue, 1 replaces the orders there and 2 puts it at the front.
  // Any other value leaves queued false, so the record is released below instead of being lost.
  switch (mode) {
    case 0: queued = c.QueueOrder(o); break;
    case 1: queued = c.ReplaceOrders(o); break;
    case 2: queued = c.PushOrderFront(o); break;
    default: break;
  }
  if (!queued) {
    // A refused record still belongs to this function and returns to the pool. Callers therefore
    // must not touch the order after OrderPoolQueue, as they cannot tell whether it was kept.
    g_orderPoolPool.Release(o);
    return;
  }
  // An order that merely joins the queue leaves the current animation lock alone. Idle, roam and
  // mining from a building pass clearLock as false and keep it in every mode.
  if (clearLock && mode != 0) c.ReleaseAnimationLock();
}

// The battle-gear orders on a target stop whatever the unit was doing step by
// step at once, whatever the mode.
void GearTargetSteps(UnitOrder* o) {
  if (!o) return;
  o->unit->ReleaseReservation(Unit::kAttackSpot);
  o->unit->ReleaseReservation(Unit::kWorkSpot);
  // This comes before queueing, so the suborders are cancelled even when the order only joins the
  // queue or is refused.
  o->unit->orderController.CancelAllSuborders();
}

// A battle-gear order on a unit, building or object: the gear and the target's
// handle in the member the type keeps it in, then the same stop and queueing.
void IssueGearOnHandle(Unit* unit, int32_t type, void (UnitOrder::*setTarget)(uint32_t), uint32_t target,
                       uint32_t gear, uint8_t noAutoEngage, uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  // The target handle is not looked up here; it is stored as given, and a bad one is left for
  // whoever carries out the order.
  UnitOrder* o = OrderPoolBegin(unit, type, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataBattleGear(gear);
  (o->*setTarget)(target);
  GearTargetSteps(o);
  // No repeat test is passed, so the same gear order given twice in quick succession in mode 1 is
  // simply replaced again.
  OrderPoolQueue(o, mode);
}

}  // namespace

// The pool object is private to this file, so other code creates, clears and inspects it through
// these forwarding calls.
bool UnitOrderPool::Create() { return g_orderPoolPool.Create(); }
void UnitOrderPool::Destroy() { g_orderPoolPool.Destroy(); }
bool UnitOrderPool::IsCreated() { return g_orderPoolPool.IsCreated(); }
// Hands out a bare record. Setting its type and binding it to a unit, which OrderPoolBegin does
// for the issue operations, is left to the caller.
UnitOrder* UnitOrderPool::Take() { return g_orderPoolPool.Take(); }
UnitOrder* UnitOrderPool::TakeByIndex(uint32_t poolIndex) { return g_orderPoolPool.TakeByIndex(poolIndex); }
// For records that never reached OrderPoolQueue. One that did is either held by the controller or
// already released, and must not be released again by its issuer.
void UnitOrderPool::Release(UnitOrder* record) { g_orderPoolPool.Release(record); }
void UnitOrderPool::Reset() { g_orderPoolPool.Reset(); }
uint32_t UnitOrderPool::UsedCount() { return g_orderPoolPool.UsedCount(); }
uint32_t UnitOrderPool::FreeCount() { return g_orderPoolPool.FreeCount(); }
UnitOrder* UnitOrderPool::Record(uint32_t poolIndex) { return g_orderPoolPool.Record(poolIndex); }
const Z_List<UnitOrder>& UnitOrderPool::FreeList() { return g_orderPoolPool.FreeList(); }
const Z_List<UnitOrder>& UnitOrderPool::UsedList() { return g_orderPoolPool.UsedList(); }
bool UnitOrderPool::OrderLists(const uint32_t* used, uint32_t usedCount, const uint32_t* free, const uint32_t* generations,
                    uint32_t freeCount) {
  return g_orderPoolPool.OrderLists(used, usedCount, free, generations, freeCount);
}

// Tests the squared distance against 1, which saves a square root because the limit is one unit.
// (10, 20) and (10.5, 20.5) give 0.25 + 0.25 = 0.5 and match; (10, 20) and (11, 21) give 2 and do
// not. The time is tested again because this can be called without OrderPoolQueue.
bool UnitOrderPool::RepeatTargetMatches(uint32_t elapsedMs, const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return elapsedMs <= kRepeatMs && dx * dx + dy * dy <= 1.0f;
}

// Lets code that has filled its own record use the same queueing rules. The order must already be
// bound to a unit, and it passes out of the caller's hands here. The only repeat test on offer is
// the one by point.
void UnitOrderPool::HandOver(UnitOrder* order, uint32_t mode, bool pointRepeat, bool movementReset) {
  OrderPoolQueue(order, mode, pointRepeat ? &SamePoint : nullptr, true, movementReset);
}

// ---- issue operations ----

void UnitOrderPool::IssueIdle(Unit* unit) {
  // Replaces the unit's orders without a repeat test and leaves the animation lock as it is.
  if (UnitOrder* o = OrderPoolBegin(unit, kIdle, 0, 0, 0)) OrderPoolQueue(o, 1, nullptr, false);
}

void UnitOrderPool::IssueRoam(Unit* unit) {
  // Queued just as idle is: mode 1, no repeat test, lock kept.
  if (UnitOrder* o = OrderPoolBegin(unit, kRoam, 0, 0, 0)) OrderPoolQueue(o, 1, nullptr, false);
}

void UnitOrderPool::IssueGuardObject(Unit* unit, uint32_t baseObjectType, uint32_t baseObjectHandle,
                                     uint8_t noAutoEngage, uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  UnitOrder* o = OrderPoolBegin(unit, kGuardObject, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataBaseObjectType(baseObjectType);
  o->SetDataBaseObjectID(baseObjectHandle);
  // Reached only with a record in hand, so an empty pool leaves the reservations alone. It runs in
  // every mode, including 0, where earlier orders are still waiting ahead.
  MovementReset(*unit);
  OrderPoolQueue(o, mode);
}

void UnitOrderPool::IssueGuardLocation(Unit* unit, const Z_Vector& point, uint8_t, uint8_t run, uint32_t mode,
                                       uint8_t scriptOrder) {
  // The caller's noAutoEngage is ignored and 1 is always stored; the parameter is unnamed for that
  // reason.
  UnitOrder* o = OrderPoolBegin(unit, kGuardLocation, 1, run, scriptOrder);
  if (!o) return;
  o->SetDataX(point.x);
  o->SetDataY(point.y);
  o->SetDataZ(point.z);
  MovementReset(*unit);
  OrderPoolQueue(o, mode);
}

void UnitOrderPool::IssueAttackBuilding(Unit* unit, uint32_t building, uint8_t noAutoEngage, uint8_t run,
                                        uint32_t mode, uint8_t scriptOrder) {
  // Looked up before a record is taken, so a handle that finds no building costs the pool nothing
  // and leaves the unit's present orders untouched.
  if (!GetBuildingByHandle(building)) return;
  UnitOrder* o = OrderPoolBegin(unit, kAttackBuilding, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataBuildingID(building);
  OrderPoolQueue(o, mode, &SameBuilding);
}

void UnitOrderPool::IssueAttackBuildingOnObject(Unit* unit, const SceneObject* building, uint8_t noAutoEngage,
                                                uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  IssueAttackBuilding(unit, OrderPoolHandleOf(building), noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueAttackObject(Unit* unit, uint32_t object, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                      uint8_t scriptOrder) {
  // As with buildings, a handle that finds nothing ends the call before the unit's orders are
  // disturbed.
  if (!FindObjectByHandle(object)) return;
  UnitOrder* o = OrderPoolBegin(unit, kAttackObject, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataObjectID(object);
  OrderPoolQueue(o, mode, &SameObject);
}

void UnitOrderPool::IssueAttackObjectOnObject(Unit* unit, const SceneObject* object, uint8_t noAutoEngage,
                                              uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  IssueAttackObject(unit, OrderPoolHandleOf(object), noAutoEngage, run, mode, scriptOrder);
}

// Records where the target stood and when: a second command on whatever unit
// now stands there within 2000 ms repeats the first.
void UnitOrderPool::IssueAttackUnit(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                    uint8_t scriptOrder) {
  // The lookup also supplies the position stored below, so this order cannot be issued on a handle
  // alone.
  const Unit* t = GetUnitByHandle(target);
  if (!t) return;
  UnitOrder* o = OrderPoolBegin(unit, kAttackUnit, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataUnitID(target);
  o->SetDataX(t->position.x);
  o->SetDataY(t->position.y);
  o->SetDataTime(o->issueTime);
  // Compares the places recorded at issue, not the handles. With the front order's target recorded
  // at (40, 40), a command 800 ms later on another unit at (40.5, 40) is a repeat, yet the new
  // record with the new handle is the one kept. A target that moved 3 units in between makes it an
  // ordinary replacement.
  OrderPoolQueue(o, mode, &SamePoint);
}

void UnitOrderPool::IssueAttackUnitOnObject(Unit* unit, const SceneObject* target, uint8_t noAutoEngage, uint8_t run,
                                            uint32_t mode, uint8_t scriptOrder) {
  IssueAttackUnit(unit, OrderPoolHandleOf(target), noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueAttackPosition(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage, uint8_t run,
                                        uint32_t mode, uint8_t scriptOrder) {
  UnitOrder* o = OrderPoolBegin(unit, kAttackPosition, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataX(point.x);
  o->SetDataY(point.y);
  o->SetDataZ(point.z);
  // The height is stored for the order but plays no part in the repeat test.
  OrderPoolQueue(o, mode, &SamePoint);
}

void UnitOrderPool::IssueGarrisonBuilding(Unit* unit, uint32_t building, uint8_t noAutoEngage, uint8_t run,
                                          uint32_t mode, uint8_t scriptOrder) {
  UnitOrder* o = OrderPoolBegin(unit, kGarrison, noAutoEngage, run, scriptOrder);
  if (!o) return;
  // Unlike an attack on a building, the handle is not checked here.
  o->SetDataBuildingID(building);
  OrderPoolQueue(o, mode, &SameBuilding);
}

void UnitOrderPool::IssueGarrisonBuildingOnObject(Unit* unit, const SceneObject* building, uint8_t noAutoEngage,
                                                  uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  IssueGarrisonBuilding(unit, OrderPoolHandleOf(building), noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueConstructNewBuilding(Unit* unit, uint32_t buildingType, const Z_Matrix& placement,
                                              uint8_t noAutoEngage, uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  UnitOrder* o = OrderPoolBegin(unit, kConstruct, noAutoEngage, run, scriptOrder);
  if (!o) return;
  // No building exists yet, so the handle is kNone and the type and placement describe it.
  // IssueConstructBuilding does the reverse, which is how the two forms of kConstruct can be told
  // apart.
  o->SetDataBuildingID(kNone);
  o->SetDataBuildingType(buildingType);
  o->SetDataMatrix(placement);
  OrderPoolQueue(o, mode, &SameNewConstruction);
}

void UnitOrderPool::IssueConstructBuilding(Unit* unit, uint32_t building, uint8_t noAutoEngage, uint8_t run,
                                           uint32_t mode, uint8_t scriptOrder) {
  UnitOrder* o = OrderPoolBegin(unit, kConstruct, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataBuildingID(building);
  o->SetDataBuildingType(kNone);
  // A front order for a new building holds kNone as its handle, so it does not match a command on
  // an existing one.
  OrderPoolQueue(o, mode, &SameBuilding);
}

void UnitOrderPool::IssueConstructBuildingOnObject(Unit* unit, const SceneObject* building, uint8_t noAutoEngage,
                                                   uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  IssueConstructBuilding(unit, OrderPoolHandleOf(building), noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueHarvest(Unit* unit, uint32_t building, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                 uint8_t scriptOrder) {
  UnitOrder* o = OrderPoolBegin(unit, kHarvest, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataBuildingID1(building);
  // Only the first building comes from the command. The second building and the object start as
  // kNone and the step at 0, so nothing from the record's earlier use carries over.
  o->SetDataBuildingID2(kNone);
  o->SetDataObjectID(kNone);
  o->step = 0;
  OrderPoolQueue(o, mode, &SameBuilding1);
}

void UnitOrderPool::IssueHarvestOnObject(Unit* unit, const SceneObject* building, uint8_t noAutoEngage, uint8_t run,
                                         uint32_t mode, uint8_t scriptOrder) {
  IssueHarvest(unit, OrderPoolHandleOf(building), noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueMineSupplies(Unit* unit, uint32_t object, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                      uint8_t scriptOrder) {
  UnitOrder* o = OrderPoolBegin(unit, kMine, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataObjectID1(object);
  // The object to mine is known, but the second object and the building are still open, so they
  // are cleared along with the step.
  o->SetDataObjectID2(kNone);
  o->SetDataBuildingID2(kNone);
  o->step = 0;
  OrderPoolQueue(o, mode, &SameObject1);
}

void UnitOrderPool::IssueMineSuppliesOnObject(Unit* unit, const SceneObject* object, uint8_t noAutoEngage,
                                              uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  IssueMineSupplies(unit, OrderPoolHandleOf(object), noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueMineSuppliesFromBuildingID(Unit* unit, uint32_t building, uint8_t noAutoEngage, uint8_t run,
                                                    uint32_t mode, uint8_t scriptOrder) {
  const UnitOrderServices& s = UnitOrderServices::Get();
  uint32_t supply = kNone;
  // The supply object comes from an optional service that fills in supply. A missing building, a
  // missing service or a failed answer each drop the command before a record is taken.
  if (!GetBuildingByHandle(building) || !s.buildingSupplyObject || !s.buildingSupplyObject(building, supply)) return;
  UnitOrder* o = OrderPoolBegin(unit, kMine, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataObjectID1(supply);
  o->SetDataObjectID2(kNone);
  o->SetDataBuildingID2(kNone);
  o->step = 0;
  // Differs from IssueMineSupplies, which builds the same kind of record: here there is no repeat
  // test and the animation lock is kept.
  OrderPoolQueue(o, mode, nullptr, false);
}

void UnitOrderPool::IssueMineSuppliesFromBuilding(Unit* unit, const SceneObject* building, uint8_t noAutoEngage,
                                                  uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  IssueMineSuppliesFromBuildingID(unit, OrderPoolHandleOf(building), noAutoEngage, run, mode, scriptOrder);
}

namespace {

void IssueRescue(Unit* unit, int32_t type, uint32_t target, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                 uint8_t scriptOrder) {
  const Unit* t = GetUnitByHandle(target);
  // A target that is dead or dying cannot be freed, so the command is dropped and the unit goes on
  // with what it was doing.
  if (!t || t->IsDeadOrDying()) return;
  UnitOrder* o = OrderPoolBegin(unit, type, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataUnitID(target);
  // The type is compared before the unit, so freeing from a web right after freeing the same unit
  // from an egg sac is not a repeat.
  OrderPoolQueue(o, mode, &SameUnit);
}

void IssueGearSwitch(Unit* unit, int32_t type, uint32_t gear, uint32_t mode, uint8_t scriptOrder) {
  // Switching gear takes no movement options from its caller, so both flags are stored as 0.
  UnitOrder* o = OrderPoolBegin(unit, type, 0, 0, scriptOrder);
  if (!o) return;
  o->SetDataBattleGear(gear);
  // Gives up the two spots but, unlike GearTargetSteps, does not cancel the suborders itself.
  unit->ReleaseReservation(Unit::kAttackSpot);
  unit->ReleaseReservation(Unit::kWorkSpot);
  OrderPoolQueue(o, mode);
}

}  // namespace

void UnitOrderPool::IssueFreeFromEggSac(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                        uint8_t scriptOrder) {
  IssueRescue(unit, kFreeFromEggSac, target, noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueFreeFromEggSacOnObject(Unit* unit, const SceneObject* target, uint8_t noAutoEngage,
                                                uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  IssueFreeFromEggSac(unit, OrderPoolHandleOf(target), noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueFreeFromWeb(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                     uint8_t scriptOrder) {
  IssueRescue(unit, kFreeFromWeb, target, noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueFreeFromWebOnObject(Unit* unit, const SceneObject* target, uint8_t noAutoEngage, uint8_t run,
                                             uint32_t mode, uint8_t scriptOrder) {
  IssueFreeFromWeb(unit, OrderPoolHandleOf(target), noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueBattleGearActivate(Unit* unit, uint32_t gear, uint32_t mode, uint8_t scriptOrder) {
  IssueGearSwitch(unit, kGearActivate, gear, mode, scriptOrder);
}

void UnitOrderPool::IssueBattleGearDeactivate(Unit* unit, uint32_t gear, uint32_t mode, uint8_t scriptOrder) {
  IssueGearSwitch(unit, kGearDeactivate, gear, mode, scriptOrder);
}

void UnitOrderPool::IssueBattleGearTargetUnit(Unit* unit, uint32_t target, uint32_t gear, uint8_t noAutoEngage,
                                              uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  // The setter chooses which member receives the handle and has to suit the type: the unit member
  // for kGearUnit, the building member for kGearBuilding, the object member for kGearObject.
  IssueGearOnHandle(unit, kGearUnit, &UnitOrder::SetDataUnitID, target, gear, noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueBattleGearTargetUnitOnObject(Unit* unit, const SceneObject* target, uint32_t gear,
                                                      uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                      uint8_t scriptOrder) {
  IssueBattleGearTargetUnit(unit, OrderPoolHandleOf(target), gear, noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueBattleGearTargetBuilding(Unit* unit, uint32_t building, uint32_t gear, uint8_t noAutoEngage,
                                                  uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  IssueGearOnHandle(unit, kGearBuilding, &UnitOrder::SetDataBuildingID, building, gear, noAutoEngage, run, mode,
                    scriptOrder);
}

void UnitOrderPool::IssueBattleGearTargetBuildingOnObject(Unit* unit, const SceneObject* building, uint32_t gear,
                                                          uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                          uint8_t scriptOrder) {
  IssueBattleGearTargetBuilding(unit, OrderPoolHandleOf(building), gear, noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueBattleGearTargetObject(Unit* unit, uint32_t object, uint32_t gear, uint8_t noAutoEngage,
                                                uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  IssueGearOnHandle(unit, kGearObject, &UnitOrder::SetDataObjectID, object, gear, noAutoEngage, run, mode,
                    scriptOrder);
}

void UnitOrderPool::IssueBattleGearTargetObjectOnObject(Unit* unit, const SceneObject* object, uint32_t gear,
                                                        uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                        uint8_t scriptOrder) {
  IssueBattleGearTargetObject(unit, OrderPoolHandleOf(object), gear, noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueBattleGearTargetLocation(Unit* unit, float x, float y, float z, uint32_t gear,
                                                  uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                  uint8_t scriptOrder) {
  UnitOrder* o = OrderPoolBegin(unit, kGearLocation, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataBattleGear(gear);
  o->SetDataX(x);
  o->SetDataY(y);
  o->SetDataZ(z);
  // Keeps the sequence of IssueGearOnHandle: fill the record, stop the present steps, then queue.
  // It must come before OrderPoolQueue, which may release the record this reads the unit from.
  GearTargetSteps(o);
  OrderPoolQueue(o, mode);
}

void UnitOrderPool::IssueBattleGearTargetLocationAt(Unit* unit, const Z_Vector& point, uint32_t gear,
                                                    uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                    uint8_t scriptOrder) {
  IssueBattleGearTargetLocation(unit, point.x, point.y, point.z, gear, noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueHealUnit(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                  uint8_t scriptOrder) {
  UnitOrder* o = OrderPoolBegin(unit, kHeal, noAutoEngage, run, scriptOrder);
  if (!o) return;
  // The target is stored without a lookup or a check that it is alive, unlike in IssueRescue.
  o->SetDataUnitID(target);
  OrderPoolQueue(o, mode, &SameUnit);
}

void UnitOrderPool::IssueHealUnitOnObject(Unit* unit, const SceneObject* target, uint8_t noAutoEngage, uint8_t run,
                                          uint32_t mode, uint8_t scriptOrder) {
  IssueHealUnit(unit, OrderPoolHandleOf(target), noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueBatteringRamAttack(Unit* unit, uint32_t object, uint8_t noAutoEngage, uint8_t run,
                                            uint32_t mode, uint8_t scriptOrder) {
  const UnitOrderServices& s = UnitOrderServices::Get();
  if (!GetObjectByHandle(object) || object_handle::IsInactive(object)) return;
  // This second check is optional: with no such service installed, an object that passed the
  // handle tests above is accepted.
  if (s.objectDeadOrRemoved && s.objectDeadOrRemoved(object)) return;
  UnitOrder* o = OrderPoolBegin(unit, kBatteringRam, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataObjectID(object);
  OrderPoolQueue(o, mode);
}

void UnitOrderPool::IssueLeaveProductionBuilding(Unit* unit, float x, float y, float z, uint8_t noAutoEngage,
                                                 uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  UnitOrder* o = OrderPoolBegin(unit, kLeaveProduction, noAutoEngage, run, scriptOrder);
  if (!o) return;
  // Waits until a record is in hand, so a unit that gets no order because the pool is empty keeps
  // its path.
  OrderPoolReleasePath(*unit);
  o->SetDataX(x);
  o->SetDataY(y);
  o->SetDataZ(z);
  // Path and reservations are both given up before queueing, so they are lost even if the
  // controller refuses the order.
  MovementReset(*unit);
  OrderPoolQueue(o, mode);
}

void UnitOrderPool::IssueLeaveProductionBuildingAt(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage,
                                                   uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  IssueLeaveProductionBuilding(unit, point.x, point.y, point.z, noAutoEngage, run, mode, scriptOrder);
}
