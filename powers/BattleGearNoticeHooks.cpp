/*
 * Routes what happens to units and buildings to the battle gear by filling in function pointers
 * that the lower layers call. The three damage notices go to the manager, which works from a
 * unit's slots, while the rest go to the instance pool, keyed by handle, animation or event owner.
 * Uninstall clears the same entries, so the two functions have to be kept in step.
 */
#include "powers/BattleGearNoticeHooks.h"

#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "effects/AnimationEventHooks.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "scene/GearInstanceLink.h"
#include "units/Unit.h"
#include "units/UnitDamageServices.h"
#include "units/UnitManagerServices.h"
#include "units/UnitOrderServices.h"

namespace {

ObjectHandle H(const Unit& u) { return ObjectHandle(u.GetHandle()); }

}  // namespace

void BattleGearNoticeHooks::Install() {
  UnitDamageServices& d = UnitDamageServices::Get();
  d.attackBegin = BattleGearManager::OnAttackBegin;
  d.attackEnd = BattleGearManager::OnAttackEnd;
  d.shieldBroken = BattleGearManager::OnShieldBroken;
  UnitOrderServices& o = UnitOrderServices::Get();
  o.gearFrontOrderChanged = [](Unit& u) { BattleGearInstancePool::NotifyOrderFinished(H(u)); };
  // This notice passes the unit's scripted animation instead of its handle, so the pool is told
  // which animation ended, not whose it was.
  o.gearAnimationFinished = [](Unit& u) {
    BattleGearInstancePool::NotifyAnimationFinished(u.orderController.scriptedAnimation);
  };
  UnitManagerServices::Get().gearUnitToLimbo = [](Unit& u) { BattleGearInstancePool::NotifyUnitToLimbo(H(u)); };
  BuildingServices::Installed().notifyGarrisoned = [](Unit& u, Building& b) {
    BattleGearInstancePool::NotifyGarrisoned(H(u), b.GetHandle());
  };
  // The event hooks are edited as a local copy and installed again. Starting from Current() keeps
  // the entries other code set; an empty set would drop them.
  AnimationEventHooks events = AnimationEventHooks::Current();
  events.raiseGearTrigger = [](uint32_t owner, int32_t code) {
    BattleGearInstancePool::NotifyAnimationEvent(ObjectHandle(owner), code);
  };
  AnimationEventHooks::Install(events);
  GearInstanceLink link;
  link.release = BattleGearInstancePool::ReleaseOwnedInstance;
  link.unitRemoved = BattleGearInstancePool::NotifyUnitRemoved;
  GearInstanceLink::Install(link);
}

void BattleGearNoticeHooks::Uninstall() {
  UnitDamageServices& d = UnitDamageServices::Get();
  d.attackBegin = nullptr;
  d.attackEnd = nullptr;
  d.shieldBroken = nullptr;
  UnitOrderServices& o = UnitOrderServices::Get();
  o.gearFrontOrderChanged = nullptr;
  o.gearAnimationFinished = nullptr;
  UnitManagerServices::Get().gearUnitToLimbo = nullptr;
  BuildingServices::Installed().notifyGarrisoned = nullptr;
  // Clears the one entry in a copy of the current hooks, leaving the others connected.
  AnimationEventHooks events = AnimationEventHooks::Current();
  events.raiseGearTrigger = nullptr;
  AnimationEventHooks::Install(events);
  GearInstanceLink::Uninstall();
}
