/*
 * Every question an order asks about a unit's gear is answered here: FindBattleGear builds an
 * entry, and the use, range and cost calls then work from that entry or its type. Four file-wide
 * function pointers are consulted at call time; while one is null, the answer falls back to
 * database records, or for a use to plain success. The range hook has a second role: its presence
 * is what HasSlots reports, and that changes how FindBattleGear decides hasInstance, so it has to
 * be installed before entries are built.
 */
#include "units/BattleGearOperations.h"

#include <cfloat>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Vector.h"
#include "units/Unit.h"

namespace {

BattleGearOperations::UseAnswer g_answer = nullptr;
BattleGearOperations::Spender g_spender = nullptr;
BattleGearOperations::RangeAnswer g_range = nullptr;
BattleGearOperations::UseCharger g_charger = nullptr;

// The gear-type record shares its layout with the creatures' innate gear,
// whose names the generated fields carry: these are the gear type's roles.
int32_t UseFoodCost(const BattleGearTypeRecord& r) { return r.field2; }
int32_t UsePowerCost(const BattleGearTypeRecord& r) { return r.creatureUnitType; }
int32_t UseOreCost(const BattleGearTypeRecord& r) { return r.slowTurn; }
int32_t Definition(const BattleGearTypeRecord& r) { return r.roams; }
bool UseCostsApply(const BattleGearTypeRecord& r) { return r.roamPauseSpread != 0; }
// The definition's target filter, and the filter's range kind and band.
int32_t TargetFilter(const BattleGearDefinitionRecord& d) { return d.targetFilter; }
int32_t RangeKind(const BattleGearTargetFilterRecord& f) { return f.rangeKind; }
float FilterMinRange(const BattleGearTargetFilterRecord& f) { return f.minRange; }
float FilterMaxRange(const BattleGearTargetFilterRecord& f) { return f.maxRange; }
int32_t FilterWeapon(const BattleGearTargetFilterRecord& f) { return f.weapon; }

// A row marked as not present counts as missing, so callers need only one null test.
const BattleGearTypeRecord* BattleGearOperationsTypeRecord(int32_t type) {
  const BattleGearTypeRecord* r = GetBattleGearTypeRecord(type);
  return r && r->present ? r : nullptr;
}

// An entry without an instance or a unit fails before the hook is asked, so a hook can rely on
// both. Uses that need no target pass 0, and uses that need no point pass null.
bool Answer(const BattleGearEntry& e, BattleGearOperations::Use use, uint32_t target, const Z_Vector* point) {
  if (!e.hasInstance || !e.unit) return false;
  return g_answer ? g_answer(e, use, target, point) : true;
}

// The band of an entry (see GetMinTargetRange).
void Band(const BattleGearEntry& e, float& minR, float& maxR) {
  // Both outputs are written before the first return, so every early exit below leaves a defined
  // band of 0 to 0. A range hook also starts from these zeros.
  minR = 0.0f;
  maxR = 0.0f;
  if (!e.hasInstance || !e.unit) return;
  if (g_range) {
    g_range(e, minR, maxR);
    return;
  }
  // Three records are chained: the type names a definition, the definition names a filter, and the
  // filter holds the range kind. A chain that ends before the filter keeps the 0 to 0 band.
  const BattleGearTypeRecord* type = BattleGearOperationsTypeRecord(e.type);
  const BattleGearDefinitionRecord* def = type ? GetBattleGearDefinitionRecord(Definition(*type)) : nullptr;
  if (!def || !def->present || TargetFilter(*def) == -1) return;
  const BattleGearTargetFilterRecord* filter = GetBattleGearTargetFilterRecord(TargetFilter(*def));
  // A filter the table does not hold, or a kind nobody knows: an empty band.
  minR = 0.0f;
  // No distance is both at least 0 and at most -1. The known kinds below overwrite the pair; the
  // default case leaves it.
  maxR = -1.0f;
  if (!filter || !filter->present) return;
  const Unit& u = *e.unit;
  switch (RangeKind(*filter)) {
    case 0: minR = 0.0f; maxR = u.GetSightRange(); break;
    case 1: minR = u.GetMissileMinRange(); maxR = u.GetMissileMaxRange(); break;
    case 2:
    case 3: minR = 0.0f; maxR = FLT_MAX; break;
    case 4: minR = FilterMinRange(*filter); maxR = FilterMaxRange(*filter); break;
    case 5:
      // A weapon of -1 names none. Its 0 to 0 band still admits a distance of exactly 0, unlike
      // the empty band set above.
      if (FilterWeapon(*filter) == -1) {
        minR = 0.0f;
        maxR = 0.0f;
      } else {
        Unit::GetWeaponRanges(&u, FilterWeapon(*filter), minR, maxR);
      }
      break;
    default: break;
  }
}

}  // namespace

