// The rescue orders: a unit frees allies trapped in a grown egg sac or
// caught in a web near the unit it was sent to. It walks next to the nearest
// trapped unit it may claim, works on it with its attack animation, and when
// that has played through the trapped unit is whole again and plays its
// release, which ends its trap. It then goes on to the next one near the
// named unit, and the order ends when none is left.
#include <cstdint>

#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborderPool.h"

namespace {

constexpr int32_t kOrderRescueAnimIdle = 35, kOrderRescueAnimWork = 2, kAnimReleaseEggSac = 92, kAnimReleaseWeb = 34;
constexpr int32_t kJobRescue = 5;
constexpr uint32_t kOrderRescueSpotFlags = 0x2f;
// Slack on the reach, squared.
constexpr float kReachSlack = 0.25f;

void OrderRescueEnd(UnitOrderController& c) {
  c.RemoveSuborder(nullptr);
  c.PopFrontOrder(false);
  c.RequestAnimation(kOrderRescueAnimIdle, 0);
}

void Rescue(UnitOrder& o, bool eggSac) {
  Unit& u = *o.unit;
  UnitOrderController& c = *o.controller;
  if (!o.started && u.IsWorker()) {
    UnitManager::RemoveFromTypeList(&u);
    u.workerJob = kJobRescue;
    UnitManager::AddToTypeList(&u);
  }
  if (c.GetFrontSuborder()) return;
  const Unit* named = GetUnitByHandle(o.GetDataUnitID());
  if (!named) return OrderRescueEnd(c);
  const int32_t found =
      eggSac ? UnitManager::FindNearbyEggSac(*named, u) : UnitManager::FindNearbyWebbedUnit(*named, u);
  Unit* trapped = found == -1 ? nullptr : GetUnitByHandle(static_cast<uint32_t>(found));
  if (!trapped) return OrderRescueEnd(c);
  // The named unit's radius: the same unit as the trapped one when the
  // command named it.
  const float reach = u.GetMeleeMaxRange() + named->footprintRadius + u.footprintRadius;
  const float dx = u.position.x - trapped->position.x, dy = u.position.y - trapped->position.y;
  if (dx * dx + dy * dy < reach * reach + kReachSlack) {
    const Z_Vector& at = trapped->position;
    if (u.currentAnimation == u.MapAnimationId(kOrderRescueAnimWork) && UnitOrderServices::AnimationEnded(u)) {
      u.FacePoint(at.x, at.y, true);
      trapped->SetHealth(static_cast<float>(trapped->GetMaxHealth()), true);
      trapped->orderController.PlayAnimationOnce(eggSac ? kAnimReleaseEggSac : kAnimReleaseWeb, -1);
    } else {
      u.PlayAnimation(kOrderRescueAnimWork, -1, UnitServices::Now(), false);
      u.FacePoint(at.x, at.y, true);
    }
    return;
  }
  const UnitCombatServices& s = UnitCombatServices::Get();
  Z_Vector spot;
  if (!s.findInCircles || !s.findInCircles(trapped->position, u.footprintRadius, 0.0f, reach, true, u,
                                           trapped->handle, kOrderRescueSpotFlags, true, nullptr, nullptr, 0.0f, spot))
    return OrderRescueEnd(c);
  UnitSuborderPool::PushApproachTrappedUnit(&u, trapped->handle, spot, o.noAutoEngage, o.run, 1, o.poolIndex,
                                            o.scriptOrder);
}

}  // namespace

void UnitOrder::ProcessFreeFromEggSac() { Rescue(*this, true); }
void UnitOrder::ProcessFreeFromWeb() { Rescue(*this, false); }

void UnitOrder::FinishRescue() {
  // A named unit that died keeps whatever claim it had.
  if (Unit* n = GetUnitByHandle(GetDataUnitID()); n && !n->IsDeadOrDying()) n->rescuer = object_handle::kNone;
}
