/*
 * Ties one battle gear type and its carrier, a unit or a map object, to an instance from the pool
 * that does the actual work. Bind picks the record and instance, the two Init methods attach the
 * carrier and the recharge callback, and RestoreBinding rejoins an instance that already exists.
 * Queries and uses reach the instance through Live(), which compares use numbers, so a slot whose
 * instance was taken back answers false, 0 or -1 instead of reading another user's state. Recharge
 * notices travel the other way, from the instance to the manager, carrying the slot's index.
 */
#include "powers/BattleGearSlot.h"

#include <cfloat>
#include <cstdint>

#include "buildings/PlayerManager.h"
#include "database/DatabaseRecords.h"
#include "powers/BattleGearDefinitions.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearWorld.h"
#include "scene/HandleLookups.h"
#include "ui/ClockWipe.h"
#include "ui/ClockWipeManager.h"
#include "units/Unit.h"
#include "units/UnitOrderController.h"

namespace {

constexpr ObjectHandle kNoCarrier = object_handle::kNone;

const BattleGearDefinitionRecord* SlotDefinition(const BattleGearInstance* g) { return g ? g->record : nullptr; }

const BattleGearTargetFilterRecord* SlotFilter(const BattleGearInstance* g) {
  return g && g->runtime ? g->runtime->filter : nullptr;
}

// The rate battle gear effects set on the unit (1 unless one changed it).
float UnitRechargeRate(const Unit& u) { return u.gearRechargeRate; }

// The range tests come before the cast to unsigned, so type -1 of an empty slot, or a type beyond
// the end of the set, counts as not purchased.
bool SlotPurchased(int32_t player, int32_t type) {
  const Player* p = PlayerManager::GetPlayer(player);
  return p && type >= 0 && uint32_t(type) < p->purchasedBattleGear.BitCount() && p->purchasedBattleGear.Test(uint32_t(type));
}

}  // namespace

// ---- life ----

bool BattleGearSlot::Bind(int32_t type) {
  // Resetting first lets go of any earlier instance. A failure further down can leave the type and
  // record set, which is why both Init methods reset again when Bind returns false.
  Reset();
  const BattleGearTypeRecord* r = BattleGearManager::TypeRecord(type);
  if (!r) return false;
  gearType = type;
  typeRecord = r;
  const int32_t definition = gear_type::Definition(*r);
  if (definition == -1) return false;
  instance = BattleGearInstancePool::CreateInstance(definition);
  if (!instance) return false;
  // Remembers which use of the pooled instance belongs to this slot; Live() compares against it
  // later.
  instanceUse = instance->useNumber;
  return true;
}

bool BattleGearSlot::InitForUnit(Unit* carrier, int32_t type) {
  // A failed start leaves nothing of the type or the unit in the slot.
  if (!carrier || carrier->IsFree() || !Bind(type)) {
    Reset();
    return false;
  }
  unit = ObjectHandle(carrier->GetHandle());
  instance->AttachToUnit(unit);
  instance->rechargeCallback = RechargeNotice;
  // The index is stored plus one so that null can mean no slot: slot 0 travels as 1 and slot 499
  // as 500. RechargeNotice takes the one off again.
  instance->rechargeData = reinterpret_cast<void*>(uintptr_t(index) + 1);
  instance->rechargeRate = UnitRechargeRate(*carrier);
  // Passive gear that needs no purchase runs from the start; gear that must be bought stays off
  // here. The callback and rate are set beforehand, so they are already in place if activation
  // leads to a recharge.
  if (Passive() && !gear_type::MustBePurchased(*typeRecord)) Activate();
  return true;
}

bool BattleGearSlot::InitForObject(int32_t type, ObjectHandle carrier) {
  if (carrier == kNoCarrier || !Bind(type)) {
    Reset();
    return false;
  }
  object = carrier;
  instance->AttachToObject(object);
  instance->rechargeCallback = RechargeNotice;
  instance->rechargeData = reinterpret_cast<void*>(uintptr_t(index) + 1);
  // An object has no unit whose recharge rate could apply, so its gear runs at the plain rate of
  // 1.
  instance->rechargeRate = 1.0f;
  if (Passive() && !gear_type::MustBePurchased(*typeRecord)) Activate();
  return true;
}

// Unlike the Init methods this neither resets the slot nor attaches, activates or sets a rate, so
// the instance keeps the state it came with. A null instance is accepted and leaves a bound slot
// for which Live() answers null.
bool BattleGearSlot::RestoreBinding(int32_t type, ObjectHandle carrier, BattleGearInstance* driven) {
  const BattleGearTypeRecord* r = BattleGearManager::TypeRecord(type);
  if (!r) return false;
  gearType = type;
  typeRecord = r;
  unit = object = kNoCarrier;
  if (carrier != kNoCarrier)
    (object_handle::KindOf(carrier) == object_handle::kUnit ? unit : object) = carrier;
  instance = driven;
  if (driven) {
    instanceUse = driven->useNumber;
    driven->rechargeCallback = RechargeNotice;
    driven->rechargeData = reinterpret_cast<void*>(uintptr_t(index) + 1);
  }
  return true;
}