void BattleGearOperations::SetUseAnswer(UseAnswer answer) { g_answer = answer; }
void BattleGearOperations::SetSpender(Spender spender) { g_spender = spender; }
void BattleGearOperations::SetRangeAnswer(RangeAnswer answer) { g_range = answer; }
void BattleGearOperations::SetUseCharger(UseCharger charger) { g_charger = charger; }
bool BattleGearOperations::HasSlots() { return g_range != nullptr; }

bool BattleGearOperations::FindBattleGear(Unit& unit, int32_t type, BattleGearEntry& out) {
  // A type without a record is carried by nobody: the number came from a
  // command or a script, not from the gear list.
  const BattleGearTypeRecord* r = type == -1 ? nullptr : BattleGearOperationsTypeRecord(type);
  // The record is tested first, so the unit is asked only about types the database holds. On
  // failure the caller's entry is left untouched.
  if (!r || !unit.HasBattleGear(type)) return false;
  out.unit = &unit;
  out.type = type;
  out.slot = unit.GetBattleGearSlot(type);
  // With the manager's slots a gear has an instance exactly when it has a slot.
  out.hasInstance = HasSlots() ? out.slot != -1 : Definition(*r) != -1;
  return true;
}

bool BattleGearOperations::ActivateForObject(const BattleGearEntry& e) { return Answer(e, Use::kActivate, 0, nullptr); }
bool BattleGearOperations::DeactivateForObject(const BattleGearEntry& e) {
  return Answer(e, Use::kDeactivate, 0, nullptr);
}
bool BattleGearOperations::TargetUnitForObject(const BattleGearEntry& e, uint32_t unit) {
  return Answer(e, Use::kUnit, unit, nullptr);
}
bool BattleGearOperations::TargetBuildingForObject(const BattleGearEntry& e, uint32_t building) {
  return Answer(e, Use::kBuilding, building, nullptr);
}
bool BattleGearOperations::TargetObjectForObject(const BattleGearEntry& e, uint32_t object) {
  return Answer(e, Use::kObject, object, nullptr);
}
bool BattleGearOperations::TargetLocationForObject(const BattleGearEntry& e, const Z_Vector& point) {
  return Answer(e, Use::kLocation, 0, &point);
}

// The whole band is worked out and half of it dropped, so a caller that wants both ends runs Band,
// and an installed range hook, twice.
float BattleGearOperations::GetMinTargetRange(const BattleGearEntry& e) {
  float minR, maxR;
  Band(e, minR, maxR);
  return minR;
}

float BattleGearOperations::GetMaxTargetRange(const BattleGearEntry& e) {
  float minR, maxR;
  Band(e, minR, maxR);
  return maxR;
}

void BattleGearOperations::ChargeUseCost(int32_t type, int32_t player) {
  // An installed charger takes over completely, including the decision whether a cost applies.
  // Returning here keeps the spender from taking the same cost again.
  if (g_charger) {
    g_charger(type, player);
    return;
  }
  const BattleGearTypeRecord* r = BattleGearOperationsTypeRecord(type);
  if (!r || !UseCostsApply(*r) || !g_spender) return;
  g_spender(player, UseFoodCost(*r), UseOreCost(*r), UsePowerCost(*r));
}

bool BattleGearOperations::GetUseCost(int32_t type, int32_t& food, int32_t& ore, int32_t& power) {
  // Cleared first so that a false return leaves no stale amounts. The figures come from the record
  // even when a charger is installed.
  food = ore = power = 0;
  const BattleGearTypeRecord* r = BattleGearOperationsTypeRecord(type);
  if (!r || !UseCostsApply(*r)) return false;
  food = UseFoodCost(*r);
  ore = UseOreCost(*r);
  power = UsePowerCost(*r);
  return true;
}
