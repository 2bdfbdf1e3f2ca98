// The issue operations of the orders that keep a unit at one task: standing
// its ground, facing a point, holding still for a script's animation,
// bombarding an area and using a world object.
#include "foundation/TimeUtil.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/SceneObject.h"
#include "units/Unit.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"

namespace {

constexpr int32_t kOrderPoolSpecialStandGround = 1, kFace = 6, kBombard = 17, kPlayAnimation = 18, kObjectTarget = 31;

UnitOrder* OrderPoolSpecialBegin(Unit* unit, int32_t type, uint8_t noAutoEngage, uint8_t run, uint8_t scriptOrder) {
  if (!unit) return nullptr;
  UnitOrder* o = UnitOrderPool::Take();
  if (!o) return nullptr;
  o->type = type;
  o->Init(unit, noAutoEngage, run, scriptOrder);
  return o;
}

// The last order queued before the idle-like one that always closes the queue.
const UnitOrder* LastQueued(const UnitOrderController& c) {
  const auto* n = c.Orders().Tail();
  if (n && UnitOrder::IsIdleLike(n->value->type)) n = n->prev;
  return n ? n->value : nullptr;
}

}  // namespace

void UnitOrderPool::IssueStandGround(Unit* unit, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                     uint8_t scriptOrder) {
  if (!unit) return;
  if (mode == 0) {
    const UnitOrder* last = LastQueued(unit->orderController);
    if (last && last->type == kOrderPoolSpecialStandGround) return;
  }
  UnitOrder* o = OrderPoolSpecialBegin(unit, kOrderPoolSpecialStandGround, noAutoEngage, run, scriptOrder);
  if (!o) return;
  unit->ReleasePath();
  HandOver(o, mode, false, true);
}

void UnitOrderPool::IssueFace(Unit* unit, float x, float y, uint32_t mode, uint8_t scriptOrder) {
  UnitOrder* o = OrderPoolSpecialBegin(unit, kFace, 0, 0, scriptOrder);
  if (!o) return;
  o->SetDataX(x);
  o->SetDataY(y);
  unit->ReleaseReservation(Unit::kAttackSpot);
  unit->ReleaseReservation(Unit::kWorkSpot);
  HandOver(o, mode, false, false);
}

void UnitOrderPool::IssueFaceAt(Unit* unit, const Z_Vector& point, uint32_t mode, uint8_t scriptOrder) {
  IssueFace(unit, point.x, point.y, mode, scriptOrder);
}

void UnitOrderPool::IssuePlayAnimation(Unit* unit) {
  UnitOrder* o = OrderPoolSpecialBegin(unit, kPlayAnimation, 0, 0, 1);
  if (!o) return;
  // The script's animation keeps whatever lock it set up.
  if (!unit->orderController.ReplaceOrders(o)) Release(o);
}

void UnitOrderPool::IssueBombard(Unit* unit, float x, float y, float radius, uint8_t flag1, uint8_t noAutoEngage,
                                 uint8_t run, uint32_t mode, uint8_t scriptOrder) {
  UnitOrder* o = OrderPoolSpecialBegin(unit, kBombard, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataX(x);
  o->SetDataY(y);
  o->SetDataRadius(radius);
  o->SetDataFlag1(flag1);
  HandOver(o, mode, false, false);
}

void UnitOrderPool::IssueObjectTarget(Unit* unit, uint32_t object, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                      uint8_t scriptOrder) {
  if (!unit || !FindObjectByHandle(object) || object_handle::IsInactive(object)) return;
  UnitOrder* o = OrderPoolSpecialBegin(unit, kObjectTarget, noAutoEngage, run, scriptOrder);
  if (!o) return;
  o->SetDataObjectID(object);
  UnitOrderController& c = unit->orderController;
  // The same object asked for again within 2000 ms replaces the running use.
  const UnitOrder* front = c.GetFrontOrder();
  if (mode == 1 && front && front->type == kObjectTarget && front->GetDataObjectID() == object &&
      ElapsedGameTime(o->issueTime, front->issueTime) <= kRepeatMs) {
    c.CancelFrontOrder();
    if (!c.ReplaceOrders(o)) Release(o);
    return;
  }
  HandOver(o, mode, false, false);
}
