/*
 * Gives the units' combat code a table of callbacks into players, buildings, map objects, the
 * camera, effects and sounds. InstallGameDamageServices fills the shared UnitDamageServices
 * instance, mostly with the small helpers above it. A helper given a scene object picks the
 * concrete class from the kind in the object's handle; one given a player index looks the player
 * up and does nothing when there is none. Combat code can use these entries once the install has
 * run.
 */
#include "game/GameDamageServices.h"

#include "audio/GameAudio.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/PlayerStatistics.h"
#include "control/GameCamera.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "effects/EffectManager.h"
#include "foundation/Z_Quaternion.h"
#include "game/Object.h"
#include "scene/ObjectHandle.h"
#include "units/Unit.h"
#include "units/UnitDamageServices.h"

namespace {

using Count = UnitDamageServices::Count;

uint32_t KindOf(const SceneObject& o) { return object_handle::KindOf(o.GetHandle()); }

// The kind in the handle decides which static_cast is valid. A kind without a case here has no
// owner to ask and gives -1.
int32_t ObjectPlayer(const SceneObject& o) {
  switch (KindOf(o)) {
    case object_handle::kBuilding: return static_cast<const Building&>(o).GetOwner();
    case object_handle::kMapObject: return static_cast<const Object&>(o).GetOwner();
    default: return -1;
  }
}

bool IsArmedBuilding(const SceneObject& o) {
  return KindOf(o) == object_handle::kBuilding && static_cast<const Building&>(o).IsArmed();
}

// Buildings and map objects each have their own test. Any other kind reads as not destroyed, so
// false does not prove that such an object is alive.
bool IsDestroyed(const SceneObject& o) {
  switch (KindOf(o)) {
    case object_handle::kBuilding: return static_cast<const Building&>(o).IsDestroyed();
    case object_handle::kMapObject: return static_cast<const Object&>(o).IsDead();
    default: return false;
  }
}

// An object of any other kind is left as it is, without a report to the caller.
void ChangeHitPoints(SceneObject& o, float amount) {
  if (KindOf(o) == object_handle::kBuilding) static_cast<Building&>(o).ChangeHitPoints(amount, false);
  else if (KindOf(o) == object_handle::kMapObject) static_cast<Object&>(o).AddHealth(amount, false);
}

// The other argument matters for kLossToPlayer alone. The switch has no default, so a new Count
// value adds to no statistic until it gets a case.
void CountFor(int32_t player, Count what, int32_t other) {
  Player* p = PlayerManager::GetPlayer(player);
  if (!p) return;
  PlayerStatistics& s = p->statistics;
  switch (what) {
    case Count::kLossToPlayer: s.AddLossToPlayer(other); break;
    case Count::kKill: s.Add(PlayerStatistics::kEnemyUnitsKilled); break;
    case Count::kHeroKill: s.Add(PlayerStatistics::kHeroesKilled); break;
    case Count::kUnitLost: s.Add(PlayerStatistics::kUnitsLost); break;
    case Count::kHeroLost: s.Add(PlayerStatistics::kHeroesLost); break;
  }
}

void AddPowerFromDamage(int32_t player, float amount, const Z_Vector& at) {
  if (Player* p = PlayerManager::GetPlayer(player)) p->AddPowerFromDamage(amount, at);
}

void PlayEffectAtPosition(int32_t effect, const Z_Vector& at) {
  // A negative number means no effect. It must be caught before the cast, which would turn -1 into
  // 4294967295 and pass that on as an effect number.
  if (effect >= 0) EffectManager::PlayEffectAtPosition(uint32_t(effect), at);
}

// Attachment point 0 is the unit's own origin.
void PlayEffectAttached(int32_t effect, Unit& unit, int32_t) {
  if (effect >= 0)
    EffectManager::PlayEffectAttached(uint32_t(effect), unit.GetHandle(), Z_Vector{0.0f, 0.0f, 0.0f, 1.0f},
                                      Z_Quaternion(), 0);
}

void PlaySpeech(int32_t event, int32_t unitType, const Z_Vector& at) {
  GameAudio::PlaySpeechEventAtPosition(event, unitType, at, false, -1.0f);
}

void PlaySound(int32_t sound, const Z_Vector& at) { GameAudio::PlaySoundAtPosition(sound, at, 0.0f, -1.0f, 20.0f, 40.0f); }

// A hero rising a level shows its side's effect on it and plays its sound.
void LevelUpFeedback(Unit& unit) {
  int32_t effect = -1, sound = -1;
  LevelUpFeedbackIds(unit, effect, sound);
  PlayEffectAttached(effect, unit, 0);
  // PlaySound hands its number on untested, so the -1 for no sound is caught here;
  // PlayEffectAttached does that test itself.
  if (sound >= 0) PlaySound(sound, unit.position);
}

}  // namespace

void LevelUpFeedbackIds(const Unit& unit, int32_t& effect, int32_t& sound) {
  // Both are set first, so the early return below leaves the caller with -1 rather than old
  // values.
  effect = sound = -1;
  // A unit without a type record has no side to look up and takes the same way out as a missing
  // side.
  const PlayerSideRecord* side = unit.unitType ? GetPlayerSideRecord(unit.unitType->field1) : nullptr;
  if (!side || !side->present) return;
  effect = side->levelUpEffect;
  sound = side->levelUpSound;
}

float BadlyHurtPercentage() {
  const GameParametersRecord* g = GameParameters::current;
  return g ? g->badlyHurtPercentage : 0.0f;
}

void InstallGameDamageServices() {
  UnitDamageServices& d = UnitDamageServices::Get();
  d.objectPlayer = ObjectPlayer;
  d.isArmedBuilding = IsArmedBuilding;
  d.isDestroyed = IsDestroyed;
  d.changeHitPoints = ChangeHitPoints;
  d.count = CountFor;
  d.addPowerFromDamage = AddPowerFromDamage;
  d.localPlayer = PlayerManager::GetLocalPlayerIndex;
  // The time is kept with the player under the hero's unit type, so it outlasts the unit itself.
  d.recordHeroDeath = [](int32_t player, int32_t unitType, uint32_t time) {
    if (Player* p = PlayerManager::GetPlayer(player)) p->SetRetrainTime(unitType, time);
  };
  // A unit dying inside a garrison is let out by its owner's building that
  // holds it, so its body falls in the world and the place it held is free.
  d.ejectFromGarrison = [](Unit& unit) { BuildingManager::ReleaseGarrisonedUnit(&unit); };
  d.releaseCamera = [](Unit& unit) { GameCamera::Instance().ReleaseUnit(unit.GetHandle()); };
  d.allied = PlayerManager::AreAllied;
  d.playerTeam = PlayerManager::GetPlayerTeam;
  d.playEffectAtPosition = PlayEffectAtPosition;
  d.playEffectAttached = PlayEffectAttached;
  d.playSpeechAtPosition = PlaySpeech;
  d.playSoundAtPosition = PlaySound;
  d.levelUpFeedback = LevelUpFeedback;
  d.badlyHurtPercentage = BadlyHurtPercentage;
}
