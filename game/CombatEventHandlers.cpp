/*
 * Carries out what animation events do to the battle: strikes, shots, deaths, landings,
 * knock-backs, surface switches, a building placement and the catapult's shots. Register ties each
 * event number to a handler in the tool script executor, which passes the event's packed
 * parameters and its owner's handle. A handler reads the parameters it needs in stream order,
 * resolves the owner and leaves without effect when either fails. Sounds, speech and gear triggers
 * go through optional hooks, so the battle runs without them. Throw angles come from the
 * synchronised generator, while effect choices use a local one.
 */
#include "game/CombatEventHandlers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/CorruptionManager.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "effects/AnimationEventHooks.h"
#include "effects/AnimationEventTarget.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "effects/ProjectileInstance.h"
#include "effects/ProjectileManager.h"
#include "effects/ProjectileWeapon.h"
#include "effects/ToolScriptExecutor.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_Rect.h"
#include "game/AreaDamage.h"
#include "game/DeferredEventQueue.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "game/ProjectileGameRules.h"
#include "game/Trace.h"
#include "game/VisualObject.h"
#include "game/World.h"
#include "pathing/Passability.h"
#include "pathing/PathingWorld.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "powers/BattleGearInstancePool.h"
#include "render/Z_ModelInstance.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"

namespace {

using X = ToolScriptExecutor;
using namespace object_handle;

// Order controller state of a dying unit. Its sub-state tells how far it is: UnitDies enters at 5,
// and a killing strike moves 0 to 1, and 3 or 5 to 4.
constexpr int32_t kDyingState = 3;
constexpr int32_t kKillSpeech = 8;
constexpr int32_t kLandingSpeech = 7;
constexpr float kSoundNear = 20.0f, kSoundFar = 40.0f;

const AnimationEventHooks& Hooks() { return AnimationEventHooks::Current(); }
uint32_t GameTime() { return GameClock::Instance().gameTime; }

// Effect choices are presentation: never the simulation's generator.
Z_Random& LocalRandom() {
  // Created on first use and kept for later calls. Drawing a cosmetic choice from the synchronised
  // generator instead would shift the sequence that the throw angles depend on.
  static Z_Random random;
  return random;
}

void RaiseTrigger(uint32_t owner, int32_t trigger) {
  if (Hooks().raiseGearTrigger) Hooks().raiseGearTrigger(owner, trigger);
}

void PlayCombatSound(int32_t sound, const Z_Vector& at) {
  if (sound >= 0 && Hooks().playSoundAt) Hooks().playSoundAt(sound, at, kSoundNear, kSoundFar);
}

void PlayEffect(int32_t type, const Z_Vector& at) {
  // A type of -1 means no effect, and one past the table's end is dropped too, so callers can pass
  // table values without checking them.
  if (type >= 0 && uint32_t(type) < EffectManager::kTypeCount) EffectManager::PlayEffectAtPosition(uint32_t(type), at);
}

Unit* LiveUnit(uint32_t owner) {
  // The kind is tested before the lookup, so a building's or map object's handle gives null and is
  // not read as a unit. Dying is not tested here; handlers that care ask the unit themselves.
  if (AnimationEventTarget::KindOf(owner) != kUnit) return nullptr;
  return GetUnitByHandle(owner);
}

// A bone's world position: the model's bone when the model has it. A unit
// without a model (headless) strikes and shoots from its own position
// raised by its launch height; a bone the model lacks gives nothing.
bool BonePosition(const Unit& u, uint32_t bone, Z_Vector& out) {
  if (u.GetModel()) return AnimationEventTarget::BonePosition(u.GetHandle(), bone, out);
  out = u.position;
  out.z += u.launchHeight;
  return true;
}

// Milliseconds since the unit's previous attack, restamped.
uint32_t TakeElapsed(Unit& u) {
  // The difference is taken before the restamp, which would bring it to about zero. For the same
  // reason a strike or shot calls this once and reuses the value for its direct and its area
  // damage. The unsigned result survives a clock wrap: a stamp of 4294967290 and a clock of 10
  // give 16.
  const uint32_t elapsed = UnitServices::Now() - u.orderTimeStamp;
  u.TakeElapsedTime();
  return elapsed;
}

// The one place a strike hurts a unit, so the damage path can change under it.
void DamageUnit(Unit& target, Unit& attacker, float damage, uint32_t elapsed, int32_t weapon) {
  target.TakeDamage(&attacker, damage, elapsed, weapon, true, false, true);
}

// The impact-table row of a weapon class against a surface: sound, effect,
// second effect (-1 none).
void ImpactRow(int32_t weaponClass, int32_t surface, int32_t& sound, int32_t& effect, int32_t& second) {
  // All three start at none, so a missing row, or one not marked present, leaves -1, which the
  // sound and effect helpers ignore.
  sound = effect = second = -1;
  const ImpactRecord* r = GetImpactRecord(UnitManager::GetImpactRecord(weaponClass, surface));
  if (!r || !r->present) return;
  sound = r->field3.Int();
  effect = r->field4.Int();
  second = r->field5.Int();
}

bool IsSelf(const Unit& a, const Unit& b) { return &a == &b; }

// Landing: the ground kinds, how near a walkable object must be to carry the
// unit, and what a fall into water shows.
constexpr int32_t kPlainTerrain = 4;
constexpr int32_t kWaterGround = 3;
constexpr float kLandingReach = 0.1f;
constexpr uint32_t kWaterLandingEffect = 88;
constexpr float kLandingSplashRadius = 0.5f;
constexpr float kLandingSplashScale = 3.0f;

float Length(const Z_Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The landing sound of a unit type's row for a ground type (-1 none).
int32_t LandingSound(int32_t unitType, int32_t ground) {
  if (!Hooks().groundEffectRow) return -1;
  const ElevenValueRecord* row = GetGroundTypeEffectRecord(Hooks().groundEffectRow(unitType, ground));
  return row && row->present ? row->field3.Int() : -1;
}

// Some unit types stand firm against every throw.
bool KnockBackImmune(const Unit& u) { return u.unitType && u.unitType->knockBackImmune != 0; }

// The unit type whose knock-backs mark every unit they throw.
constexpr int32_t kMarkingThrower = 31;
constexpr uint32_t kThrownMarkEffect = 115;

// Units whose footprint meets the square centre +- half.
void UnitsAround(const Z_Vector& centre, float half, std::vector<Unit*>& out) {
  // The index walk only gathers values; units are resolved after it, and callers act on the
  // finished list, so a throw that moves units cannot disturb the walk. The area is a square: with
  // a half of 5, a unit offset by 4.9 on both axes is found although it is about 6.9 away.
  out.clear();
  std::vector<uint32_t> values;
  ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
  if (index.UsedCount() == 0) return;
  const Z_Rect rect(centre.x - half, centre.y - half, centre.x + half, centre.y + half);
  index.ForEachInRect(
      [](uint32_t value, void* user) {
        static_cast<std::vector<uint32_t>*>(user)->push_back(value);
        return true;
      },
      &values, rect, false);
  // The index value supplies only the slot bits; the unit kind is put in to form the handle the
  // slot lookup takes. Inactive slots are left out.
  for (uint32_t v : values)
    if (Unit* u = GetUnitSlotByHandle((v & kSlotMask) | (kUnit << kKindShift)); u && !IsInactive(u->handle))
      out.push_back(u);
}

float SynchronisedAngle(float base, float low, float high) {
  // Each call uses up one synchronised draw, so machines must make the same calls in the same
  // order. Callers therefore finish their skip tests, which rest on game state, before asking for
  // an angle.
  return base + SynchronisedRandoms::General().RangeFloat(low, high);
}

void StrikeUnit(Unit& attacker, Unit& target, int32_t weapon, const ProjectileWeapon& w, uint32_t elapsed,
                const Z_Vector& bone) {
  // The height is attacker minus target, so it is positive when striking downwards. The same
  // factor scales the direct and the area damage.
  const float h = CombatEventHandlers::HeightFactor(attacker.position.z - target.position.z, w.heightLimit,
                                                    w.upPercent, w.downPercent);
  DamageUnit(target, attacker, h * Unit::GetWeaponDamage(&attacker, weapon, true, false), elapsed, weapon);
  if (w.splashRadius > 0.0f)
    ApplyAreaDamage(target.position, &attacker, h * Unit::GetWeaponSplashDamage(&attacker, weapon, true, false),
                    weapon, int32_t(elapsed), kNone);
  // Health is read after both damages and is not compared with its earlier value, so a strike on a
  // unit already at zero runs this part again.
  if (target.GetHealth() <= 0.0f) {
    // A kill swaps the attacker's sub-models: those flagged 2 appear, those
    // flagged 1 go (both through the animation mask, down the whole model).
    if (Z_ModelInstance* m = attacker.GetModel()) {
      m->SetSubModelsVisibleByFlags(false, 2, 0, true, true);
      m->SetSubModelsVisibleByFlags(false, 1, 0, false, true);
    }
    if (Hooks().playSpeechAt) Hooks().playSpeechAt(kKillSpeech, attacker.typeId, attacker.position);
    UnitOrderController& c = target.orderController;
    // The sub-states belong to the target, but the suborder removed below is the attacker's, which
    // ends its strike on a unit that is already falling. Other sub-states are left as they are.
    if (c.state == kDyingState && c.subState == 0) {
      c.subState = 1;
    } else if (c.state == kDyingState && (c.subState == 3 || c.subState == 5)) {
      c.subState = 4;
      c.stateTime = GameTime();
      attacker.orderController.RemoveSuborder(nullptr);
    }
  }
  // Units report no surface of their own yet: the first column.
  int32_t sound = -1, effect = -1, second = -1;
  ImpactRow(w.weaponClass, 0, sound, effect, second);
  PlayCombatSound(sound, bone);
  // The sound plays on each strike, the effects on about one in four. The first effect appears at
  // the striking bone, the second at the target's position.
  if (LocalRandom().Below(4) == 0) {
    PlayEffect(effect, bone);
    PlayEffect(second, target.position);
  }
}

}  // namespace

float CombatEventHandlers::HeightFactor(float e, float limit, int32_t up, int32_t down) {
  // Limit must not be negative, or the clamp's bounds would cross. With a limit of 2 and up at 10,
  // a height of 3 is cut to 2 and gives 1.2. Below the target the sign of down decides: at height
  // -2, down at 10 gives 1.2 and down at -10 gives 0.8. Level ground gives 1.
  e = std::clamp(e, -limit, limit);
  return e > 0.0f ? 1.0f + e * float(up) * 0.01f : 1.0f - e * float(down) * 0.01f;
}

void CombatEventHandlers::Register() {
  X::RegisterHandler(kMeleeStrike, MeleeStrike);
  X::RegisterHandler(kUnitLands, UnitLands);
  X::RegisterHandler(kFireMissile, FireMissile);
  X::RegisterHandler(kUnitDies, UnitDies);
  X::RegisterHandler(kFireAlternateMissile, FireAlternateMissile);
  X::RegisterHandler(kDelayedWorldEvent, DelayedWorldEvent);
  X::RegisterHandler(kCatapultRelease, CatapultRelease);
  X::RegisterHandler(kCatapultMediumImpact, CatapultMediumImpact);
  X::RegisterHandler(kCatapultLightImpact, CatapultLightImpact);
  X::RegisterHandler(kPlacementFromOrder, PlacementFromOrder);
  X::RegisterHandler(kKnockBack, KnockBack);
  X::RegisterHandler(kWalkableSurfaceSwitch, WalkableSurfaceSwitch);
  X::RegisterHandler(kDropUnitsOffSurface, DropUnitsOffSurface);
}

int32_t CombatEventHandlers::MeleeStrike(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  // Raised before any check, so the gear reacts to the swing even when it finds nothing to hit.
  // Fire raises its trigger last, after the launch.
  RaiseTrigger(owner, int32_t(kMeleeStrike));
  uint32_t ignored = 0, bone = 0;
  X::BeginParameters(count, bytes);
  // The first value is not used but has to be read, because the bone follows it in the stream.
  if (!X::ReadU32(ignored) || !X::ReadU32(bone)) return 0;
  Unit* u = LiveUnit(owner);
  const UnitSuborder* front = u ? u->orderController.GetFrontSuborder() : nullptr;
  if (!front) return 0;
  const int32_t kind = u->orderController.GetFrontSuborderType();
  // The front suborder's kind picks the target: 12 and 13 a unit, 11 a map object, 10 a building.
  // Any other kind means the unit has turned to something else and the swing hurts nobody.
  if (kind < 10 || kind > 13) return 0;
  const int32_t weapon = u->GetMeleeWeaponType();
  ProjectileWeapon w;
  ProjectileWeapon::Get(weapon, w);
  Z_Vector at{};
  if (!BonePosition(*u, bone, at)) return 0;
  if (kind == 12 || kind == 13) {
    Unit* target = GetUnitByHandle(front->GetDataUnitID());
    // The elapsed time is taken only once a target is found, here and in the other branches. A
    // swing at a target that is gone leaves the stamp alone, and the next hit counts the whole
    // time.
    if (target) StrikeUnit(*u, *target, weapon, w, TakeElapsed(*u), at);
  } else if (kind == 11) {
    Object* o = GetObjectByHandle(front->GetDataObjectID());
    if (!o) return 0;
    const uint32_t elapsed = TakeElapsed(*u);
    o->TakeDamage(u, Unit::GetWeaponDamage(u, weapon, true, false), elapsed, weapon);
    if (w.splashRadius > 0.0f)
      ApplyAreaDamage(o->position, u, Unit::GetWeaponSplashDamage(u, weapon, true, false), weapon, int32_t(elapsed),
                      kNone);
    int32_t sound = -1, effect = -1, second = -1;
    ImpactRow(w.weaponClass, 0, sound, effect, second);
    PlayCombatSound(sound, at);
    PlayEffect(effect, at);
  } else {
    Building* b = GetBuildingByHandle(front->GetDataBuildingID());
    if (!b) return 0;
    const uint32_t elapsed = TakeElapsed(*u);
    // No height factor applies to buildings or map objects. The building also gets the striking
    // point and the attacker's orientation, and the area damage below spreads from that point, not
    // from the building's own position.
    b->TakeDamage(u, Unit::GetWeaponDamage(u, weapon, true, false), float(elapsed), at, u->orientation, weapon);
    if (w.splashRadius > 0.0f)
      ApplyAreaDamage(at, u, Unit::GetWeaponSplashDamage(u, weapon, true, false), weapon, int32_t(elapsed), kNone);
  }
  return 0;
}

int32_t CombatEventHandlers::FireMissile(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  return Fire(bytes, count, owner, false);
}

int32_t CombatEventHandlers::FireAlternateMissile(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  return Fire(bytes, count, owner, true);
}

int32_t CombatEventHandlers::Fire(const uint8_t* bytes, uint32_t count, uint32_t owner, bool alternate) {
  uint32_t bone = 0;
  X::BeginParameters(count, bytes);
  if (!X::ReadU32(bone)) return 0;
  Unit* u = LiveUnit(owner);
  if (!u) return 0;
  const int32_t weapon = u->GetMissileWeaponType();
  // Leaving here, or for want of a bone below, comes before the elapsed time is taken, so a shot
  // that never starts does not restamp the unit.
  if (weapon == -1) return 0;
  Z_Vector from{};
  if (!BonePosition(*u, bone, from)) return 0;
  const uint32_t elapsed = TakeElapsed(*u);
  const float damage = Unit::GetWeaponDamage(u, weapon, false, true);
  const float splash = Unit::GetWeaponSplashDamage(u, weapon, false, true);
  UnitOrderController& c = u->orderController;
  // The unit's targets: the first live one is shot at, every live one may
  // take a chained shot.
  std::vector<uint32_t> live;
  // Targets that are gone or dying are dropped and the rest keep their order, which the comparison
  // with the list's first entry below relies on.
  for (const uint32_t* h = c.volleyTargets.First(); h; h = c.volleyTargets.Next()) {
    const SceneObject* o = FindObjectByHandle(*h);
    if (o && !o->IsDying()) live.push_back(*h);
  }
  const uint32_t* first = c.volleyTargets.First();
  // True only when the list's own first target is still live. If A is dying and B is live, the
  // live list starts with B, this is false, and the shot goes to the aim point, not to B.
  const bool firstLive = first && !live.empty() && live.front() == *first;
  // The start and end notices enclose the launch on both paths; a return added between them would
  // leave the gear without its end notice.
  BattleGearInstancePool::NotifyMissileShotStart(ObjectHandle(u->GetHandle()));
  ProjectileRecord* r = nullptr;
  if (c.volleyAtPoint || !firstLive) {
    r = ProjectileManager::LaunchProjectile(u, weapon, c.volleyAimPoint, from, u->GetOwner(), damage, splash, elapsed,
                                            alternate, false);
  } else {
    r = ProjectileManager::LaunchAtObject(weapon, live.front(), from, u->GetOwner(), u, damage, splash, elapsed,
                                          alternate);
    // The shot gets its own copy of the live targets, the first included, since the local list
    // ends with this call.
    if (r && r->engine) r->engine->candidates = live;
    if (r && live.size() > 1 && trace::Enabled())
      trace::Line("volley", ("a shot at the first of " + std::to_string(live.size()) + " targets").c_str());
  }
  BattleGearInstancePool::NotifyMissileShotEnd(ObjectHandle(u->GetHandle()));
  // The unit's battle gear may send its own effect with the shot (view
  // only): it starts at the launch point and rides the shot by its record
  // index until the shot is gone.
  if (r && u->missileEffectOverride >= 0 && uint32_t(u->missileEffectOverride) < EffectManager::kTypeCount)
    if (EffectInstance* launch = EffectManager::CreateEffect(uint32_t(u->missileEffectOverride))) {
      launch->SetPosition(from);
      launch->AttachToProjectile(int32_t(r->index));
    }
  RaiseTrigger(owner, int32_t(alternate ? kFireAlternateMissile : kFireMissile));
  return 0;
}

int32_t CombatEventHandlers::UnitDies(const uint8_t*, uint32_t, uint32_t owner) {
  Unit* u = LiveUnit(owner);
  if (!u) return 0;
  UnitOrderController& c = u->orderController;
  // BeginDying runs first, then state, sub-state and time are written over whatever it left, so a
  // unit that dies by this event starts at sub-state 5.
  c.BeginDying();
  c.state = kDyingState;
  c.subState = 5;
  c.stateTime = GameTime();
  RaiseTrigger(owner, int32_t(kUnitDies));
  return 0;
}

int32_t CombatEventHandlers::UnitLands(const uint8_t*, uint32_t, uint32_t owner) {
  Unit* u = LiveUnit(owner);
  if (!u) return 0;
  // Read once, before the water below can kill the unit. One that drowns here therefore still
  // counts as alive for the landing triggers at the end.
  const bool alive = !u->IsDeadOrDying();
  Z_Vector at = u->position;
  at.z = UnitOrderServices::WalkableHeight(u->unitType ? u->unitType->pathingCategory : 0, at.x, at.y);
  bool onObject = false;
  if (alive) {
    WalkableSurfaceHit hit;
    const int32_t mask = u->pathRequest.movementMask;
    // The search for a walkable object runs only where the surface is not plain terrain. A hit
    // must also name its surface set, as the unit takes its surface, id and owner from it.
    if (Passability::GetSurfaceKindAt(at, mask) != kPlainTerrain &&
        PathingWorld::FindWalkableObjectAt(at, kLandingReach, mask, hit) && hit.set) {
      u->currentSurface = hit.set;
      u->surfaceId = uint32_t(hit.surfaceId);
      u->SetOnWalkableSurface(true);
      u->walkableSurface = static_cast<const WalkableSurfaceSet*>(hit.set)->ownerHandle;
      onObject = true;
    } else {
      u->SetOnWalkableSurface(false);
    }
  }
  // Dead units are put down and grounded too; only their surface fields stay unchanged.
  u->TeleportTo(at);
  u->inFlight = 0;
  u->grounded = u->onGround2 = 1;
  const bool water = World::Battle().IsWaterAt(at.x, at.y);
  if (!water || onObject) {
    if (alive && Hooks().playSpeechAt) Hooks().playSpeechAt(kLandingSpeech, u->typeId, at);
    // Over water the ground kind is water even when an object carries the unit, so landing on a
    // bridge there takes the water row's sound but makes no splash.
    const int32_t ground = water ? kWaterGround : (Hooks().groundTypeAt ? Hooks().groundTypeAt(at.x, at.y) : 0);
    PlayCombatSound(LandingSound(u->typeId, ground), at);
  } else {
    // The splash grows with the motion the unit still had: a remaining length of 2 gives a scale
    // of 6.
    ProjectileGameRules::SplashWater(at.x, at.y, kLandingSplashRadius, kLandingSplashScale * Length(u->linearMotion.remainingA));
    PlayEffect(kWaterLandingEffect, at);
    PlayCombatSound(LandingSound(u->typeId, kWaterGround), at);
    // Water the unit cannot stand in drowns it.
    const UnitOrderServices& s = UnitOrderServices::Get();
    // A missing service counts as "not clear", so without it a living unit that lands in open
    // water is killed.
    if (alive && !(s.pointClearOfObjects && s.pointClearOfObjects(*u, at))) u->Kill(false);
  }
  if (alive) {
    RaiseTrigger(owner, int32_t(kUnitLands));
    RaiseTrigger(owner, int32_t(kUnitLands));
  }
  return 0;
}

int32_t CombatEventHandlers::KnockBack(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  uint32_t bone = 0;
  float radius = 0.0f, force = 0.0f, angle = 0.0f, variation = 0.0f;
  X::BeginParameters(count, bytes);
  // Reading stops at the first value that fails, so an event with too few parameters throws
  // nobody.
  if (!X::ReadU32(bone) || !X::ReadF32(radius) || !X::ReadF32(force) || !X::ReadF32(angle) ||
      !X::ReadF32(variation))
    return 0;
  const SceneObject* source = FindObjectByHandle(owner);
  Unit* sourceUnit = LiveUnit(owner);
  if (!source || AnimationEventTarget::KindOf(owner) == AnimationEventTarget::kNoKind) return 0;
  Z_Vector centre{};
  if (sourceUnit ? !BonePosition(*sourceUnit, bone, centre) : !AnimationEventTarget::BonePosition(owner, bone, centre))
    return 0;
  std::vector<Unit*> around;
  UnitsAround(centre, radius, around);
  for (Unit* u : around) {
    if ((sourceUnit && IsSelf(*u, *sourceUnit)) || u->handle == source->GetHandle() || u->IsDeadOrDying() ||
        KnockBackImmune(*u))
      continue;
    // The bone's position chose who is in reach, but the throw pushes away from the source's own
    // position. An angle of 45 with a variation of 10 gives 35 to 55.
    u->orderController.KnockBack(source->position, force, SynchronisedAngle(angle, -variation, variation));
    // The mark is presentation only: it rides the thrown unit and ends when played out.
    if (sourceUnit && sourceUnit->GetTypeId() == kMarkingThrower && kThrownMarkEffect < EffectManager::kTypeCount)
      EffectManager::PlayEffectAttached(kThrownMarkEffect, ObjectHandle(u->handle), Z_Vector{0.0f, 0.0f, 0.0f, 1.0f},
                                        Z_Quaternion{}, 0);
  }
  return 0;
}

namespace {

// The map object an event names: the object itself, or the one a visual
// object shows.
Object* EventObject(uint32_t owner) {
  switch (AnimationEventTarget::KindOf(owner)) {
    case 2:
      return GetObjectByHandle(ObjectHandle(owner));
    case 5: {
      VisualObject* v = GetVisualObjectByHandle(ObjectHandle(owner));
      return v ? v->GetObject() : nullptr;
    }
    default:
      return nullptr;
  }
}

// The walkable surface an object's model carries, active or not (null none).
WalkableSurfaceSet* SurfaceOf(const Object& o) {
  // Inactive sets are searched as well; otherwise a surface that was switched off could not be
  // found to switch it on again.
  for (const auto* list : {&WalkableSurfaceManager::ActiveSets(), &WalkableSurfaceManager::InactiveSets()})
    for (WalkableSurfaceSet* set : *list)
      if (set->ownerHandle == o.GetHandle()) return set;
  return nullptr;
}

}  // namespace

int32_t CombatEventHandlers::WalkableSurfaceSwitch(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  uint8_t on = 0;
  X::BeginParameters(count, bytes);
  if (!X::ReadByte(on)) return 0;
  Object* o = EventObject(owner);
  if (WalkableSurfaceSet* set = o ? SurfaceOf(*o) : nullptr) WalkableSurfaceManager::SetActive(set->id, on != 0);
  return 0;
}

int32_t CombatEventHandlers::DropUnitsOffSurface(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  uint32_t joint = 0;
  float radius = 0.0f;
  X::BeginParameters(count, bytes);
  if (!X::ReadU32(joint) || !X::ReadF32(radius)) return 0;
  Object* o = EventObject(owner);
  Z_Vector at{};
  // The joint is looked up on the event's owner, which may be a visual object, while the surface
  // belongs to the map object it shows.
  if (!o || !AnimationEventTarget::BonePosition(owner, joint, at)) return 0;
  if (const WalkableSurfaceSet* set = SurfaceOf(*o)) UnitManager::DropUnitsNearPoint(set->ownerHandle, at, radius);
  return 0;
}

int32_t CombatEventHandlers::PlacementFromOrder(const uint8_t*, uint32_t, uint32_t owner) {
  Unit* u = LiveUnit(owner);
  if (!u || u->orderController.GetFrontOrderType() != kPlacementOrder) return 0;
  const UnitOrder* order = u->orderController.GetFrontOrder();
  if (!order) return 0;
  Z_Matrix m;
  order->GetDataMatrix(m);
  // The matrix's fourth row holds the place. Only x and y are taken from it; the height comes from
  // the battle's ground, so the building does not float or sink.
  Z_Vector at{m.m[3][0], m.m[3][1], 0.0f, 1.0f};
  at.z = World::BattleGroundHeight(at.x, at.y);
  Z_Quaternion rotation;
  Z_Quaternion::FromMatrix(m, rotation);
  PlayEffect(57, at);
  // The placing order (the warpost builder's) holds no building type: it
  // always raises the warpost.
  // The new building starts its own corruption, not yet full.
  if (Building* b = BuildingManager::CreateBuilding(kWarpostType, u->GetOwner(), at, rotation, false))
    CorruptionManager::SetBuildingCorruption(*b, false, GameTime());
  // The throw centres on the placing unit, not on the new building, and happens even if no
  // building was created.
  std::vector<Unit*> around;
  UnitsAround(u->position, 5.0f, around);
  for (Unit* other : around) {
    if (IsSelf(*other, *u) || other->typeId == kMarkingThrower || other->IsDeadOrDying() || KnockBackImmune(*other))
      continue;
    if (!PlayerManager::AreEnemies(u->GetOwner(), other->GetOwner())) continue;
    // The angle falls between 30 and 50. Only enemies get this far, and units of the marking
    // thrower's type are spared, which the KnockBack event does not do.
    other->orderController.KnockBack(u->position, 5.0f, SynchronisedAngle(45.0f, -15.0f, 5.0f));
  }
  return 0;
}

namespace {

// The point and player of a projectile-carried event: the projectile's
// position on the walkable ground below it, its record's player.
bool ProjectileEventPoint(uint32_t owner, Z_Vector& at, int32_t& player) {
  // Each failure returns before anything is written, so point and player hold a result only when
  // this returns true.
  if (!X::IsProjectileOwner(owner)) return false;
  const ProjectileRecord* r = ProjectileManager::FindLiveRecord(int32_t(X::ProjectileOfOwner(owner)));
  if (!r || !r->engine) return false;
  at = r->engine->position;
  at.z = World::BattleGroundHeight(at.x, at.y);
  player = r->player;
  return true;
}

}  // namespace

int32_t CombatEventHandlers::DelayedWorldEvent(const uint8_t*, uint32_t, uint32_t owner) {
  Z_Vector at;
  int32_t player = -1;
  // Point and player are captured now, because the projectile may be gone when the impact comes
  // due. An event at game time 5000 is scheduled for 5200; the medium and light impacts below act
  // at once.
  if (ProjectileEventPoint(owner, at, player))
    DeferredEventQueue::Instance().ScheduleCatapultImpact(GameTime() + 200, at, player);
  return 0;
}

int32_t CombatEventHandlers::CatapultMediumImpact(const uint8_t*, uint32_t, uint32_t owner) {
  Z_Vector at;
  int32_t player = -1;
  if (ProjectileEventPoint(owner, at, player)) Catapult::OnMediumImpact(at, player);
  return 0;
}

int32_t CombatEventHandlers::CatapultLightImpact(const uint8_t*, uint32_t, uint32_t owner) {
  Z_Vector at;
  int32_t player = -1;
  if (ProjectileEventPoint(owner, at, player)) Catapult::OnLightImpact(at, player);
  return 0;
}

// The firing animation releases the visible shot from a bone of a live
// catapult building.
int32_t CombatEventHandlers::CatapultRelease(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  uint32_t bone = 0, ignored = 0;
  X::BeginParameters(count, bytes);
  // The second value is unused but must be present, or the release is dropped.
  if (!X::ReadU32(bone) || !X::ReadU32(ignored)) return 0;
  if (AnimationEventTarget::KindOf(owner) != kBuilding) return 0;
  const Building* b = GetBuildingByHandle(owner);
  if (!b || b->IsDeadOrRemoved()) return 0;
  if (Catapult* c = CatapultManager::ForBuilding(b->GetHandle())) c->LaunchVisibleShot(int32_t(bone));
  return 0;
}
