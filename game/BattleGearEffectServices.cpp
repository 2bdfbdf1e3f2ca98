#include "game/BattleGearEffectServices.h"

#include "audio/GameAudio.h"
#include "foundation/Z_Matrix.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalPool.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "powers/BattleGearEffectHooks.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitOrderServices.h"

namespace {

void ShareUnitVision(int32_t player, Unit& unit, bool on) {
  FogOfWar& fog = FogOfWar::Instance();
  // The list keeps a unit once, however often it is added.
  if (on) fog.AddPlayerUnit(player, &unit);
  else fog.RemovePlayerUnit(player, &unit);
  fog.InvalidatePlayerUnitLOS(player);
}

void ShareVisionPoint(int32_t player, const Z_Vector& point, int32_t radius, bool on) {
  FogOfWar& fog = FogOfWar::Instance();
  if (on) fog.AddRevealArea(player, point.x, point.y, float(radius));
  else fog.RemoveRevealArea(player, point.x, point.y, float(radius));
}

ObjectHandle CreateObject(int32_t type, int32_t player, const Z_Vector& point) {
  Z_Matrix m;
  m.Identity();
  m.m[3][0] = point.x;
  m.m[3][1] = point.y;
  m.m[3][2] = UnitOrderServices::WalkableHeight(0, point.x, point.y);
  Object* o = ObjectManager::Instance().CreateObject(type, player, m);
  return o ? o->handle : object_handle::kNone;
}

void SetObjectRotation(ObjectHandle object, const Z_Quaternion& rotation) {
  if (Object* o = GetObjectByHandle(object)) o->rotation = rotation;
}

void DeleteObject(ObjectHandle object) {
  if (Object* o = GetObjectByHandle(object)) ObjectManager::Instance().DeleteObject(o);
}

void DamageObject(ObjectHandle object, SceneObject* attacker, float amount, uint32_t ms, int32_t weapon) {
  if (Object* o = GetObjectByHandle(object)) o->TakeDamage(attacker, amount, ms, weapon);
}

void PlaySound(int32_t sound, const Z_Vector& position) {
  GameAudio::PlaySoundAtPosition(sound, position, 0.0f, -1.0f, 20.0f, 40.0f);
}

void PlaceDecal(int32_t type, const Z_Vector& position) {
  GroundDecalPool& pool = GroundDecalPool::Global();
  const Z_DecalPool::Handle h = pool.CreateByType(GameClock::Instance().renderTime.current, type);
  if (GroundDecal* d = h ? pool.GetGroundDecal(h) : nullptr) d->SetPosition(position);
}

}  // namespace

void BattleGearEffectServices::Install() {
  BattleGearEffectHooks h;
  h.shareUnitVision = ShareUnitVision;
  h.shareVisionPoint = ShareVisionPoint;
  h.createObject = CreateObject;
  h.setObjectRotation = SetObjectRotation;
  h.deleteObject = DeleteObject;
  h.damageObject = DamageObject;
  h.playSound = PlaySound;
  h.placeDecal = PlaceDecal;
  BattleGearEffectHooks::Install(h);
}

void BattleGearEffectServices::Uninstall() { BattleGearEffectHooks::Uninstall(); }