BattleGearInstance* BattleGearSlot::Live() const {
  // An instance the pool took back (its owner left, or a chain released it)
  // is no longer this slot's.
  return instance && instance->InUse() && instance->useNumber == instanceUse ? instance : nullptr;
}

void BattleGearSlot::Reset() {
  // This has to run before the fields are cleared, because Live() needs the instance and its use
  // number. Dropping the callback stops the instance from reporting recharges under an index that
  // may go to other gear.
  if (BattleGearInstance* g = Live()) {
    if (Passive()) g->Deactivate();
    g->rechargeCallback = nullptr;
    g->rechargeData = nullptr;
  }
  gearType = -1;
  unit = object = kNoCarrier;
  spare = 0;
  ready = 1;
  typeRecord = nullptr;
  rechargeIndicator = nullptr;
  instance = nullptr;
  instanceUse = 0;
}

void BattleGearSlot::RechargeNotice(uint32_t, uint32_t total, void* data) {
  const uintptr_t slot = reinterpret_cast<uintptr_t>(data);
  // Accepts 1 to 500 only; 0 is the cleared value, and anything larger would name a slot that does
  // not exist.
  if (slot == 0 || slot > uintptr_t(BattleGearManager::kSlotCount)) return;
  BattleGearManager::NotifyRecharge(int32_t(slot - 1), total);
}

// ---- queries ----

bool BattleGearSlot::IsActive() const { return Live() && Live()->active; }

bool BattleGearSlot::IsPurchasedByLocalPlayer() const {
  return Live() && SlotPurchased(PlayerManager::GetLocalPlayerIndex(), gearType);
}

// The stored handle can outlast the unit, so it is looked up on each call and a freed unit counts
// as none.
Unit* BattleGearSlot::GetUnit() const {
  if (unit == kNoCarrier) return nullptr;
  Unit* u = GetUnitByHandle(unit);
  return u && !u->IsFree() ? u : nullptr;
}

// The handle is returned only while the world can still produce a view of the object; with no
// lookup installed the answer is no carrier.
ObjectHandle BattleGearSlot::GetObject() const {
  if (object == kNoCarrier) return kNoCarrier;
  const BattleGearWorld& w = BattleGearWorld::Current();
  BattleGearObjectView view;
  return w.object && w.object(object, view) ? object : kNoCarrier;
}

// The unit's present owner comes before the player stored in the instance, so the answer follows a
// unit that changes hands.
int32_t BattleGearSlot::GetOwnerPlayer() const {
  if (const Unit* u = GetUnit()) return u->owner;
  return Live() ? Live()->ownerPlayer : -1;
}

int32_t BattleGearSlot::GetTargetingKind() const {
  const BattleGearDefinitionRecord* d = SlotDefinition(Live());
  return d ? d->targetingKind : -1;
}

int32_t BattleGearSlot::GetIconIndex() const { return typeRecord ? gear_type::FirstIcon(*typeRecord) : -1; }

// Active gear is usable only if it is a toggle, since using it again means switching it off;
// inactive gear must have finished recharging. The stunned and paused test applies to gear on a
// unit only.
bool BattleGearSlot::CanUse() const {
  if (!Live()) return false;
  if (const Unit* u = GetUnit()) {
    const int32_t state = u->orderController.state;
    if (state == UnitOrderController::kStunned || state == UnitOrderController::kPaused) return false;
  }
  if (Live()->active) return IsToggle();
  return !Live()->recharging;
}

bool BattleGearSlot::IsToggle() const {
  const BattleGearDefinitionRecord* d = SlotDefinition(Live());
  return d && d->toggle != 0;
}

bool BattleGearSlot::ShowsRangeIndicator() const {
  const BattleGearDefinitionRecord* d = SlotDefinition(Live());
  return d && d->showIndicator != 0;
}

float BattleGearSlot::GetIndicatorRadius() const {
  const BattleGearDefinitionRecord* d = SlotDefinition(Live());
  return d ? d->indicatorRadius : 0.0f;
}

float BattleGearSlot::GetRechargeTime() const {
  const BattleGearDefinitionRecord* d = SlotDefinition(Live());
  return d ? d->rechargeTime : 0.0f;
}

float BattleGearSlot::GetRechargeProgress() const {
  if (Live() && Live()->recharging) return Live()->rechargeProgress;
  // Outside a recharge the value is all or nothing: 1 when the gear can be used, 0 when it cannot,
  // for instance while gear that is no toggle is active.
  return CanUse() ? 1.0f : 0.0f;
}

