// Damage and health of a unit: hits, healing, death, startled creatures and
// damage over time. Lockstep simulation: 32-bit floats multiplied left to
// right, no libm transcendentals, and random draws in a fixed order from three
// generators only: the unit generator for knock-back spreads (force, then
// angle), the hit-effect generator once per hit that gets that far, the
// creature generator for a startled creature's flight (angle, then distance).
#include <cstdint>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/SineTable.h"
#include "foundation/Z_ArcCos.h"
#include "scene/GearInstanceLink.h"
#include "scene/HandleLookups.h"
#include "scene/SynchronisedRandoms.h"
#include "units/CreatureAreaSet.h"
#include "units/DamageModifierTable.h"
#include "units/Unit.h"
#include "units/UnitDamageServices.h"
#include "units/UnitViewServices.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitTickServices.h"

namespace {

constexpr int32_t kStateImmune = 6;
constexpr int32_t kDamageLimboGarrisoned = 1;
constexpr float kGibHealth = -30.0f;
constexpr int32_t kGibSound = 392;
constexpr int32_t kSpeechHurt = 2;
constexpr int32_t kSpeechDeath = 3;
constexpr int32_t kAnimEggSacRelease = 92;
constexpr int32_t kWeaponKindScaled = 1;
constexpr int32_t kSuborderIdle = 0;
constexpr int32_t kSuborderMove = 4;
constexpr int32_t kSuborderMoveAlt = 31;
constexpr float kDamageTwoPi = 6.2831855f;
constexpr float kDamagePi = 3.1415927f;
constexpr float kDamageMapMargin = 2.0f;
// The longest stun a weapon record can ask for without overflowing the
// controller's millisecond count.
constexpr float kMaxStunSeconds = 2000000.0f;

// Stacking modes of the damage-over-time records.
constexpr int32_t kChain = 1;
constexpr int32_t kDamageReplace = 2;
constexpr int32_t kKeep = 3;

bool g_damageEnabled = true;
bool g_experienceEnabled = true;
bool g_missionEarns = true;

UnitDamageServices& DamageD() { return UnitDamageServices::Get(); }
using Count = UnitDamageServices::Count;

const WeaponTypeRecord* Weapon(int32_t weapon) {
  if (weapon < 0) return nullptr;
  const WeaponTypeRecord* r = GetWeaponTypeRecord(weapon);
  return r && r->present ? r : nullptr;
}

const SevenValueRecord* DamageOverTimeRecord(int32_t type) {
  if (type < 0) return nullptr;
  const SevenValueRecord* r = GetDamageOverTimeRecord(type);
  return r && r->present ? r : nullptr;
}

// The record's fields: rate, duration, stacking mode, experience and power
// factors, decaying flag.
float DotRate(const SevenValueRecord& r) { return r.value1.Float(); }
uint32_t DotDuration(const SevenValueRecord& r) { return static_cast<uint32_t>(r.value2.Int()); }
int32_t DotMode(const SevenValueRecord& r) { return r.value3.Int(); }
float DotExperienceFactor(const SevenValueRecord& r) { return r.value4.Float(); }
float DotPowerFactor(const SevenValueRecord& r) { return r.value5.Float(); }
bool DotDecaying(const SevenValueRecord& r) { return r.value6.Int() != 0; }

float GamePowerFactor() {
  const GameParametersRecord* g = GetGameParametersRecord(0);
  return g ? g->damagePowerFactor : 0.0f;
}

bool Active(const SceneObject* o) { return o && !object_handle::IsInactive(o->GetHandle()); }

Unit* AsUnit(SceneObject* o) {
  return Active(o) && object_handle::KindOf(o->GetHandle()) == object_handle::kUnit ? static_cast<Unit*>(o) : nullptr;
}

bool IsBuilding(const SceneObject* o) {
  return Active(o) && object_handle::KindOf(o->GetHandle()) == object_handle::kBuilding;
}

// A unit's owner, or a building's or object's player; -1 unknown.
int32_t PlayerOf(SceneObject* o) {
  if (Unit* u = AsUnit(o)) return u->owner;
  if (!Active(o) || !DamageD().objectPlayer) return -1;
  return DamageD().objectPlayer(*o);
}

int32_t DamageLocalPlayer() { return DamageD().localPlayer ? DamageD().localPlayer() : 0; }

void CountFor(int32_t player, Count what, int32_t other = -1) {
  if (player >= 0 && DamageD().count) DamageD().count(player, what, other);
}

void PowerFromDamage(int32_t player, float amount, const Z_Vector& at) {
  if (player >= 0 && DamageD().addPowerFromDamage) DamageD().addPowerFromDamage(player, amount, at);
}

float ClampAngle(float degrees) { return degrees < 0.0f ? 0.0f : (degrees > 90.0f ? 90.0f : degrees); }

// The two draws of a knock-back, force first.
void DrawKnockBack(float baseForce, float forceSpread, float baseAngle, float angleSpread, float& force, float& angle) {
  Z_Random& r = *SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kUnits);
  force = baseForce + r.RangeFloat(-forceSpread, forceSpread);
  angle = ClampAngle(baseAngle + r.RangeFloat(-angleSpread, angleSpread));
}

}  // namespace

