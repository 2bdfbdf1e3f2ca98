// The exports that hand battle gear to units, take it away, use it through
// orders, switch gear types on and off, mark gear as purchased and override
// a unit's weapons and combat flags. All lockstep simulation.
#include <cmath>
#include <cstdint>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_Vector.h"
#include "game/Object.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "script/BattleScriptInterface.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "units/Unit.h"
#include "units/UnitOrderPool.h"
#include "units/UnitServices.h"

namespace {

// Order queue modes: after what the unit does now, or in place of it.
constexpr uint32_t kGearQueueBehind = 0, kGearReplaceQueue = 1;
// Passed as the last argument of each gear order issued below. The group mover in the generator
// exports takes its script mark inverted, as 0, so the two values can't be swapped for one
// another.
constexpr uint8_t kGearScriptOrder = 1;

// Runs before each cast of gear to uint32_t further down, since the cast itself tests nothing: a
// gear of -1 would turn into 4294967295.
bool GearArg(ScriptArgs& args, int32_t gear) { return args.InRange(gear, ScriptArgs::kGearTypes, "gear type"); }

// The living unit of the handle and a gear type, inside its script's call.
Unit* GearUnit(ScriptArgs& args, uint32_t handle, uint32_t unit, int32_t gear) {
  // The handle is resolved before any other argument, so a call without a valid caller ends here
  // and no unit is looked up. A non-null result therefore also proves that Caller(handle)
  // succeeded, which the waypoint exports below rely on.
  if (!args.Caller(handle)) return nullptr;
  Unit* u = args.LiveUnit(unit);
  // The gear number is tested only once the unit is found. Callers get one pointer to test: null
  // stands for a bad handle, a unit that isn't alive or a gear number out of range.
  return u && GearArg(args, gear) ? u : nullptr;
}

// A weapon override: -1 for none or a row of the weapon table.
bool WeaponArg(ScriptArgs& args, int32_t weapon) {
  // The test for -1 comes first, so the weapon table is never asked for it. Other numbers pass
  // only if the table has a record for them.
  if (weapon == -1 || GetWeaponTypeRecord(weapon)) return true;
  args.Fault("bad weapon " + std::to_string(weapon));
  return false;
}

// A damage factor that multiplies and divides back: finite and not 0.
bool DamageFactorArg(ScriptArgs& args, float factor) {
  // Zero has to be refused because the division can't undo it: 1.5 * 0 is 0, and 0 / 0 is NaN,
  // which would then stay in the unit's multiplier. An infinite or NaN factor spoils the product
  // in the same way.
  if (std::isfinite(factor) && factor != 0.0f) return true;
  args.Fault("bad damage factor");
  return false;
}

// The slot of gear the living unit carries, for the target tests; null when
// anything is missing.
const BattleGearSlot* CarriedSlot(ScriptArgs& args, uint32_t handle, uint32_t unit, int32_t gear) {
  Unit* u = GearUnit(args, handle, unit, gear);
  // HasBattleGear guards the slot lookup, so a slot is asked for only when the unit carries the
  // gear. The result may still be null, and each target test checks it before use.
  return u && u->HasBattleGear(gear) ? BattleGearManager::FindUsedSlot(u->GetBattleGearSlot(gear)) : nullptr;
}

// The slot of gear an object that stands carries.
BattleGearSlot* ObjectSlot(ScriptArgs& args, uint32_t handle, uint32_t object, int32_t gear) {
  // The object counterpart of GearUnit and CarriedSlot in one step: caller, then object, then gear
  // number. There is no separate test that the gear is carried; callers test the pointer
  // FindBattleGear returns.
  if (!args.Caller(handle)) return nullptr;
  Object* o = args.LiveObject(object);
  return o && GearArg(args, gear) ? o->FindBattleGear(gear) : nullptr;
}

// Returns a pointer to the set inside the player's record, not a copy, so a Set through it changes
// the player. Null means there is no such player or the set is too small.
Z_BitArray* PurchasedGear(int32_t player) {
  Player* p = PlayerManager::GetPlayer(player);
  // A set with fewer bits than there are gear types counts as missing. That keeps every gear
  // number below kGearTypes inside the set, so the callers' Set and Test need no bounds check of
  // their own.
  if (!p || p->purchasedBattleGear.BitCount() < static_cast<uint32_t>(ScriptArgs::kGearTypes)) return nullptr;
  return &p->purchasedBattleGear;
}

}  // namespace

