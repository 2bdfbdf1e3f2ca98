/*
 * Works out what a unit type is worth in a fight for a given player, by folding the player's
 * techniques and the type's gear into one set of figures. Apart from the plain record flag at the
 * end, each query fills a fresh Context through Build and then reads the few fields it needs,
 * adding the places of power where they apply. Build settles the gear list while it goes through
 * the techniques, and applies gear effects only once that list is final. Nothing is cached, so
 * asking for several figures repeats the whole technique scan.
 */
#include "ai/warparty/AIUnitEvaluation.h"

#include "buildings/PlaceOfPowerManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/TechniqueManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "powers/BattleGearDefinitions.h"
#include "units/Unit.h"

namespace {

constexpr int32_t kTechniqueCount = 70;
constexpr int32_t kGearTypeCount = 61;
constexpr int32_t kInnateGear = 4;

// Effect kinds the evaluation reads.
constexpr int32_t kMissileWeaponEffect = 0;
constexpr int32_t kMeleeWeaponEffect = 1;
constexpr int32_t kSwitchEffect = 18;
constexpr int32_t kHealthEffect = 24;
constexpr int32_t kArmourEffect = 27;
constexpr int32_t kDamageEffect = 33;

// What the player's techniques and the type's gear make of a unit type.
struct Context {
  // Set by Build; the helpers that take a Context read it unchecked, so they may run only after
  // Build returned true.
  const UnitTypeRecord* type = nullptr;
  int32_t unitType = -1;
  int32_t player = -1;

  // The counted techniques.
  int32_t meleeOverride = -1;
  int32_t missileOverride = -1;
  // Products start at 1 and sums at 0, so a player without techniques leaves the type's own
  // figures unchanged.
  float damageProduct = 1.0f;
  float armourSum = 0.0f;
  float rangeProduct = 1.0f;
  float healthProduct = 1.0f;
  bool wordAZero = false;
  bool wordBSet = false;