// ---- switches ----

void Unit::SetDamageEnabled(bool on) { g_damageEnabled = on; }
bool Unit::IsDamageEnabled() { return g_damageEnabled; }
void Unit::SetExperienceEnabled(bool on) { g_experienceEnabled = on; }
bool Unit::IsExperienceEnabled() { return g_experienceEnabled; }
void Unit::SetMissionEarnsExperience(bool on) { g_missionEarns = on; }
bool Unit::MissionEarnsExperience() { return g_missionEarns; }

void Unit::ResetDamageFields() {
  invincible = 0;
  shield = 0.0f;
  firstHit = 0;
  damageDealtMultiplier = keptShareMultiplier = 1.0f;
  damageLink = object_handle::kNone;
  damageLinkShare = 0.0f;
  extraHitEffect = -1;
  knockBackAbility = 0;
  knockBackForce = knockBackForceSpread = 0;
  knockBackAngle = knockBackAngleSpread = 0.0f;
  weaponEffectImmune = stunImmune = 0;
  damageOverTimeList.Reset(4, 4);
}

// ---- hits ----

float Unit::TakeDamage(SceneObject* attacker, float damage, uint32_t durationMs, int32_t weapon, bool notify,
                       bool noGib, bool feedback) {
  UnitOrderController& c = orderController;
  if (c.state == kStateImmune || IsDeadOrDying()) return 0.0f;
  if (c.state == UnitOrderController::kHold) c.ResetState();
  // An attacker already gone counts as none.
  if (!Active(attacker)) attacker = nullptr;
  if (DamageD().objectAttacked) DamageD().objectAttacked(*this, attacker);
  const float healthBefore = health;

  Unit* unitAttacker = AsUnit(attacker);
  DamageModifierTable::Entry modifier;
  if (unitAttacker) {
    if (DamageD().attackBegin) DamageD().attackBegin(*unitAttacker, *this);
    modifier = DamageModifierTable::Get(unitAttacker->typeId, typeId);
    if (modifier.immune) {
      // The gear hears the attack end even when the table refuses it.
      if (DamageD().attackEnd) DamageD().attackEnd(*unitAttacker, *this);
      return 0.0f;
    }
    const int32_t p = unitAttacker->owner;
    damage = damage * (DamageD().techniqueDamageMultiplier ? DamageD().techniqueDamageMultiplier(p, *this) : 1.0f);
    damage = damage + static_cast<float>(DamageD().techniqueDamageBonus ? DamageD().techniqueDamageBonus(p, *this) : 0);
    // The player factors come from the game setup's accessors, which apply
    // the difficulty only where every machine agrees on it.
    damage = damage * unitAttacker->damageDealtMultiplier * UnitServices::DifficultyHealthFactor(p) *
             UnitServices::SlotHealthFactor(p);
    if (unitAttacker->firstHit) {
      durationMs = 1000;
      unitAttacker->firstHit = 0;
    }
    if (DamageD().attackEnd) DamageD().attackEnd(*unitAttacker, *this);
  } else if (IsBuilding(attacker) && DamageD().isArmedBuilding && DamageD().isArmedBuilding(*attacker)) {
    damage = damage * (unitType ? unitType->armedBuildingMultiplier : 1.0f);
  }

  if (c.state == UnitOrderController::kEggSac && c.subState == 2) {
    health = static_cast<float>(GetMaxHealth());
    PlayAnimation(kAnimEggSacRelease, -1, UnitServices::Now(), false);
    return 0.0f;
  }

  // The floor of 1.0 comes before the duration scales the hit.
  float d = damage - GetArmor();
  if (!(d >= 1.0f)) d = 1.0f;
  float amount = static_cast<float>(durationMs) * d * 0.001f;
  if (unitAttacker) amount = amount * modifier.multiplier;
  const WeaponTypeRecord* w = Weapon(weapon);
  if (w) {
    if (w->weaponKind == kWeaponKindScaled) amount = amount * damageTakenScale;
    if (!w->mayGib) noGib = true;
  }

  const bool ordinary = IsOrdinaryUnit();
  const bool hero = IsHero();
  const int32_t attackerPlayer = PlayerOf(attacker);
  if (amount > health && !c.IsDead()) {
    if (ordinary && attacker) {
      CountFor(owner, Count::kLossToPlayer, attackerPlayer);
      if (unitAttacker || IsBuilding(attacker)) {
        CountFor(attackerPlayer, Count::kKill);
        if (hero && unitAttacker) CountFor(attackerPlayer, Count::kHeroKill);
      }
    }
    CountFor(owner, Count::kUnitLost);
    if (hero) CountFor(owner, Count::kHeroLost);
  }

  const float beforeShare = amount;
  amount = amount * keptShareMultiplier;
  if (damageLink != object_handle::kNone) {
    SceneObject* linked = FindObjectByHandle(damageLink);
    const float shared = beforeShare * damageLinkShare;
    if (Unit* u = AsUnit(linked)) {
      if (!u->IsDeadOrDying()) u->AddHealth(-shared);
    } else if (Active(linked) && !(DamageD().isDestroyed && DamageD().isDestroyed(*linked))) {
      if (DamageD().changeHitPoints) DamageD().changeHitPoints(*linked, -shared);
    }
  }

  if (shield > 0.0f && shield < amount) {
    amount = amount - shield;
    shield = 0.0f;
    if (DamageD().shieldBroken) DamageD().shieldBroken(*this);
  } else if (shield > 0.0f) {
    shield = shield - amount;
    amount = 0.0f;
  }

  if (health > 0.0f) {
    AddHealth(-amount);
    if (DamageD().damageReport) DamageD().damageReport(*this, amount, attacker);
    if (unitAttacker && DamageD().unitDamaged) DamageD().unitDamaged(*unitAttacker, amount, *this);
    if (unitAttacker && ordinary && health <= 0.0f) ++unitAttacker->killCount;
    if (unitAttacker && ordinary && unitAttacker->IsHero() && unitAttacker->level < unitAttacker->GetMaxLevel()) {
      const float weaponFactor = w ? w->experienceFactor : 1.0f;
      unitAttacker->GainExperience(weaponFactor * unitAttacker->unitType->experienceFactor * amount);
    }
  }

  if (w) {
    const bool effectImmune = weaponEffectImmune || (unitType && unitType->weaponEffectImmune);
    const bool stunProof = stunImmune || (unitType && unitType->stunImmune);
    if (!effectImmune && w->damageOverTimeType != -1) AddDamageOverTime(weapon, attacker);
    if (!stunProof && w->stunSeconds > 0.0f) {
      const float seconds = w->stunSeconds < kMaxStunSeconds ? w->stunSeconds : kMaxStunSeconds;
      c.Stun(static_cast<int32_t>(seconds) * 1000);
    }
    if (!(unitType && unitType->knockBackImmune)) {
      float force = 0.0f, angle = 0.0f;
      if (attacker && w->knockBack) {
        DrawKnockBack(static_cast<float>(w->knockBackForce), static_cast<float>(w->knockBackForceSpread),
                      w->knockBackAngle, w->knockBackAngleSpread, force, angle);
        if (c.state == UnitOrderController::kNormal || c.state == UnitOrderController::kHold)
          c.KnockBack(attacker->position, force, angle);
      } else if (w->weaponKind == kWeaponKindScaled && unitAttacker && unitAttacker->knockBackAbility) {
        DrawKnockBack(static_cast<float>(unitAttacker->knockBackForce),
                      static_cast<float>(unitAttacker->knockBackForceSpread), unitAttacker->knockBackAngle,
                      unitAttacker->knockBackAngleSpread, force, angle);
        if (c.state == UnitOrderController::kNormal || c.state == UnitOrderController::kHold || c.IsDyingOrDown())
          c.KnockBack(attacker->position, force, angle);
      }
    }
  }

  if (attacker && notify) CallForHelp(attacker, 0);

  Z_Random& hitRandom = *SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kHitEffects);
  const bool showHit = hitRandom.Below(3) == 0;
  if (DamageD().playEffectAttached) {
    if (showHit && unitType && unitType->hitEffect != -1) DamageD().playEffectAttached(unitType->hitEffect, *this, 0);
    if (extraHitEffect != -1) DamageD().playEffectAttached(extraHitEffect, *this, 0);
  }

  if (attackerPlayer >= 0 && ordinary) {
    const float taken = amount < healthBefore ? amount : healthBefore;
    if (taken > 0.0f)
      PowerFromDamage(attackerPlayer, (w ? w->powerFactor : 1.0f) * GamePowerFactor() * taken, attacker->position);
  }

  const int32_t local = DamageLocalPlayer();
  if (feedback && DamageD().underAttackAlert) {
    if (owner == local) {
      DamageD().underAttackAlert(position, IsWorker() ? 2 : 0);
    } else if (DamageD().allied && DamageD().allied(owner, local) && attackerPlayer >= 0 && attackerPlayer <= 9 &&
               (DamageD().playerTeam ? DamageD().playerTeam(local) : 10) != 10) {
      DamageD().underAttackAlert(position, 3);
    }
  }

  // Gibbing releases the slot: what the steps after it need is read first,
  // and nothing after the release touches the unit.
  const Z_Vector where = position;
  const int32_t type = typeId;
  const int32_t ownerBefore = owner;
  const bool dying = IsDeadOrDying();
  const bool gib = dying && health < kGibHealth && !noGib && unitType && unitType->gibFlag;
  if (gib) {
    if (DamageD().releaseCamera) DamageD().releaseCamera(*this);
    if (DamageD().playEffectAtPosition) DamageD().playEffectAtPosition(unitType->gibEffect, modelCentre);
    UnitManager::DestroyUnit(this);
    if (DamageD().playSoundAtPosition) DamageD().playSoundAtPosition(kGibSound, where);
  } else {
    const bool active = !object_handle::IsInactive(handle);
    if (!dying && active && amount > 0.0f) {
      if (DamageD().playSpeechAtPosition) DamageD().playSpeechAtPosition(kSpeechHurt, type, where);
    } else if (dying && DamageD().playSpeechAtPosition) {
      DamageD().playSpeechAtPosition(kSpeechDeath, type, where);
    }
    if (!dying && active && attacker &&
        (c.state == UnitOrderController::kNormal || c.state == UnitOrderController::kHold)) {
      const int32_t front = c.GetFrontSuborderType();
      if (front == -1 || front == kSuborderIdle) BackAwayFrom(*attacker);
    }
  }
  if (feedback && ownerBefore == local && DamageD().unitTypeHurt) DamageD().unitTypeHurt(type);
  return amount > 1.0f ? amount : 1.0f;
}

