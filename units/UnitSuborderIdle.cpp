// The handlers of the suborders that keep a unit where it is meant to be
// while nothing else runs: standing idle, fighting without moving, and
// staying near a guarded unit or building. None ends by itself while its
// condition holds.
#include <cmath>

#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/SceneObject.h"
#include "units/Unit.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"
#include "units/UnitTickServices.h"

namespace {

constexpr int32_t kSuborderIdleAnimIdle = 35;
constexpr int32_t kIdleOrder = 0;
// Placement flags of a guard's spot: buildings, units, objects, work spots
// and movement goals.
constexpr uint32_t kSuborderIdleStandFlags = 0x2f;

void SuborderIdleFinish(UnitOrderController& c) {
  c.RemoveSuborder(nullptr);
  c.RequestAnimation(kSuborderIdleAnimIdle, 0);
}

float SuborderIdleGuardDistance() {
  const UnitTickServices& t = UnitTickServices::Get();
  return t.guardRadius ? t.guardRadius() : 0.0f;
}

}  // namespace

void UnitSuborder::RunStandIdle() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  // Another order at the front means this one is stale; the tick goes on
  // with the idle animation all the same.
  if (c.GetFrontOrderType() != kIdleOrder) c.RemoveSuborder(this);
  const int32_t idle = u.scriptIdleAnimation != -1 ? u.scriptIdleAnimation : u.MapAnimationId(kSuborderIdleAnimIdle);
  if (idle != u.currentAnimation) c.RequestAnimation(idle, 0);
}

void UnitSuborder::RunHoldGround() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  if (u.IsDeadOrDying()) return SuborderIdleFinish(c);
  uint32_t target = object_handle::kNone;
  bool building = false;
  if (!u.FindStandGroundTarget(target, building)) return;
  // The unit never moves: every strike goes in front of this suborder,
  // which resumes when the strike ends.
  if (building) {
    UnitSuborderPool::PushStrikeBuilding(&u, target, u.position, noAutoEngage, run, 2, parentOrderIndex,
                                         scriptOrder);
    return;
  }
  const Unit* t = GetUnitByHandle(target);
  if (!t) return;
  if (u.HasMeleeAttacker(target)) {
    // Back only within the distance the attacker stands at now: a
    // retreating attacker is not followed.
    const float reach = std::sqrt(Z_Vector::DistanceSquared(u.position, t->GetTargetPoint()));
    UnitSuborderPool::PushStrikeUnitInPlace(&u, target, u.GetMeleeMinRange(), reach, noAutoEngage, run, 2,
                                            parentOrderIndex, scriptOrder);
  } else {
    UnitSuborderPool::PushStrikeUnit(&u, target, noAutoEngage, run, 2, parentOrderIndex, scriptOrder);
  }
}

void UnitSuborder::RunStayNearObject() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const uint32_t kind = GetDataBaseObjectType();
  const uint32_t guarded = GetDataBaseObjectID();
  Z_Vector point{0.0f, 0.0f, 0.0f, 1.0f};
  const Unit* guardedUnit = nullptr;
  if (kind == 0) {
    guardedUnit = GetUnitByHandle(guarded);
    // A guarded unit that died ends the guard without the idle animation.
    if (!guardedUnit || guardedUnit->IsDeadOrDying()) {
      c.RemoveSuborder(this);
      return;
    }
    point = guardedUnit->position;
  } else if (kind == 1) {
    const UnitOrderServices& o = UnitOrderServices::Get();
    const SceneObject* b =
        object_handle::KindOf(guarded) == object_handle::kBuilding ? FindObjectByHandle(guarded) : nullptr;
    if (!b || (o.buildingDestroyed && o.buildingDestroyed(guarded))) return SuborderIdleFinish(c);
    point = b->position;
  }
  if (u.IsDeadOrDying()) return SuborderIdleFinish(c);
  if (!u.canMove) {
    c.RequestAnimation(kSuborderIdleAnimIdle, 0);
    u.FacePoint(point.x, point.y, true);
    return;
  }
  u.PlayAnimation(kSuborderIdleAnimIdle, -1, UnitServices::Now(), false);
  const float distance = SuborderIdleGuardDistance();
  if (std::sqrt(Z_Vector::DistanceSquared(u.position, point)) <= distance) return;
  Z_Vector spot;
  if (!UnitMovementServices::FreeNear(u, point, distance, kSuborderIdleStandFlags, spot)) return;
  if (!UnitMovementServices::Reachable(u, spot)) return SuborderIdleFinish(c);
  if (kind == 0) {
    UnitSuborderPool::PushMoveNearUnit(&u, guardedUnit, distance, noAutoEngage, run, 2, parentOrderIndex,
                                       scriptOrder);
  } else {
    UnitSuborderPool::PushMoveSuborderAt(&u, spot, noAutoEngage, run, 2, parentOrderIndex, scriptOrder);
  }
}