  // The carried gear's effects.
  bool hasMeleeEffect = false, hasMissileEffect = false, hasDamageEffect = false, hasArmourEffect = false,
       hasSwitchEffect = false;
  // The weapon id alone can't tell whether an effect was met, since an effect may itself carry -1;
  // the has-flags above decide.
  int32_t meleeEffectWeapon = -1;
  int32_t missileEffectWeapon = -1;
  float damageEffect = 1.0f;
  float armourEffect = 0.0f;
  float healthEffectProduct = 1.0f;
  int32_t switchEffect = 0;
};

const UnitTypeRecord* UnitTypeOf(int32_t t) {
  const UnitTypeRecord* r = t >= 0 && t < Unit::kUnitTypeCount ? GetUnitTypeRecord(t) : nullptr;
  return r && r->present ? r : nullptr;
}

const TechniqueTypeRecord* TechniqueOf(int32_t t) {
  const TechniqueTypeRecord* r = t >= 0 && t < kTechniqueCount ? GetTechniqueTypeRecord(t) : nullptr;
  return r && r->present ? r : nullptr;
}

const WeaponTypeRecord* WeaponOf(int32_t w) {
  const WeaponTypeRecord* r = w >= 0 ? GetWeaponTypeRecord(w) : nullptr;
  return r && r->present ? r : nullptr;
}

// The range check also covers next-level ids, which come from the records and not from a loop
// counter.
bool HasTechnique(const Player& p, int32_t t) { return t >= 0 && t < kTechniqueCount && p.HasTechnique(t); }

void ApplyEffect(Context& c, const BattleGearEffectRecord& e) {
  switch (e.kind) {
    case kMissileWeaponEffect:
      c.hasMissileEffect = true;
      c.missileEffectWeapon = e.weapon;
      break;
    case kMeleeWeaponEffect:
      c.hasMeleeEffect = true;
      c.meleeEffectWeapon = e.weapon;
      break;
    case kDamageEffect:
      c.hasDamageEffect = true;
      c.damageEffect = e.value;
      break;
    case kArmourEffect:
      c.hasArmourEffect = true;
      c.armourEffect = e.value;
      break;
    case kHealthEffect:
      // Every health effect counts, not only the last.
      c.healthEffectProduct = c.healthEffectProduct * e.value;
      break;
    case kSwitchEffect:
      c.hasSwitchEffect = true;
      c.switchEffect = e.switchValue;
      break;
    default:
      break;
  }
}

// The effects of one carried gear type: its definition's entries and each
// entry's effect records, in the chains the definitions prepared (a chain
// that comes back on itself is cut there).
void ApplyGear(Context& c, int32_t gear) {
  if (gear < 0 || gear >= kGearTypeCount) return;
  const BattleGearTypeRecord* type = GetBattleGearTypeRecord(gear);
  if (!type || !type->present) return;
  // The gear type's definition, as the battle gear manager reads it.
  const BattleGearRuntimeDefinition* d = BattleGearDefinitions::GetRuntimeDefinition(type->roams);
  if (!d || !d->record) return;
  for (int32_t entry : d->all)
    for (int32_t effect : BattleGearDefinitions::GetEffectChain(entry))
      if (const BattleGearEffectRecord* e = BattleGearDefinitions::GetEffect(effect)) ApplyEffect(c, *e);
}

// False for a type or player that gives no figures.
bool Build(Context& c, int32_t unitType, int32_t player) {
  // The type is stored before the player is checked, so a failed Build can leave the context half
  // filled.
  c.type = UnitTypeOf(unitType);
  const Player* p = player >= 0 && player < PlayerManager::kPlayerCount ? PlayerManager::GetPlayer(player) : nullptr;
  if (!c.type || !p) return false;
  c.unitType = unitType;
  c.player = player;

  // Room for the innate gear and one grant from each technique, 4 + 70 = 74 entries; a technique
  // that came to grant two would need a larger array.
  int32_t gear[kInnateGear + kTechniqueCount];
  int32_t gearCount = 0;
  for (int32_t g : {c.type->battleGear0, c.type->battleGear1, c.type->battleGear2, c.type->battleGear3})
    if (g != -1) gear[gearCount++] = g;

  // Index order matters. A later technique's weapon replaces an earlier one's, and a revocation
  // reaches only gear already in the list: if technique 5 revokes gear 12 and technique 9 grants
  // it, the unit still carries it.
  for (int32_t t = 0; t < kTechniqueCount; ++t) {
    const TechniqueTypeRecord* r = TechniqueOf(t);
    if (!r || !HasTechnique(*p, t) || !TechniqueAppliesToUnitType(unitType, t)) continue;
    // A technique whose next level the player also holds is replaced by it.
    if (r->nextLevel != -1 && HasTechnique(*p, r->nextLevel)) continue;
    if (r->revokedGear != -1) {
      // Only the first copy goes, and the rest close up in order, because later gear overrides
      // earlier gear. Revoking 3 from 3, 7, 3 leaves 7, 3.
      for (int32_t i = 0; i < gearCount; ++i) {
        if (gear[i] != r->revokedGear) continue;
        for (int32_t j = i + 1; j < gearCount; ++j) gear[j - 1] = gear[j];
        --gearCount;
        break;
      }
    }
    // Granting after revoking means that a technique naming the same gear for both leaves it
    // carried, now at the end of the list.
    if (r->grantedGear != -1) gear[gearCount++] = r->grantedGear;
    if (r->meleeWeapon != -1) c.meleeOverride = r->meleeWeapon;
    if (r->missileWeapon != -1) c.missileOverride = r->missileWeapon;
    // Factors of 0 or less count as not set; multiplying by an unset 0 would wipe out the whole
    // product.
    if (r->damageMultiplier > 0.0f) c.damageProduct = c.damageProduct * r->damageMultiplier;
    if (r->armourBonus > 0.0f) c.armourSum = c.armourSum + r->armourBonus;
    if (r->rangeFactor > 0.0f) c.rangeProduct = c.rangeProduct * r->rangeFactor;
    if (r->hitPointFactor > 0.0f) c.healthProduct = c.healthProduct * r->hitPointFactor;
    if (r->techniqueWordA == 0) c.wordAZero = true;
    if (r->techniqueWordB != 0) c.wordBSet = true;
  }
  for (int32_t i = 0; i < gearCount; ++i) ApplyGear(c, gear[i]);
  return true;
}

int32_t MeleeWeapon(const Context& c) {
  // A gear effect wins even when its weapon is -1, in which case the unit has no melee weapon.
  if (c.hasMeleeEffect) return c.meleeEffectWeapon;
  return c.meleeOverride != -1 ? c.meleeOverride : c.type->meleeWeapon;
}

int32_t MissileWeapon(const Context& c) {
  if (c.hasMissileEffect) return c.missileEffectWeapon;
  return c.missileOverride != -1 ? c.missileOverride : c.type->missileWeapon;
}

bool IsMeleeType(const Context& c) { return c.type->meleeType != 0; }

int32_t Weapon(const Context& c) { return IsMeleeType(c) ? MeleeWeapon(c) : MissileWeapon(c); }

float PlaceFactor(const Context& c, int32_t kind) { return PlaceOfPowerManager::QueryEffect(kind, c.player, c.unitType); }

}  // namespace

int32_t AIUnitEvaluation::GetMeleeWeapon(int32_t unitType, int32_t player) {
  Context c;
  return Build(c, unitType, player) ? MeleeWeapon(c) : -1;
}