// ---- health ----

void Unit::AddHealth(float amount) {
  if (!g_damageEnabled || (invincible && amount < 0.0f)) return;
  health = health + amount;
  if (amount < 0.0f) Startle(nullptr);
  const float max = static_cast<float>(GetMaxHealth());
  // A unit without a type has no maximum to hold it to.
  if (unitType && health > max) health = max;
  // A unit already dying does not begin again: its death is counted once.
  if (health <= 0.0f && !IsDeadOrDying()) {
    deadOrDying_ = true;
    orderController.BeginDying();
    AnnounceRemoval();
  }
}

void Unit::SetHealth(float value, bool clamp) {
  health = value;
  const float max = static_cast<float>(GetMaxHealth());
  if (clamp && health > max) health = max;
  if (health > 0.0f || IsDeadOrDying()) return;
  Kill(false);
  // A hit only lands on a unit with health left: one set to 0 or less dies
  // here rather than living on at no health.
  if (!IsDeadOrDying() && !invincible) {
    deadOrDying_ = true;
    orderController.BeginDying();
    AnnounceRemoval();
  }
}

void Unit::Kill(bool noGib) {
  TakeDamage(nullptr, 2.0f * (GetArmor() + health), 1000, -1, true, noGib, true);
}

void Unit::KillForDefeat() {
  TakeDamage(nullptr, static_cast<float>(GetMaxHealth()) + health, 1000, -1, true, false, true);
}

