/*
 * Connects the battle gear instances to map objects, sight and the trace through a table of
 * functions, then installs the notice and effect hooks.
 */
#include "game/BattleGearServices.h"

#include "game/BattleGearEffectServices.h"
#include "game/FogOfWar.h"
#include "game/Object.h"
#include "game/Trace.h"
#include "powers/BattleGearNoticeHooks.h"
#include "powers/BattleGearWorld.h"
#include "scene/HandleLookups.h"

namespace {

// Fills a copy, so later changes to the object do not show in it; out is left untouched on false.
bool ObjectView(ObjectHandle handle, BattleGearObjectView& out) {
  const Object* o = GetObjectByHandle(handle);
  if (!o) return false;
  out.position = o->position;
  out.rotation = o->rotation;
  out.player = o->GetOwner();
  out.destroyed = o->IsDead();
  return true;
}

// Points into the object itself: look it up again rather than keep it, as it dies with the object.
GearInstanceList* ObjectInstances(ObjectHandle handle) {
  Object* o = GetObjectByHandle(handle);
  return o ? &o->gearInstances : nullptr;
}

bool PlayerSees(int32_t player, const Z_Vector& point) {
  return FogOfWar::Instance().IsPositionInLOS(player, point.x, point.y);
}

}  // namespace

void BattleGearServices::Install() {
  BattleGearWorld w;
  w.object = ObjectView;
  w.objectInstances = ObjectInstances;
  w.playerSees = PlayerSees;
  w.trace = trace::Line;
  BattleGearWorld::Install(w);
  BattleGearNoticeHooks::Install();
  BattleGearEffectServices::Install();
}

void BattleGearServices::Uninstall() {
  // Takes things down in the reverse order of Install.
  BattleGearEffectServices::Uninstall();
  BattleGearNoticeHooks::Uninstall();
  BattleGearWorld::Uninstall();
}
