// The push operations of the strikes and of the supervisors of attacks on
// units, buildings and objects, and the binding and queueing every push
// shares.
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitOrderController.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

// The handle used for a null object pointer. The pointer forms of the pushes do not turn null away
// themselves; they pass this value to the handle form, and the lookup there, where it has one,
// decides whether the push goes on.
constexpr uint32_t kSuborderPoolCombatNone = 0xFFFFFFFFu;

uint32_t SuborderPoolCombatHandleOf(const SceneObject* o) { return o ? o->GetHandle() : kSuborderPoolCombatNone; }

void SuborderPoolCombatSetPoint(UnitSuborder& s, const Z_Vector& p) {
  s.SetDataX(p.x);
  s.SetDataY(p.y);
  s.SetDataZ(p.z);
}

// The hook is optional: while it is unset the call does nothing, so pushes need not test for it.
void TellComputerPlayer(const Unit& u, uint32_t target) {
  if (UnitCombatServices::Get().notifyComputerPlayerOfAttack)
    UnitCombatServices::Get().notifyComputerPlayerOfAttack(u, target);
}

}  // namespace

// The first half of each push. It takes a suborder from the pool, gives it its type and ties it to
// the unit, but puts it in no queue: the caller fills in the data fields and then has to hand it
// to Queue. The result is nullptr for a null unit or when Take has none to give, so a caller that
// gets a suborder back may use the unit without testing it again.
UnitSuborder* UnitSuborderPool::Bind(Unit* unit, int32_t type, uint8_t noAutoEngage, uint8_t run,
                                     uint32_t parentOrderIndex, uint8_t scriptOrder) {
  if (!unit) return nullptr;
  UnitSuborder* s = Take();
  if (!s) return nullptr;
  s->type = type;
  s->Init(unit, noAutoEngage, run, scriptOrder, parentOrderIndex);
  return s;
}

// The second half of each push. The mode picks the place: 0 queues, 1 replaces the unit's
// suborders, 2 pushes to the front. The controller is found through the suborder's unit, so the
// suborder must be non-null and have come through Bind.
UnitOrderController* UnitSuborderPool::Queue(UnitSuborder* s, uint32_t mode) {
  UnitOrderController& c = s->unit->orderController;
  switch (mode) {
    case 0: c.QueueSuborder(s); break;
    case 1: c.ReplaceSuborders(s); break;
    case 2: c.PushSuborderFront(s); break;
    // A suborder with an unknown mode, say 3, would be in no queue, so it goes back to the pool.
    // The caller must not touch it after a nullptr result.
    default: Release(s); return nullptr;
  }
  return &c;
}

// With mode 2 this first cancels an attack at the front of the queue, then looks up the target,
// binds, gives up the unit's spots, fills in the data, queues and tells the computer player. The
// cancels come before the lookup, so they hold even when the target does not resolve.
UnitOrderController* UnitSuborderPool::PushEngageUnit(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run,
                                                      uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder) {
  if (!unit) return nullptr;
  UnitOrderController& c = unit->orderController;
  // Only mode 2 keeps the present suborders behind the new one. Without these cancels an earlier
  // engagement would wait there behind its successor.
  if (mode == 2) {
    UnitSuborder* front = c.GetFrontSuborder();
    if (front && front->type == UnitSuborder::kEngageUnit) {
      front->OnCancel();
    } else if (front && front->type == UnitSuborder::kMoveIntoUnitRange) {
      // The walk into range is cancelled first, then the front is read afresh, and whatever
      // suborder is found there is cancelled too, without a look at its type.
      front->OnCancel();
      if (UnitSuborder* behind = c.GetFrontSuborder()) behind->OnCancel();
    }
  }
  // The target has to resolve here because its position is read below.
  const Unit* t = GetUnitByHandle(target);
  if (!t) return nullptr;
  UnitSuborder* s = Bind(unit, UnitSuborder::kEngageUnit, noAutoEngage, run, parentOrderIndex, scriptOrder);
  if (!s) return nullptr;
  // The spots are given up only once a suborder is in hand, so an empty pool leaves the unit
  // holding them.
  unit->ReleaseAttackSpot();
  unit->ReleaseWorkSpot();
  s->SetDataUnitID(target);
  // This records where the target stands at the moment of the push.
  SuborderPoolCombatSetPoint(*s, t->position);
  Queue(s, mode);
  TellComputerPlayer(*unit, target);
  return &c;
}

UnitOrderController* UnitSuborderPool::PushEngageUnitOnUnit(Unit* unit, const SceneObject* target,
                                                            uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                            uint32_t parentOrderIndex, uint8_t scriptOrder) {
  return PushEngageUnit(unit, SuborderPoolCombatHandleOf(target), noAutoEngage, run, mode, parentOrderIndex, scriptOrder);
}

// Looser than PushEngageUnit: the front of the queue is not cancelled, the work spot is kept, and
// a building handle that does not resolve is queued all the same.
UnitOrderController* UnitSuborderPool::PushEngageBuilding(Unit* unit, uint32_t building, uint8_t noAutoEngage,
                                                          uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                          uint8_t scriptOrder) {
  UnitSuborder* s = Bind(unit, UnitSuborder::kEngageBuilding, noAutoEngage, run, parentOrderIndex, scriptOrder);
  if (!s) return nullptr;
  unit->ReleaseAttackSpot();
  s->SetDataBuildingID(building);
  UnitOrderController* c = Queue(s, mode);
  // The lookup guards only the notice to the computer player, not the push, which has been made by
  // now.
  if (GetBuildingByHandle(building)) TellComputerPlayer(*unit, building);
  return c;
}