void Unit::KillAndClear(bool removeBody, bool noGib) {
  if (IsDeadOrDying()) return;
  const ObjectHandle h = handle;
  Kill(noGib);
  // A gibbed unit is gone already.
  if (removeBody && h == handle && !object_handle::IsInactive(handle)) orderController.BeginCorpseRemoval();
}

bool Unit::IsBadlyHurt() const {
  const float percent = DamageD().badlyHurtPercentage ? DamageD().badlyHurtPercentage() : 0.0f;
  return GetHealthFraction() < percent * 0.01f;
}

void Unit::OnDeath() {
  if (DamageD().releaseCamera) DamageD().releaseCamera(*this);
  if (IsHero()) {
    if (UnitManager::IsInitialised()) UnitManager::StoreHeroVeterancy(this);
    if (DamageD().recordHeroDeath) DamageD().recordHeroDeath(owner, GetTypeId(), UnitServices::Now());
  }
  if (limboReason == kDamageLimboGarrisoned && DamageD().ejectFromGarrison) DamageD().ejectFromGarrison(*this);
  ReleaseOwnerPopulation();
  DetachFromWorld();
  splashSize = 0;
  if (streak.effect != 0 && !streak.fading) {
    streak.fading = 1;
    streak.fadeStart = UnitServices::Now();
    if (UnitTickServices::Get().fadeEffect) UnitTickServices::Get().fadeEffect(streak.effect);
  }
}