namespace script_exports {

void UnitBattleGearGiveBattleGear(uint32_t handle, uint32_t unit, int32_t gear) {
  ScriptArgs args("UnitBattleGearGiveBattleGear");
  Unit* u = GearUnit(args, handle, unit, gear);
  // A unit that already carries the gear is left as it is, so giving the same gear twice adds it
  // once.
  if (u && !u->HasBattleGear(gear)) u->AddBattleGear(gear, false);
}

void UnitBattleGearRemoveBattleGear(uint32_t handle, uint32_t unit, int32_t gear) {
  ScriptArgs args("UnitBattleGearRemoveBattleGear");
  Unit* u = GearUnit(args, handle, unit, gear);
  // Removing gear the unit doesn't carry does nothing and raises no fault here.
  if (u && u->HasBattleGear(gear)) u->RemoveBattleGear(gear);
}

// False covers more than gear that isn't carried: a bad handle, a unit that isn't alive and a gear
// number out of range give the same answer.
bool UnitBattleGearHasBattleGear(uint32_t handle, uint32_t unit, int32_t gear) {
  ScriptArgs args("UnitBattleGearHasBattleGear");
  Unit* u = GearUnit(args, handle, unit, gear);
  return u && u->HasBattleGear(gear);
}

// Nothing is activated in this call; it only issues an order to the unit. With queue set the mode
// is 0 and the order goes behind the current ones; without it the mode is 1 and the order takes
// their place.
void UnitBattleGearActivate(uint32_t handle, uint32_t unit, int32_t gear, bool queue) {
  ScriptArgs args("UnitBattleGearActivate");
  Unit* u = GearUnit(args, handle, unit, gear);
  if (u && u->HasBattleGear(gear))
    UnitOrderPool::IssueBattleGearActivate(u, static_cast<uint32_t>(gear), queue ? kGearQueueBehind : kGearReplaceQueue,
                                           kGearScriptOrder);
}

void UnitBattleGearDeactivate(uint32_t handle, uint32_t unit, int32_t gear, bool queue) {
  ScriptArgs args("UnitBattleGearDeactivate");
  Unit* u = GearUnit(args, handle, unit, gear);
  // As for activation, the gear must be carried when the order is issued, and queue picks between
  // mode 0 and mode 1.
  if (u && u->HasBattleGear(gear))
    UnitOrderPool::IssueBattleGearDeactivate(u, static_cast<uint32_t>(gear),
                                             queue ? kGearQueueBehind : kGearReplaceQueue, kGearScriptOrder);
}

void UnitBattleGearActivateTargetUnit(uint32_t handle, uint32_t unit, int32_t gear, uint32_t target, bool run,
                                      bool queue, bool plainMove) {
  ScriptArgs args("UnitBattleGearActivateTargetUnit");
  Unit* u = GearUnit(args, handle, unit, gear);
  if (!u || !u->HasBattleGear(gear)) return;
  // The target is looked up only after the carrier and its gear have passed. The order gets the
  // handle read from the unit found, while the building and object forms pass on the script's own
  // number.
  if (Unit* t = args.LiveUnit(target))
    UnitOrderPool::IssueBattleGearTargetUnit(u, t->GetHandle(), static_cast<uint32_t>(gear), plainMove ? 1 : 0,
                                             run ? 1 : 0, queue ? kGearQueueBehind : kGearReplaceQueue,
                                             kGearScriptOrder);
}

void UnitBattleGearActivateTargetBuilding(uint32_t handle, uint32_t unit, int32_t gear, uint32_t building, bool run,
                                          bool queue, bool plainMove) {
  ScriptArgs args("UnitBattleGearActivateTargetBuilding");
  Unit* u = GearUnit(args, handle, unit, gear);
  if (!u || !u->HasBattleGear(gear) || !args.LiveBuilding(building)) return;
  // The pool takes plainMove before run, the reverse of this export's parameter order. Both are
  // plain 0 or 1 values, so swapping them would still compile and silently change how the unit
  // moves.
  UnitOrderPool::IssueBattleGearTargetBuilding(u, building, static_cast<uint32_t>(gear), plainMove ? 1 : 0,
                                               run ? 1 : 0, queue ? kGearQueueBehind : kGearReplaceQueue,
                                               kGearScriptOrder);
}

void UnitBattleGearActivateTargetObject(uint32_t handle, uint32_t unit, int32_t gear, uint32_t object, bool run,
                                        bool queue, bool plainMove) {
  ScriptArgs args("UnitBattleGearActivateTargetObject");
  Unit* u = GearUnit(args, handle, unit, gear);
  // LiveObject serves only as a test here: its result is dropped and the order receives the
  // object's number.
  if (!u || !u->HasBattleGear(gear) || !args.LiveObject(object)) return;
  UnitOrderPool::IssueBattleGearTargetObject(u, object, static_cast<uint32_t>(gear), plainMove ? 1 : 0, run ? 1 : 0,
                                             queue ? kGearQueueBehind : kGearReplaceQueue, kGearScriptOrder);
}

void UnitBattleGearActivateTargetLocation(uint32_t handle, uint32_t unit, int32_t gear, float x, float y, bool run,
                                          bool queue, bool plainMove) {
  ScriptArgs args("UnitBattleGearActivateTargetLocation");
  Unit* u = GearUnit(args, handle, unit, gear);
  // The coordinates are checked before TerrainHeight is asked about them, so NaN or infinity never
  // gets that far. The 0.0f fills the place of z, which the script doesn't supply.
  if (!u || !u->HasBattleGear(gear) || !args.Finite(x, y, 0.0f, "position")) return;
  // The height comes from the terrain at x, y, unlike the waypoint form further down, which uses
  // the z of the waypoint's point.
  UnitOrderPool::IssueBattleGearTargetLocation(u, x, y, UnitServices::TerrainHeight(x, y), static_cast<uint32_t>(gear),
                                               plainMove ? 1 : 0, run ? 1 : 0,
                                               queue ? kGearQueueBehind : kGearReplaceQueue, kGearScriptOrder);
}

// 0xFFFFFFFF is the answer for no price: gear -1, a number out of range, a type without a record,
// or one whose powerPurchaseSwitch is off. A price of 0 is a real answer and must stay distinct
// from it.
uint32_t UnitBattleGearGetPowerPurchaseCost(uint32_t handle, int32_t gear) {
  ScriptArgs args("UnitBattleGearGetPowerPurchaseCost");
  // The value -1 is answered before GearArg, so it never goes through the range check.
  if (!args.Caller(handle) || gear == -1 || !GearArg(args, gear)) return 0xFFFFFFFFu;
  const BattleGearTypeRecord* r = GetBattleGearTypeRecord(gear);
  if (!r || !r->powerPurchaseSwitch) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(r->powerPurchaseCost);
}

void UnitBattleGearSetOverrideMeleeWeapon(uint32_t handle, uint32_t unit, int32_t weapon) {
  ScriptArgs args("UnitBattleGearSetOverrideMeleeWeapon");
  if (!args.Caller(handle)) return;
  Unit* u = args.LiveUnit(unit);
  // Passing -1 takes the override off again. If the weapon number is refused, the previous
  // override stays in place.
  if (u && WeaponArg(args, weapon)) u->meleeWeaponOverride = weapon;
}

void UnitBattleGearSetOverrideMissileWeapon(uint32_t handle, uint32_t unit, int32_t weapon) {
  ScriptArgs args("UnitBattleGearSetOverrideMissileWeapon");
  if (!args.Caller(handle)) return;
  Unit* u = args.LiveUnit(unit);
  if (!u || !WeaponArg(args, weapon)) return;
  u->missileWeaponOverride = weapon;
  u->noMissileWeapon = weapon != -1 ? 1 : 0;
}

void UnitBattleGearApplyDamageMultiplier(uint32_t handle, uint32_t unit, float factor) {
  ScriptArgs args("UnitBattleGearApplyDamageMultiplier");
  if (!args.Caller(handle)) return;
  Unit* u = args.LiveUnit(unit);
  // Factors pile up in one running product: from 1.0, applying 2.0 and then 1.5 leaves 3.0. The
  // single factors aren't stored, so the script has to remember what it applied.
  if (u && DamageFactorArg(args, factor)) u->damageMultiplier *= factor;
}

void UnitBattleGearUnapplyDamageMultiplier(uint32_t handle, uint32_t unit, float factor) {
  ScriptArgs args("UnitBattleGearUnapplyDamageMultiplier");
  if (!args.Caller(handle)) return;
  Unit* u = args.LiveUnit(unit);
  // Undoing needs the same factor that was applied: 3.0 / 1.5 gives back 2.0. The order in which
  // factors are undone doesn't matter apart from float rounding, which can leave the result
  // slightly off the starting value.
  if (u && DamageFactorArg(args, factor)) u->damageMultiplier /= factor;
}

void UnitBattleGearSetOverrideIsDetector(uint32_t handle, uint32_t unit, bool on) {
  ScriptArgs args("UnitBattleGearSetOverrideIsDetector");
  if (!args.Caller(handle)) return;
  // Turning it off stores 0; a value the field held before the first call is not remembered or
  // restored.
  if (Unit* u = args.LiveUnit(unit)) u->detectorOverride = on ? 1 : 0;
}

// The passive override: the unit attacks nothing on its own (as the gear
// effect that holds a unit sets it).
void UnitBattleGearOverrideIsPassive(uint32_t handle, uint32_t unit, bool on) {
  ScriptArgs args("UnitBattleGearOverrideIsPassive");
  if (!args.Caller(handle)) return;
  if (Unit* u = args.LiveUnit(unit)) u->noAutoAttackOverride = on ? 1 : 0;
}

void UnitEnableBattleGearType(uint32_t handle, int32_t gear, bool on) {
  ScriptArgs args("UnitEnableBattleGearType");
  if (!args.Caller(handle) || !GearArg(args, gear)) return;
  // The switch takes no unit and no player: it is set in the manager for the gear type as a whole.
  if (on) BattleGearManager::EnableBattleGearType(gear);
  else BattleGearManager::DisableBattleGearType(gear);
}

void PlayerPurchaseBattleGear(uint32_t handle, int32_t player, int32_t gear, bool purchased) {
  ScriptArgs args("PlayerPurchaseBattleGear");
  if (!args.Caller(handle) || !args.Player(player) || !GearArg(args, gear)) return;
  // Only the player's purchase bit changes; no unit receives or loses gear here. A missing record
  // is a fault in this export, whereas the query below just answers false.
  if (Z_BitArray* set = PurchasedGear(player)) set->Set(static_cast<uint32_t>(gear), purchased);
  else args.Fault("no player record " + std::to_string(player));
}

bool PlayerHasPlayerPurchasedBattleGear(uint32_t handle, int32_t player, int32_t gear) {
  ScriptArgs args("PlayerHasPlayerPurchasedBattleGear");
  if (!args.Caller(handle) || !args.Player(player)) return false;
  // Past the table is simply not purchased.
  if (gear < 0 || gear >= ScriptArgs::kGearTypes) return false;
  const Z_BitArray* set = PurchasedGear(player);
  // Reads the same bit that PlayerPurchaseBattleGear writes. The range test above has to come
  // before the cast, because a negative gear would become a huge index.
  return set && set->Test(static_cast<uint32_t>(gear));
}

// ---- target tests ----

bool UnitBattleGearIsUnitValidTarget(uint32_t handle, uint32_t unit, int32_t gear, uint32_t target, bool withRange) {
  ScriptArgs args("UnitBattleGearIsUnitValidTarget");
  const BattleGearSlot* slot = CarriedSlot(args, handle, unit, gear);
  // The target is looked up only if there is a slot. A non-null t therefore proves slot is
  // non-null too, and the next line can use it after testing t alone.
  const Unit* t = slot ? args.LiveUnit(target) : nullptr;
  return t && slot->IsUnitValidTarget(t, withRange);
}

bool UnitBattleGearIsBuildingValidTarget(uint32_t handle, uint32_t unit, int32_t gear, uint32_t building,
                                         bool withRange) {
  ScriptArgs args("UnitBattleGearIsBuildingValidTarget");
  const BattleGearSlot* slot = CarriedSlot(args, handle, unit, gear);
  // The order of the tests matters: slot must be known before it is dereferenced, and the building
  // must be live before the slot is asked about its number.
  return slot && args.LiveBuilding(building) && slot->IsBuildingValidTarget(building, withRange);
}

bool UnitBattleGearIsObjectValidTarget(uint32_t handle, uint32_t unit, int32_t gear, uint32_t object,
                                       bool withRange) {
  ScriptArgs args("UnitBattleGearIsObjectValidTarget");
  const BattleGearSlot* slot = CarriedSlot(args, handle, unit, gear);
  return slot && args.LiveObject(object) && slot->IsObjectValidTarget(object, withRange);
}

bool UnitBattleGearIsLocationValidTarget(uint32_t handle, uint32_t unit, int32_t gear, float x, float y,
                                         bool withRange) {
  ScriptArgs args("UnitBattleGearIsLocationValidTarget");
  const BattleGearSlot* slot = CarriedSlot(args, handle, unit, gear);
  if (!slot || !args.Finite(x, y, 0.0f, "position")) return false;
  // The point is built as the location order builds it, with the terrain's height at x, y, so the
  // test and the order speak of the same spot.
  const Z_Vector at{x, y, UnitServices::TerrainHeight(x, y), 1.0f};
  return slot->IsLocationValidTarget(&at, withRange);
}

bool UnitBattleGearIsWaypointValidTarget(uint32_t handle, uint32_t unit, int32_t gear, uint32_t waypoint,
                                         bool withRange) {
  ScriptArgs args("UnitBattleGearIsWaypointValidTarget");
  const BattleGearSlot* slot = CarriedSlot(args, handle, unit, gear);
  if (!slot) return false;
  // Caller is dereferenced without a test, which holds only because CarriedSlot returned a slot
  // and so has already resolved the same handle. Moving this above the null check would break
  // that.
  const Z_Vector at = UnitWaypoint(args, *args.Caller(handle), waypoint);
  return slot->IsLocationValidTarget(&at, withRange);
}

void UnitBattleGearActivateTargetWaypoint(uint32_t handle, uint32_t unit, int32_t gear, uint32_t waypoint, bool run,
                                          bool queue, bool plainMove) {
  ScriptArgs args("UnitBattleGearActivateTargetWaypoint");
  Unit* u = GearUnit(args, handle, unit, gear);
  if (!u || !u->HasBattleGear(gear)) return;
  // The unchecked dereference of Caller rests on GearUnit having succeeded with the same handle,
  // so this line must stay below the early return.
  const Z_Vector at = UnitWaypoint(args, *args.Caller(handle), waypoint);
  UnitOrderPool::IssueBattleGearTargetLocation(u, at.x, at.y, at.z, static_cast<uint32_t>(gear), plainMove ? 1 : 0,
                                               run ? 1 : 0, queue ? kGearQueueBehind : kGearReplaceQueue,
                                               kGearScriptOrder);
}

// ---- objects ----

void ObjectBattleGearGiveBattleGear(uint32_t handle, uint32_t object, int32_t gear) {
  ScriptArgs args("ObjectBattleGearGiveBattleGear");
  if (!args.Caller(handle)) return;
  Object* o = args.LiveObject(object);
  // The number is checked before the object is asked about it, and an object that already has the
  // gear isn't given it again.
  if (o && GearArg(args, gear) && !o->HasBattleGear(gear)) o->GiveBattleGear(gear);
}

void ObjectBattleGearRemoveBattleGear(uint32_t handle, uint32_t object, int32_t gear) {
  ScriptArgs args("ObjectBattleGearRemoveBattleGear");
  if (!args.Caller(handle)) return;
  Object* o = args.LiveObject(object);
  if (o && GearArg(args, gear) && o->HasBattleGear(gear)) o->RemoveBattleGear(gear);
}

void ObjectBattleGearActivate(uint32_t handle, uint32_t object, int32_t gear) {
  ScriptArgs args("ObjectBattleGearActivate");
  // Objects have no order queue here: the slot is activated within this call, while the unit
  // export only issues an order. If the object doesn't carry the gear, nothing happens.
  if (BattleGearSlot* slot = ObjectSlot(args, handle, object, gear)) slot->Activate();
}

void ObjectBattleGearDeactivate(uint32_t handle, uint32_t object, int32_t gear) {
  ScriptArgs args("ObjectBattleGearDeactivate");
  // Takes effect at once, like the activation, and is skipped when no slot is found.
  if (BattleGearSlot* slot = ObjectSlot(args, handle, object, gear)) slot->Deactivate();
}

}  // namespace script_exports