int32_t AIUnitEvaluation::GetMissileWeapon(int32_t unitType, int32_t player) {
  Context c;
  return Build(c, unitType, player) ? MissileWeapon(c) : -1;
}

int32_t AIUnitEvaluation::GetWeapon(int32_t unitType, int32_t player) {
  Context c;
  return Build(c, unitType, player) ? Weapon(c) : -1;
}

float AIUnitEvaluation::GetDamage(int32_t unitType, int32_t player) {
  Context c;
  if (!Build(c, unitType, player)) return 0.0f;
  // A weapon id of -1 comes back from WeaponOf as null, so an unarmed type does 0 damage.
  const WeaponTypeRecord* w = WeaponOf(Weapon(c));
  if (!w) return 0.0f;
  const float d = c.hasDamageEffect ? c.damageEffect : 1.0f;
  // The general and the melee or missile factor both apply. A weapon of 20 with gear 1.5,
  // techniques 1.2 and places 1.0 x 1.1 does 39.6.
  const float places = PlaceFactor(c, PlaceOfPowerManager::kAllDamage) *
                       PlaceFactor(c, IsMeleeType(c) ? PlaceOfPowerManager::kMeleeDamage
                                                     : PlaceOfPowerManager::kMissileDamage);
  return w->damage * d * c.damageProduct * places;
}

float AIUnitEvaluation::GetArmour(int32_t unitType, int32_t player) {
  Context c;
  if (!Build(c, unitType, player)) return 0.0f;
  // Gear armour replaces the sum below and is not added to it: with 0.2 from the type, 0.1 from
  // techniques and 0.05 from places the result is 0.35, but gear of 0.5 gives just 0.5.
  if (c.hasArmourEffect && c.armourEffect != 0.0f) return c.armourEffect;
  return PlaceFactor(c, PlaceOfPowerManager::kArmour) + c.armourSum + c.type->armour;
}

float AIUnitEvaluation::GetHealth(int32_t unitType, int32_t player) {
  Context c;
  if (!Build(c, unitType, player)) return 0.0f;
  return float(c.type->maxHealth) * c.healthProduct * c.healthEffectProduct *
         PlaceFactor(c, PlaceOfPowerManager::kMaxHealth);
}

// The bare damage of the weapon GetDamage would use, without any factor; the player still matters
// because techniques and gear choose the weapon.
float AIUnitEvaluation::GetWeaponValue1(int32_t unitType, int32_t player) {
  Context c;
  if (!Build(c, unitType, player)) return 0.0f;
  // The first float after the weapon's name.
  const WeaponTypeRecord* w = WeaponOf(Weapon(c));
  return w ? w->damage : 0.0f;
}

bool AIUnitEvaluation::HasWeaponFlag1(int32_t unitType, int32_t player) {
  Context c;
  if (!Build(c, unitType, player)) return false;
  const WeaponTypeRecord* w = WeaponOf(Weapon(c));
  return w && w->knockBack != 0;
}

bool AIUnitEvaluation::HasWeaponFlag2(int32_t unitType, int32_t player) {
  Context c;
  if (!Build(c, unitType, player)) return false;
  const WeaponTypeRecord* w = WeaponOf(Weapon(c));
  return w && w->buildingBonusFlag != 0;
}

float AIUnitEvaluation::GetMissileRange(int32_t unitType, int32_t player) {
  Context c;
  if (!Build(c, unitType, player)) return 0.0f;
  // Asks for the missile weapon whatever the type's main weapon is, so a melee type that also has
  // a missile weapon gets a range.
  const int32_t missile = MissileWeapon(c);
  if (missile == -1) return 0.0f;
  const WeaponTypeRecord* w = WeaponOf(missile);
  if (!w) return 0.0f;
  return w->maxRange * c.rangeProduct * PlaceFactor(c, PlaceOfPowerManager::kMissileRange);
}

bool AIUnitEvaluation::TestUnitFlag(int32_t unitType, int32_t player) {
  Context c;
  if (!Build(c, unitType, player)) return false;
  // Only the last switch effect is kept, so a later "off" cancels an earlier "on", but it can't
  // undo the type's own flag or a technique's word A.
  return c.type->unitFlag1 != 0 || c.wordAZero || (c.hasSwitchEffect && c.switchEffect != 0);
}

bool AIUnitEvaluation::TestTechniqueFlag(int32_t unitType, int32_t player) {
  Context c;
  return Build(c, unitType, player) && c.wordBSet;
}

bool AIUnitEvaluation::HasUnitTypeFlag2(int32_t unitType) {
  const UnitTypeRecord* r = UnitTypeOf(unitType);
  return r && r->unitTypeFlag2 != 0;
}