void Unit::DetachFromWorld() {
  // Whatever base and war party held the unit let it go.
  baseId = warPartyId = -1;
  if (IsHero() && UnitManager::IsInitialised()) UnitManager::StoreHeroVeterancy(this);
  // The gear hears of the removal before the effects on the unit go, so
  // that those answering it still run.
  AnnounceRemoval();
  const UnitOrderServices& o = UnitOrderServices::Get();
  if (o.deselect) o.deselect(*this);
  if (highlighted) {
    if (UnitViewServices::Get().removeHighlight) UnitViewServices::Get().removeHighlight(*this);
    highlighted = 0;
  }
  ReleaseReservation(kDestination);
  ReleaseReservation(kAttackSpot);
  ReleaseReservation(kWorkSpot);
  WithdrawAsMeleeAttacker();
  WithdrawAsMissileAttacker();
  missileHold = 0;
  if (const UnitSuborder* front = orderController.GetFrontSuborder()) {
    if (front->type == UnitSuborder::kStrikeBuilding && o.leaveBuildingAttackers)
      o.leaveBuildingAttackers(*this, front->GetDataBuildingID());
    else if (front->type == UnitSuborder::kWorkOnBuilding && o.leaveBuilders)
      o.leaveBuilders(*this, front->GetDataBuildingID());
  }
  if (o.releaseBuildingSlot) o.releaseBuildingSlot(*this);
  if (o.releaseObjectSlot) o.releaseObjectSlot(*this);
  ClearCarriedUnit();
  // A carried unit that leaves alive is let go by its carrier; a dying one
  // stays on it.
  if (!IsDeadOrDying())
    if (Unit* carrier = GetUnitByHandle(carrierUnit)) carrier->ClearCarriedUnit();
  if (DamageD().forgetSightShares) DamageD().forgetSightShares(*this);
  // The effects others put on the unit end with it; its own gear's stay with
  // their slots until the unit is released.
  ClearEffectsKeepingGear();
}

void Unit::ClearCarriedUnit() {
  Unit* load = GetUnitByHandle(carriedUnit);
  if (load && load->carrierUnit == handle) load->carrierUnit = object_handle::kNone;
  carriedUnit = object_handle::kNone;
}

void Unit::RefreshSightRadius() {
  radius = GetSightRange();
  UpdateSightRecord();
  if (owner >= 0) UnitServices::InvalidateLineOfSight(owner);
}

// The population a unit of the type takes and the housing it gives, as the
// unit manager reads them.
void Unit::ReleaseOwnerPopulation() {
  if (!unitType || owner < 0 || owner >= 16) return;
  const UnitManagerServices& m = UnitManagerServices::Get();
  if (unitType->populationCost != 0 && m.addPopulation) m.addPopulation(owner, -unitType->populationCost);
  if (unitType->housing != 0 && m.addHousing) m.addHousing(owner, -unitType->housing);
}

// ---- startled creatures ----