UnitOrderController* UnitSuborderPool::PushEngageBuildingOnBuilding(Unit* unit, const SceneObject* building,
                                                                    uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                                    uint32_t parentOrderIndex, uint8_t scriptOrder) {
  return PushEngageBuilding(unit, SuborderPoolCombatHandleOf(building), noAutoEngage, run, mode, parentOrderIndex, scriptOrder);
}

// Neither looks up the object nor tells the computer player; the handle is stored as given.
UnitOrderController* UnitSuborderPool::PushEngageObject(Unit* unit, uint32_t object, uint8_t noAutoEngage,
                                                        uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                        uint8_t scriptOrder) {
  UnitSuborder* s = Bind(unit, UnitSuborder::kEngageObject, noAutoEngage, run, parentOrderIndex, scriptOrder);
  if (!s) return nullptr;
  unit->ReleaseAttackSpot();
  s->SetDataObjectID(object);
  return Queue(s, mode);
}

// A strike leaves the attack spot alone, unlike the engage pushes. The aim point comes from the
// caller and is stored beside the handle, with no check that the two belong together.
UnitOrderController* UnitSuborderPool::PushStrikeBuilding(Unit* unit, uint32_t building, const Z_Vector& aim,
                                                          uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                          uint32_t parentOrderIndex, uint8_t scriptOrder) {
  UnitSuborder* s = Bind(unit, UnitSuborder::kStrikeBuilding, noAutoEngage, run, parentOrderIndex, scriptOrder);
  if (!s) return nullptr;
  s->SetDataBuildingID(building);
  SuborderPoolCombatSetPoint(*s, aim);
  return Queue(s, mode);
}

UnitOrderController* UnitSuborderPool::PushStrikeObject(Unit* unit, uint32_t object, const Z_Vector& aim,
                                                        uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                        uint32_t parentOrderIndex, uint8_t scriptOrder) {
  UnitSuborder* s = Bind(unit, UnitSuborder::kStrikeObject, noAutoEngage, run, parentOrderIndex, scriptOrder);
  if (!s) return nullptr;
  s->SetDataObjectID(object);
  SuborderPoolCombatSetPoint(*s, aim);
  return Queue(s, mode);
}

UnitOrderController* UnitSuborderPool::PushStrikeObjectOnObject(Unit* unit, const SceneObject* object,
                                                                const Z_Vector& aim, uint8_t noAutoEngage,
                                                                uint8_t run, uint32_t mode,
                                                                uint32_t parentOrderIndex, uint8_t scriptOrder) {
  return PushStrikeObject(unit, SuborderPoolCombatHandleOf(object), aim, noAutoEngage, run, mode, parentOrderIndex, scriptOrder);
}

// The strictest of the unit pushes here. The tests run before Bind, so a refused target costs no
// suborder from the pool.
UnitOrderController* UnitSuborderPool::PushStrikeUnit(Unit* unit, uint32_t target, uint8_t noAutoEngage, uint8_t run,
                                                      uint32_t mode, uint32_t parentOrderIndex, uint8_t scriptOrder) {
  const Unit* t = GetUnitByHandle(target);
  // The null test must stay first, since the other two read the unit.
  if (!t || object_handle::IsInactive(t->handle) || t->IsDeadOrDying()) return nullptr;
  UnitSuborder* s = Bind(unit, UnitSuborder::kStrikeUnit, noAutoEngage, run, parentOrderIndex, scriptOrder);
  if (!s) return nullptr;
  s->SetDataUnitID(target);
  return Queue(s, mode);
}

// Asks only that the target resolves, so unlike PushStrikeUnit it accepts one that is dying. The
// two radii are stored as given and not compared with each other.
UnitOrderController* UnitSuborderPool::PushStrikeUnitInPlace(Unit* unit, uint32_t target, float minRadius,
                                                             float maxRadius, uint8_t noAutoEngage, uint8_t run,
                                                             uint32_t mode, uint32_t parentOrderIndex,
                                                             uint8_t scriptOrder) {
  if (!GetUnitByHandle(target)) return nullptr;
  UnitSuborder* s = Bind(unit, UnitSuborder::kStrikeUnitInPlace, noAutoEngage, run, parentOrderIndex, scriptOrder);
  if (!s) return nullptr;
  s->SetDataUnitID(target);
  s->SetDataMinRadius(minRadius);
  s->SetDataMaxRadius(maxRadius);
  return Queue(s, mode);
}

// Has no target handle: the point alone says where to fire.
UnitOrderController* UnitSuborderPool::PushFireAtPosition(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage,
                                                          uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                          uint8_t scriptOrder) {
  UnitSuborder* s = Bind(unit, UnitSuborder::kFireAtPosition, noAutoEngage, run, parentOrderIndex, scriptOrder);
  if (!s) return nullptr;
  SuborderPoolCombatSetPoint(*s, point);
  return Queue(s, mode);
}
