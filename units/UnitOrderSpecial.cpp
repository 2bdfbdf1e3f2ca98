// The process steps of the orders that keep a unit at one task carried out
// by a suborder: standing its ground, turning to face a point, holding still
// while a script plays an animation on it, keeping a bombardment running and
// walking to a world object to use it.
#include <cmath>
#include <cstdint>

#include "database/DatabaseRecords.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/SceneObject.h"
#include "units/ObjectUseServices.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborderPool.h"

namespace {

constexpr int32_t kOrderSpecialAnimIdle = 35;
// Stand-ground spots: buildings, units, objects, work spots and attack spots
// keep a unit off them.
constexpr uint32_t kStandGroundFlags = 0x27;
constexpr float kStandGroundSearch = 35.0f;
constexpr float kFaceTolerance = 0.01f;
constexpr int32_t kJobBombard = 5, kJobObject = 6;

void OrderSpecialRefile(Unit& u, int32_t job) {
  if (!u.IsWorker()) return;
  UnitManager::RemoveFromTypeList(&u);
  u.workerJob = job;
  UnitManager::AddToTypeList(&u);
}

bool ObjectGone(uint32_t object) {
  const UnitOrderServices& s = UnitOrderServices::Get();
  return s.objectDeadOrRemoved && s.objectDeadOrRemoved(object);
}

}  // namespace

void UnitOrder::ProcessStandGround() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  if (!started) {
    u.PlayAnimation(kOrderSpecialAnimIdle, -1, UnitServices::Now(), false);
    if (!UnitMovementServices::PlacementFree(u, u.position, kStandGroundFlags)) {
      Z_Vector spot;
      if (UnitMovementServices::FreeNear(u, u.position, kStandGroundSearch, kStandGroundFlags, spot) &&
          UnitMovementServices::Reachable(u, spot)) {
        UnitSuborderPool::PushMoveSuborderAt(&u, spot, noAutoEngage, run, 2, poolIndex, scriptOrder);
      } else {
        c.CancelFrontOrder();
        c.RequestAnimation(kOrderSpecialAnimIdle, 0);
      }
      return;
    }
    UnitSuborderPool::PushHoldGround(&u, noAutoEngage, run, 1, poolIndex, scriptOrder);
  }
  if (c.GetFrontSuborder()) return;
  c.RequestAnimation(kOrderSpecialAnimIdle, 0);
  UnitSuborderPool::PushHoldGround(&u, noAutoEngage, run, 1, poolIndex, scriptOrder);
}

void UnitOrder::ProcessFace() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  c.CancelAllSuborders();
  const int32_t wanted = u.scriptIdleAnimation != -1 ? u.scriptIdleAnimation : kOrderSpecialAnimIdle;
  if (u.currentAnimation != u.MapAnimationId(wanted)) c.RequestAnimation(wanted, 0);
  Z_Vector d{GetDataX() - u.position.x, GetDataY() - u.position.y, 0.0f, 0.0f};
  d.NormalizeInPlace();
  // Towards the unit's own position there is no direction to turn to: the
  // unit keeps its facing (a zero vector would still make the turn step
  // rotate it) and the order runs until something replaces it.
  if (d.x != 0.0f || d.y != 0.0f) u.TurnTowardsDirection(d, true);
  Z_Vector f;
  u.GetForwardVector(f, false);
  f.z = 0.0f;
  f.NormalizeInPlace();
  if (std::fabs(f.x - d.x) <= kFaceTolerance && std::fabs(f.y - d.y) <= kFaceTolerance &&
      std::fabs(f.z - d.z) <= kFaceTolerance)
    c.PopFrontOrder(false);
}

void UnitOrder::ProcessPlayAnimation() {
  UnitOrderController& c = *controller;
  while (c.GetFrontSuborder()) c.RemoveSuborder(nullptr);
}

void UnitOrder::ProcessBombard() {
  if (!started) OrderSpecialRefile(*unit, kJobBombard);
  if (controller->GetFrontSuborder()) return;
  UnitSuborderPool::PushBombardPosition(unit, GetDataX(), GetDataY(), GetDataRadius(), GetDataFlag1(), noAutoEngage,
                                        run, 1, poolIndex, scriptOrder);
}

void UnitOrder::ProcessObjectTarget() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  if (!started) OrderSpecialRefile(u, kJobObject);
  if (c.GetFrontSuborder()) return;
  const uint32_t object = GetDataObjectID();
  const SceneObject* o = object_handle::KindOf(object) == object_handle::kMapObject ? FindObjectByHandle(object) : nullptr;
  if (!o) {
    c.PopFrontOrder(false);
    c.RequestAnimation(kOrderSpecialAnimIdle, 0);
    return;
  }
  if (ObjectGone(object)) {
    // The record goes back to the pool with the pop: the move takes its flags first.
    const uint8_t engage = noAutoEngage, running = run, script = scriptOrder;
    const Z_Vector at = o->position;
    c.PopFrontOrder(false);
    UnitOrderPool::IssueMoveAt(&u, at, engage, running, 2, script);
    return;
  }
  const ObjectUseServices& use = ObjectUseServices::Get();
  if (!started && use.allWorkSlotsOccupied && use.allWorkSlotsOccupied(object)) {
    c.CancelFrontOrder();
    c.RequestAnimation(kOrderSpecialAnimIdle, 0);
    return;
  }
  // The spot in front of the object, at its use distance, on the ground the
  // unit walks on.
  Z_Vector ahead{0.0f, 1.0f, 0.0f, 0.0f};
  Z_Quaternion::RotateVector(o->rotation, ahead);
  ahead.NormalizeInPlace();
  const float distance = use.useDistance ? use.useDistance(object) : 0.0f;
  Z_Vector spot{o->position.x + ahead.x * distance, o->position.y + ahead.y * distance, 0.0f, 1.0f};
  spot.z = UnitOrderServices::WalkableHeight(u.unitType ? u.unitType->pathingCategory : 0, spot.x, spot.y);
  if (UnitMovementServices::Reachable(u, spot)) {
    UnitSuborderPool::PushUseObject(&u, object, spot, noAutoEngage, run, 1, poolIndex, scriptOrder);
  } else {
    c.CancelFrontOrder();
    c.RequestAnimation(kOrderSpecialAnimIdle, 0);
  }
}