void Unit::Startle(const Z_Vector* source) {
  // A unit whose health has run out is about to die: it neither flees nor
  // dies a second time.
  if (IsOrdinaryUnit() || IsDeadOrDying() || !(health > 0.0f)) return;
  if (DamageD().creatureDiesWhenHurt ? DamageD().creatureDiesWhenHurt(*this) : CreatureDiesWhenHurt(*this)) {
    Kill(true);
    return;
  }
  Z_Random& r = *SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kCreatures);
  Z_Vector dir{1.0f, 0.0f, 0.0f, 1.0f};
  if (!source) {
    const float a = r.RangeFloat(0.0f, kDamageTwoPi);
    dir = Z_Vector{FastCos(a), FastSin(a), 0.0f, 1.0f};
  } else {
    dir = Z_Vector{position.x - source->x, position.y - source->y, 0.0f, 1.0f};
    const float len2 = dir.x * dir.x + dir.y * dir.y;
    if (len2 > 0.0f) dir.Normalize();
  }
  // A creature already running somewhere (a flight) bends its flight toward
  // it, by at most a radian either way. Walks carry no flag of their own
  // (their data is the point alone): the flag read is the run flag.
  const UnitSuborder* s = orderController.GetFrontSuborder();
  if (s && (s->type == kSuborderMove || s->type == kSuborderMoveAlt) && s->run) {
    Z_Vector to{s->GetDataX() - position.x, s->GetDataY() - position.y, 0.0f, 1.0f};
    const float lenDir = dir.x * dir.x + dir.y * dir.y;
    const float lenTo = to.x * to.x + to.y * to.y;
    if (lenDir > 0.0f && lenTo > 0.0f) {
      to.Normalize();
      float angle = ArcCos(dir.x * to.x + dir.y * to.y);
      if (dir.x * to.y - dir.y * to.x < 0.0f) angle = -angle;
      if (angle > kDamagePi) angle -= kDamageTwoPi;
      if (angle < -kDamagePi) angle += kDamageTwoPi;
      if (angle > 1.0f) angle = 1.0f;
      if (angle < -1.0f) angle = -1.0f;
      const float cs = FastCos(angle), sn = FastSin(angle);
      dir = Z_Vector{dir.x * cs - dir.y * sn, dir.x * sn + dir.y * cs, 0.0f, 1.0f};
    }
  }
  const float distance = r.RangeFloat(10.0f, 15.0f);
  Z_Vector dest{position.x + dir.x * distance, position.y + dir.y * distance, position.z + dir.z * distance, 1.0f};
  const float maxX = UnitServices::MapWidth() - kDamageMapMargin, maxY = UnitServices::MapHeight() - kDamageMapMargin;
  dest.x = dest.x < kDamageMapMargin ? kDamageMapMargin : (dest.x > maxX ? maxX : dest.x);
  dest.y = dest.y < kDamageMapMargin ? kDamageMapMargin : (dest.y > maxY ? maxY : dest.y);
  KeepStartledCreatureInArea(dest);
  const bool airborne = DamageD().creatureAirborne ? DamageD().creatureAirborne(*this) : HasAirborneGear();
  if (DamageD().fleeTo) DamageD().fleeTo(*this, dest, airborne);
  else PushCreatureFlight(*this, dest, airborne);
}

// ---- damage over time ----

void Unit::AddDamageOverTime(int32_t weapon, SceneObject* attacker) {
  const WeaponTypeRecord* w = Weapon(weapon);
  if (!w) return;
  const int32_t type = w->damageOverTimeType;
  // A type without a record adds nothing.
  const SevenValueRecord* r = DamageOverTimeRecord(type);
  if (!r) return;
  const uint32_t now = UnitServices::Now();
  uint32_t start = now;
  const int32_t mode = DotMode(*r);
  using Node = Z_ValueList<DamageOverTimeEntry>::Node;
  if (mode == kChain) {
    // Behind the entry of the type that ends last; an endless one never
    // ends, and starting behind it would wrap into the past.
    bool found = false;
    uint64_t end = 0;
    for (Node* n = damageOverTimeList.Head(); n; n = n->next) {
      if (n->value.type != type) continue;
      if (n->value.duration == kEndless) return;
      const uint64_t e = uint64_t{n->value.start} + n->value.duration;
      if (!found || e > end) end = e;
      found = true;
    }
    if (found) {
      if (end > UINT32_MAX) return;
      start = static_cast<uint32_t>(end);
    }
  } else if (mode == kDamageReplace || mode == kKeep) {
    for (Node* n = damageOverTimeList.Head(); n;) {
      Node* next = n->next;
      if (n->value.type == type) {
        if (mode == kKeep) return;
        damageOverTimeList.Remove(n);
      }
      n = next;
    }
  }
  ObjectHandle from = object_handle::kNone;
  int32_t fromPlayer = -1;
  if (Active(attacker) && (AsUnit(attacker) || IsBuilding(attacker))) {
    from = attacker->GetHandle();
    fromPlayer = PlayerOf(attacker);
  }
  RestoreDamageOverTime(type, start, start, from, fromPlayer, position);
}