// Needs a live unit, so gear carried by an object reads 0. The filter's kind selects the source:
// sight, missile range, no limit (FLT_MAX), the filter's own figure or a given weapon's range,
// where weapon -1 gives 0.
float BattleGearSlot::GetMaxRange() const {
  const Unit* u = GetUnit();
  const BattleGearTargetFilterRecord* f = SlotFilter(Live());
  if (!u || !f) return 0.0f;
  switch (f->rangeKind) {
    case 0: return u->GetSightRange();
    case 1: return u->GetMissileMaxRange();
    case 2:
    case 3: return FLT_MAX;
    case 4: return f->maxRange;
    case 5: {
      if (f->weapon == -1) return 0.0f;
      float minR = 0.0f, maxR = 0.0f;
      Unit::GetWeaponRanges(u, f->weapon, minR, maxR);
      return maxR;
    }
    default: return 0.0f;
  }
}

// The kinds must agree with GetMaxRange. Kinds 0, 2 and 3 have no lower bound and take the default
// of 0.
float BattleGearSlot::GetMinRange() const {
  const Unit* u = GetUnit();
  const BattleGearTargetFilterRecord* f = SlotFilter(Live());
  if (!u || !f) return 0.0f;
  switch (f->rangeKind) {
    case 1: return u->GetMissileMinRange();
    case 4: return f->minRange;
    case 5: {
      if (f->weapon == -1) return 0.0f;
      float minR = 0.0f, maxR = 0.0f;
      Unit::GetWeaponRanges(u, f->weapon, minR, maxR);
      return minR;
    }
    default: return 0.0f;
  }
}

// ---- targets and use ----

bool BattleGearSlot::IsUnitValidTarget(const Unit* target, bool withRange) const {
  // The target is tested for null before its handle is read; the range flag is passed on for the
  // instance to apply.
  return Live() && target && Live()->IsValidUnitTarget(ObjectHandle(target->GetHandle()), withRange);
}

bool BattleGearSlot::IsBuildingValidTarget(ObjectHandle building, bool withRange) const {
  return Live() && building != kNoCarrier && Live()->IsValidBuildingTarget(building, withRange);
}

bool BattleGearSlot::IsObjectValidTarget(ObjectHandle target, bool withRange) const {
  return Live() && target != kNoCarrier && Live()->IsValidObjectTarget(target, withRange);
}

bool BattleGearSlot::IsLocationValidTarget(const Z_Vector* position, bool withRange) const {
  return Live() && position && Live()->IsValidLocationTarget(*position, withRange);
}

bool BattleGearSlot::ActivateOnUnit(const Unit* target) {
  return Live() && target && Live()->ActivateOnUnit(ObjectHandle(target->GetHandle()));
}

bool BattleGearSlot::ActivateOnBuilding(ObjectHandle building) {
  return Live() && building != kNoCarrier && Live()->ActivateOnBuilding(building);
}

bool BattleGearSlot::ActivateOnObject(ObjectHandle target) {
  return Live() && target != kNoCarrier && Live()->ActivateOnObject(target);
}

bool BattleGearSlot::ActivateAtLocation(const Z_Vector& position) {
  return Live() && Live()->ActivateAtLocation(position);
}

bool BattleGearSlot::Activate() { return Live() && Live()->Activate(); }

bool BattleGearSlot::Deactivate() { return Live() && Live()->Deactivate(); }

void BattleGearSlot::MakeReady(bool startRecharge) {
  // Does nothing if the slot is already ready, so a repeated call cannot restart a recharge or
  // activate passive gear twice.
  if (ready || !Live()) return;
  Live()->SetReady(startRecharge);
  ready = 1;
  if (Passive()) Activate();
}

void BattleGearSlot::MakeUnready() {
  if (!Live()) return;
  // Gear whose type the unit's owner has not purchased keeps its state; gear without a live unit
  // skips this test.
  if (const Unit* u = GetUnit(); u && !SlotPurchased(u->owner, gearType)) return;
  if (Live()->recharging && rechargeIndicator) {
    ClockWipeManager& wipes = ClockWipeManager::Global();
    ClockWipe* widget = rechargeIndicator;
    // The slot lets go of the widget before freeing it, so at no point does it hold a pointer to a
    // freed one.
    rechargeIndicator = nullptr;
    wipes.Free(wipes.HandleOf(*widget));
  }
  // Readiness is kept in both the instance and the slot, and the two must be lowered together:
  // MakeReady looks at the slot's flag to decide whether there is anything to do.
  Live()->ready = 0;
  ready = 0;
  if (Passive()) Deactivate();
}

void BattleGearSlot::SetRechargeIndicator(ClockWipe* widget) {
  rechargeIndicator = widget;
  if (!widget) return;
  const Unit* u = GetUnit();
  // Gives the widget the rate the instance recharges at, so that a unit with rate 2 gets speed 2;
  // gear without a live unit gets 1.
  widget->speed = u ? UnitRechargeRate(*u) : 1.0f;
}