bool Unit::RestoreDamageOverTime(int32_t type, uint32_t start, uint32_t lastTick, ObjectHandle attacker,
                                 int32_t attackerPlayer, const Z_Vector& at, const float* rate) {
  const SevenValueRecord* r = DamageOverTimeRecord(type);
  if (!r) return false;
  DamageOverTimeEntry e;
  e.rate = DotRate(*r);
  e.duration = DotDuration(*r);
  // A duration of 0 has nothing to spread the rate over: no decay.
  e.decay = e.duration == 0 ? 0.0f : e.rate / (static_cast<float>(e.duration) * 0.001f);
  if (rate) e.rate = *rate;
  e.start = start;
  e.lastTick = lastTick;
  e.decaying = DotDecaying(*r) ? 1 : 0;
  e.type = type;
  e.attacker = attacker;
  e.attackerPlayer = attackerPlayer;
  e.position = at;
  damageOverTimeList.AddTail(e);
  return true;
}

void Unit::DamageOverTimeStep() {
  if (IsDeadOrDying()) return;
  const uint32_t now = UnitServices::Now();
  using Node = Z_ValueList<DamageOverTimeEntry>::Node;
  for (Node* n = damageOverTimeList.Head(); n;) {
    Node* next = n->next;
    DamageOverTimeEntry& e = n->value;
    if (e.duration != kEndless && uint64_t{e.start} + e.duration < now) {
      damageOverTimeList.Remove(n);
      n = next;
      continue;
    }
    if (now >= e.start) {
      const uint32_t elapsed = now - e.lastTick;
      const float hit = static_cast<float>(elapsed) * e.rate * 0.001f;
      const float before = health;
      AddHealth(-hit);
      SceneObject* attacker = e.attacker != object_handle::kNone ? FindObjectByHandle(e.attacker) : nullptr;
      if (!Active(attacker)) attacker = nullptr;
      Unit* unitAttacker = AsUnit(attacker);
      if (DamageD().damageReport) DamageD().damageReport(*this, hit, attacker);
      if (unitAttacker && DamageD().unitDamaged) DamageD().unitDamaged(*unitAttacker, hit, *this);
      const SevenValueRecord* r = DamageOverTimeRecord(e.type);
      const bool killed = IsDeadOrDying();
      const bool livingAttacker = unitAttacker && !unitAttacker->IsDeadOrDying();
      if (livingAttacker && killed) {
        ++unitAttacker->killCount;
        CountFor(unitAttacker->owner, unitAttacker->IsHero() ? Count::kHeroKill : Count::kKill);
        CountFor(owner, IsHero() ? Count::kHeroLost : Count::kUnitLost);
      }
      // Heroes learn from the damage they deal, a hit at a time.
      if (livingAttacker && unitAttacker->IsHero() && unitAttacker->level < unitAttacker->GetMaxLevel() && r)
        unitAttacker->GainExperience(DotExperienceFactor(*r) * unitAttacker->unitType->experienceFactor * hit);
      if (r && before > 0.0f) {
        const float taken = hit < before ? hit : before;
        if (taken > 0.0f) PowerFromDamage(e.attackerPlayer, DotPowerFactor(*r) * GamePowerFactor() * taken, e.position);
      }
      if (e.decaying) {
        e.rate = e.rate - static_cast<float>(elapsed) * e.decay * 0.001f;
        // Past its end a decaying rate would turn into healing.
        if (e.rate < 0.0f) e.rate = 0.0f;
      }
      e.lastTick = now;
      // The entries after the one that killed do not hurt, count or pay again.
      if (killed) return;
    }
    n = next;
  }
}
