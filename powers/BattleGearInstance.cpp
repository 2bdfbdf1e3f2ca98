/*
 * Runs one pooled piece of battle gear: who carries it, what it is aimed at, whether it is active
 * or recharging, and which effect chains fire when. A definition is bound first, then an owner is
 * attached, then an activation picks a target and fires the entries of the activated category.
 * From then on the tick drives timed, per-tick and aura entries, while notices about units fire
 * the others, and all of these do nothing while the instance is inactive. An effect chain may
 * deactivate, release or even reuse this very slot. Code that runs a chain therefore notes
 * useNumber beforehand and checks Same afterwards, before it touches a member again.
 */
#include "powers/BattleGearInstance.h"

#include <algorithm>
#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "effects/EffectManager.h"
#include "foundation/Z_Quaternion.h"
#include "powers/BattleGearDefinitions.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearWorld.h"
#include "scene/GearInstanceList.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitAreaQuery.h"
#include "units/UnitManager.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"

namespace {

constexpr ObjectHandle kNone = object_handle::kNone;
using Filter = BattleGearTargetFilterRecord;
using Entry = BattleGearEffectListRecord;

uint32_t Now() { return UnitServices::Now(); }

const Z_Vector kOrigin{0.0f, 0.0f, 0.0f, 1.0f};

// Height is ignored. Points (0,0) and (3,4) give 25, which callers compare with a squared radius
// or put through a square root.
float PlanarDistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// A unit in the battle: alive in its pool and not held in limbo.
Unit* ActiveUnit(ObjectHandle h) {
  Unit* u = GetUnitByHandle(h);
  return u && !UnitManager::IsInLimbo(u) ? u : nullptr;
}

// Both ends are included, and a not-a-number value fails both comparisons.
bool Within(float value, float low, float high) { return value >= low && value <= high; }

// Weapon bands read only records the table holds.
bool WeaponBand(const Unit* unit, int32_t weapon, float& low, float& high) {
  // Both ends are zeroed before the lookup, so a caller holds defined values even when the weapon
  // is unknown.
  low = high = 0.0f;
  const WeaponTypeRecord* w = GetWeaponTypeRecord(weapon);
  if (!w || !w->present) return false;
  Unit::GetWeaponRanges(unit, weapon, low, high);
  return true;
}

}  // namespace

// ---- life ----

bool BattleGearInstance::Init(int32_t definition) {
  // A slot still in use is wound down completely first, so its old owner list, children and
  // effects do not leak into the new use.
  if (InUse()) End();
  // The number goes up even when the definition turns out to be unknown, so code that noted the
  // old number can tell that the slot has moved on. Reset leaves it alone for the same reason.
  ++useNumber;
  const BattleGearRuntimeDefinition* r = BattleGearDefinitions::GetRuntimeDefinition(definition);
  if (!r) return false;
  definitionIndex = definition;
  runtime = r;
  record = r->record;
  enabledEntries.set();
  return true;
}

// The deactivation comes first because its chains still need the definition, owner and target.
// Only then is the instance unlinked from its parent, its own children released and the fields
// cleared.
void BattleGearInstance::End() {
  Deactivate();
  if (BattleGearInstance* p = BattleGearInstancePool::GetInstance(parent)) {
    // The parent's list must drop this slot number, or the parent would keep listing a slot that
    // may later serve another use.
    auto it = std::find(p->children.begin(), p->children.end(), index);
    if (it != p->children.end()) p->children.erase(it);
  }
  parent = -1;
  ReleaseChildren();
  Reset();
}

void BattleGearInstance::Reset() {
  // Has to run while the owner handles are still set, since they lead to the list that holds this
  // slot.
  Detach();
  ClearTarget();
  // A chain may store an effect after the deactivation stopped the others:
  // it must not play on without an owner.
  StopEffects();
  definitionIndex = -1;
  active = 0;
  runtime = nullptr;
  record = nullptr;
  enabledEntries.reset();
  parent = -1;
  children.clear();
  aura.clear();
  for (Timer& t : timers) t = Timer{};
  for (uint32_t& a : attachments) a = 0;
  rechargeRate = 1.0f;
  recharging = 0;
  rechargeTime = 0;
  rechargeProgress = 0.0f;
  rechargeDone_ = 0.0f;
  rechargeCallback = nullptr;
  rechargeData = nullptr;
  lastTick = 0;
  releaseOnDeactivation = 0;
  ready = 1;
  giverUnit = giverBuilding = giverObject = kNone;
  ownerPlayer = -1;
  // Deactivate returns early when its chain ended the use and leaves this flag set, so it is
  // cleared here for the next use.
  deactivating_ = 0;
}

// ---- owner ----

GearInstanceList* BattleGearInstance::OwnerList() const {
  // The first handle that is set decides. A unit that is gone gives null and does not fall through
  // to the building or object.
  if (ownerUnit != kNone) {
    Unit* u = GetUnitByHandle(ownerUnit);
    return u ? &u->gearInstances : nullptr;
  }
  if (ownerBuilding != kNone) {
    Building* b = GetBuildingByHandle(ownerBuilding);
    return b ? &b->gearInstances : nullptr;
  }
  if (ownerObject != kNone && BattleGearWorld::Current().objectInstances)
    return BattleGearWorld::Current().objectInstances(ownerObject);
  return nullptr;
}

void BattleGearInstance::AttachToUnit(ObjectHandle unit) {
  // Detach finds the old owner's list through the old handles, so it must run before a new handle
  // is stored; OwnerList below then finds the new list through the new handle. The other attach
  // methods follow the same order. The handle is kept even if it leads to no list.
  Detach();
  ownerUnit = unit;
  if (GearInstanceList* list = OwnerList()) list->Add(index);
}

void BattleGearInstance::AttachToBuilding(ObjectHandle building) {
  Detach();
  ownerBuilding = building;
  if (GearInstanceList* list = OwnerList()) list->Add(index);
}

void BattleGearInstance::AttachToObject(ObjectHandle object) {
  Detach();
  ownerObject = object;
  if (GearInstanceList* list = OwnerList()) list->Add(index);
}

void BattleGearInstance::AttachToLocation(const Z_Vector& position, int32_t player) {
  Detach();
  // A location has no instance list to join and no handle to ask for a player, so the player is
  // stored alongside the point.
  ownedByLocation = 1;
  ownerLocation = position;
  ownerLocation.w = 1.0f;
  ownerLocationPlayer = player;
}

void BattleGearInstance::Detach() {
  // The removal needs the handles that the next line clears. Swapping the two would leave this
  // slot number in the old owner's list.
  if (GearInstanceList* list = OwnerList()) list->Remove(index);
  ownerUnit = ownerBuilding = ownerObject = kNone;
  ownedByLocation = 0;
  ownerLocation = kOrigin;
  ownerLocationPlayer = -1;
  activationTime = 0xFFFFFFFFu;
}

namespace {
// Where a unit, building, object or location (the first one named) stands;
// the origin when the one named is gone.
Z_Vector PositionOf(ObjectHandle unit, ObjectHandle building, ObjectHandle object, bool hasLocation,
                    const Z_Vector& location) {
  if (unit != kNone) {
    if (const Unit* u = GetUnitByHandle(unit)) return u->position;
  } else if (building != kNone) {
    if (const Building* b = GetBuildingByHandle(building)) return b->position;
  } else if (object != kNone) {
    BattleGearObjectView view;
    const BattleGearWorld& w = BattleGearWorld::Current();
    if (w.object && w.object(object, view)) return view.position;
  } else if (hasLocation) {
    return location;
  }
  return kOrigin;
}
}  // namespace

Unit* BattleGearInstance::GetOwnerUnit() const { return ownerUnit == kNone ? nullptr : GetUnitByHandle(ownerUnit); }

Z_Vector BattleGearInstance::GetOwnerPosition() const {
  return PositionOf(ownerUnit, ownerBuilding, ownerObject, ownedByLocation != 0, ownerLocation);
}

Z_Vector BattleGearInstance::GetOwnerFacing() const {
  // Starts from the +y direction and turns it by the owner's orientation. An owner that is gone,
  // or a location, keeps this default.
  Z_Vector f{0.0f, 1.0f, 0.0f, 0.0f};
  if (ownerUnit != kNone) {
    if (const Unit* u = GetUnitByHandle(ownerUnit)) u->GetForwardVector(f, false);
  } else if (ownerBuilding != kNone) {
    if (const Building* b = GetBuildingByHandle(ownerBuilding)) Z_Quaternion::RotateVector(b->rotation, f);
  } else if (ownerObject != kNone) {
    BattleGearObjectView view;
    const BattleGearWorld& w = BattleGearWorld::Current();
    if (w.object && w.object(ownerObject, view)) Z_Quaternion::RotateVector(view.rotation, f);
  }
  // The height part is dropped before measuring. A facing of (0, 0.6, 0.8) becomes (0, 0.6, 0),
  // with a squared length of 0.36, and is then scaled back to (0, 1, 0).
  f.z = 0.0f;
  f.w = 0.0f;
  // A facing straight up or down has no ground direction: the default one
  // (normalising the zero vector would give nonsense).
  const float planar = f.x * f.x + f.y * f.y;
  if (planar == 0.0f) return Z_Vector{0.0f, 1.0f, 0.0f, 0.0f};
  if (planar != 1.0f) f.NormalizeInPlace();
  return f;
}

const BattleGearInstance* BattleGearInstance::TopParent() const {
  const BattleGearInstance* top = this;
  // Parents form a chain up the pool; the bound keeps a corrupt chain finite.
  for (int32_t steps = 0; steps < BattleGearInstancePool::kInstanceCount && top->parent != -1; ++steps) {
    const BattleGearInstance* p = BattleGearInstancePool::GetInstance(top->parent);
    // The walk stops below a parent that is gone or no longer in use, so the result is at worst
    // this instance itself and never null.
    if (!p || !p->InUse()) break;
    top = p;
  }
  return top;
}

int32_t BattleGearInstance::GetOwnerPlayer() const {
  // The player comes from the topmost instance, so a child acts for the player of whatever carries
  // the root. If that carrier is gone, the result is the location player, which Detach sets to -1
  // and only AttachToLocation fills.
  const BattleGearInstance& top = *TopParent();
  if (top.ownerUnit != kNone) {
    if (const Unit* u = GetUnitByHandle(top.ownerUnit)) return u->GetOwner();
  } else if (top.ownerBuilding != kNone) {
    if (const Building* b = GetBuildingByHandle(top.ownerBuilding)) return b->GetOwner();
  } else if (top.ownerObject != kNone) {
    BattleGearObjectView view;
    const BattleGearWorld& w = BattleGearWorld::Current();
    if (w.object && w.object(top.ownerObject, view)) return view.player;
  }
  return top.ownerLocationPlayer;
}

ObjectHandle BattleGearInstance::GetOwnerHandle() const {
  // An instance owned by a location has no handle and yields kNone.
  if (ownerUnit != kNone) return ownerUnit;
  if (ownerBuilding != kNone) return ownerBuilding;
  return ownerObject;
}

// ---- ranges and target tests ----

float BattleGearInstance::RangeOf(const Filter* filter) const {
  // Gives just the outer edge of the range, as a radius for area scans. Minimum distances are left
  // to RangeTest, whose kinds must stay in step with these.
  if (!filter) return 0.0f;
  const Unit* owner = GetOwnerUnit();
  switch (filter->rangeKind) {
    case 0: return owner ? owner->GetSightRange() : 0.0f;
    case 1: return owner ? owner->GetMissileMaxRange() : 0.0f;
    case 2:
    // The largest finite float serves as no limit. RunArea squares it, which overflows to
    // infinity, so its distance comparison then rejects nobody.
    case 3: return 3.4028235e38f;
    case 4: return filter->maxRange;
    case 5: {
      float low, high;
      return WeaponBand(owner, filter->weapon, low, high) ? high : 0.0f;
    }
    default: return 0.0f;
  }
}

float BattleGearInstance::GetMaxRange() const { return runtime ? RangeOf(runtime->filter) : 0.0f; }

float BattleGearInstance::GetEntryRange(int32_t entry) const {
  // Uses the filter of the single entry, where GetMaxRange uses the filter of the whole
  // definition.
  const Entry* e = BattleGearDefinitions::GetEntry(entry);
  return e ? RangeOf(BattleGearDefinitions::GetFilter(e->filter)) : 0.0f;
}

bool BattleGearInstance::RangeTest(const Z_Vector& point, const Filter& filter) const {
  const Z_Vector o = GetOwnerPosition();
  // Distance is measured on the ground plane from the owner's current position. For kind 4 with a
  // minimum of 5 and a maximum of 20, a point at distance 3 fails while points at 5 and at 20
  // pass.
  const float d = std::sqrt(PlanarDistanceSquared(point, o));
  const Unit* owner = GetOwnerUnit();
  switch (filter.rangeKind) {
    case 0: return owner && d <= owner->GetSightRange();
    case 1:
      return owner && owner->GetMissileWeaponType() != -1 &&
             Within(d, owner->GetMissileMinRange(), owner->GetMissileMaxRange());
    case 2: {
      const int32_t player = GetOwnerPlayer();
      // A visibility range needs a player to look through, so it fails without one. If the world
      // supplies no visibility callback, the point counts as seen.
      if (player == -1) return false;
      const BattleGearWorld& w = BattleGearWorld::Current();
      return !w.playerSees || w.playerSees(player, point);
    }
    case 3: return true;
    case 4: return Within(d, filter.minRange, filter.maxRange);
    case 5: {
      float low, high;
      return WeaponBand(owner, filter.weapon, low, high) && Within(d, low, high);
    }
    default: return false;
  }
}

bool BattleGearInstance::RelationTest(int32_t player, const Filter& filter) const {
  const int32_t owner = GetOwnerPlayer();
  // Without an owning player there is no relation to judge, so any target passes.
  if (owner == -1) return true;
  // Alliance is asked first, then enmity; a player who is neither counts as neutral.
  if (PlayerManager::AreAllied(owner, player)) return filter.allowsAllies != 0;
  if (PlayerManager::AreEnemies(owner, player)) return filter.allowsEnemies != 0;
  return filter.allowsNeutrals != 0;
}

bool BattleGearInstance::TestUnit(ObjectHandle handle, const Filter* f, bool withRange) const {
  // The conditions run in sequence and the first failure refuses the unit. The worker, hero and
  // owner flags come last, because the list of preferred types changes what they mean.
  const Unit* u = handle == kNone ? nullptr : GetUnitByHandle(handle);
  if (!u || !f || !f->targetsUnits) return false;
  // Counts units of limitType held by the target's own player. With a limit of 5, a player who has
  // 4 passes and one who has 5 fails; zero or less switches the check off.
  if (f->populationLimit > 0 &&
      UnitManager::CountUnitsOfType(u->GetOwner(), f->limitType) >= f->populationLimit)
    return false;
  if (u->IsDeadOrDying() ? !f->allowsDead : !f->allowsLiving) return false;
  if (!u->IsOrdinaryUnit()) return false;
  const int32_t owner = GetOwnerPlayer();
  // The relation and hidden tests both depend on a viewing player and are skipped when there is
  // none.
  if (owner != -1) {
    if (!RelationTest(u->GetOwner(), *f)) return false;
    if (!f->allowsHidden && u->IsHidden() && !u->IsRevealedToPlayer(owner)) return false;
  }
  if (!Within(u->GetHealthFraction(), f->minHealth, f->maxHealth)) return false;
  if (withRange && !RangeTest(u->position, *f)) return false;
  const int32_t type = u->GetTypeId();
  // An excluded type is refused here, before the preferred types are looked at, so exclusion wins
  // if a type is in both. A slot of -1 is empty.
  if ((f->excludedType0 != -1 && type == f->excludedType0) || (f->excludedType1 != -1 && type == f->excludedType1))
    return false;
  // Compared with the topmost instance's unit, so a child treats the unit carrying the root as its
  // owner.
  const bool isOwner = TopParent()->ownerUnit == handle;
  const bool worker = u->IsWorker(), hero = u->IsHero();
  const int32_t always[4] = {f->alwaysValidType0, f->alwaysValidType1, f->alwaysValidType2, f->alwaysValidType3};
  bool anyAlways = false;
  for (int32_t a : always) anyAlways = anyAlways || a != -1;
  // With no preferred type given, the flags work as restrictions: the unit must pass the owner
  // flag, then the worker pair, then the hero pair.
  if (!anyAlways) {
    if (isOwner && !f->allowsOwner) return false;
    if (worker ? !f->allowsWorkers : !f->allowsNonWorkers) return false;
    return hero ? f->allowsHeroes != 0 : f->allowsNonHeroes != 0;
  }
  // With preferred types given, a listed type passes at once and the flags below admit further
  // units instead. Say the list holds type 7 and both non-workers and heroes are allowed: type 7
  // passes and a hero of type 9 passes, but a plain non-worker of type 9 fails unless it is the
  // owner and owners are allowed.
  for (int32_t a : always)
    if (a != -1 && type == a) return true;
  if (isOwner && f->allowsOwner) return true;
  if (worker && f->allowsWorkers) return true;
  if (!worker && !f->allowsNonWorkers) return false;
  return hero && f->allowsHeroes;
}

bool BattleGearInstance::TestBuilding(ObjectHandle handle, const Filter* f, bool withRange) const {
  const Building* b = handle == kNone ? nullptr : GetBuildingByHandle(handle);
  if (!b || !f || !f->targetsBuildings) return false;
  if (b->GetState() == Building::kUnderConstruction && !f->allowsUnfinished) return false;
  if (!RelationTest(b->GetOwner(), *f)) return false;
  if (b->IsDestroyed() ? !f->allowsDead : !f->allowsLiving) return false;
  if (!Within(b->GetHitPointFraction(), f->minHealth, f->maxHealth)) return false;
  if (withRange && !RangeTest(b->position, *f)) return false;
  // An empty first slot accepts any building type, and the other two slots are then not looked at.
  if (f->buildingType0 == -1) return true;
  const int32_t type = b->GetType();
  return type == f->buildingType0 || type == f->buildingType1 || type == f->buildingType2;
}

bool BattleGearInstance::TestObject(ObjectHandle handle, const Filter* f, bool withRange) const {
  BattleGearObjectView view;
  const BattleGearWorld& w = BattleGearWorld::Current();
  // Everything known about an object comes through the world's callback, so without that callback
  // no object is a valid target.
  if (handle == kNone || !f || !f->targetsObjects || !w.object || !w.object(handle, view)) return false;
  if (!RelationTest(view.player, *f)) return false;
  if (view.destroyed ? !f->allowsDead : !f->allowsLiving) return false;
  return !withRange || RangeTest(view.position, *f);
}

bool BattleGearInstance::TestLocation(const Z_Vector& location, const Filter* f, bool withRange) const {
  if (!f || !f->targetsLocations) return false;
  if (withRange && !RangeTest(location, *f)) return false;
  // A filter can also demand a building close by. The second filter supplies just the building
  // type, and the owner's player must have one within nearbyRadius of the point. If that filter is
  // missing or names no type, the point is refused.
  if (f->nearbyFilter == -1) return true;
  const Filter* nearby = BattleGearDefinitions::GetFilter(f->nearbyFilter);
  if (!nearby || nearby->buildingType0 == -1) return false;
  return BuildingManager::NearestBuildingOfPlayer(location, GetOwnerPlayer(), nearby->buildingType0,
                                                  float(f->nearbyRadius)) != nullptr;
}

bool BattleGearInstance::IsValidUnitTarget(ObjectHandle unit, bool withRange) const {
  return runtime && TestUnit(unit, runtime->filter, withRange);
}
bool BattleGearInstance::IsValidBuildingTarget(ObjectHandle building, bool withRange) const {
  return runtime && TestBuilding(building, runtime->filter, withRange);
}
bool BattleGearInstance::IsValidObjectTarget(ObjectHandle object, bool withRange) const {
  return runtime && TestObject(object, runtime->filter, withRange);
}
bool BattleGearInstance::IsValidLocationTarget(const Z_Vector& location, bool withRange) const {
  return runtime && TestLocation(location, runtime->filter, withRange);
}

// ---- target ----

bool BattleGearInstance::SetTargetUnit(ObjectHandle unit) {
  // The test comes before the clearing, so a refused target leaves the previous one in place. Each
  // setter clears all kinds before storing its own, which keeps a single kind of target set. The
  // other setters work the same way.
  if (!IsValidUnitTarget(unit, true)) return false;
  ClearTarget();
  targetUnit = unit;
  return true;
}

bool BattleGearInstance::SetTargetBuilding(ObjectHandle building) {
  if (!IsValidBuildingTarget(building, true)) return false;
  ClearTarget();
  targetBuilding = building;
  return true;
}

bool BattleGearInstance::SetTargetObject(ObjectHandle object) {
  if (!IsValidObjectTarget(object, true)) return false;
  ClearTarget();
  targetObject = object;
  return true;
}

bool BattleGearInstance::SetTargetLocation(const Z_Vector& location) {
  if (!IsValidLocationTarget(location, true)) return false;
  ClearTarget();
  targetLocation = location;
  targetLocation.w = 1.0f;
  hasTargetLocation = 1;
  return true;
}

void BattleGearInstance::ClearTarget() {
  targetUnit = targetBuilding = targetObject = kNone;
  targetLocation = kOrigin;
  hasTargetLocation = 0;
}

Z_Vector BattleGearInstance::GetTargetPosition() const {
  return PositionOf(targetUnit, targetBuilding, targetObject, hasTargetLocation != 0, targetLocation);
}

ObjectHandle BattleGearInstance::GetTargetHandle() const {
  // A location target has no handle, so it yields kNone here and is told apart by
  // hasTargetLocation.
  if (targetUnit != kNone) return targetUnit;
  if (targetBuilding != kNone) return targetBuilding;
  return targetObject;
}

// ---- switching ----

bool BattleGearInstance::ActivateCommon() {
  // Must be set before firing, because FireWhere skips an inactive instance.
  active = 1;
  BattleGearInstancePool::Trace("activate", *this);
  const uint32_t use = useNumber;
  FireCategory(gear_category::kActivated);
  // A chain may have ended this use, and the slot then must not be stamped with a time that
  // belongs to the old one.
  if (Same(use)) activationTime = Now();
  return true;
}

// Each activation checks this before touching the target, so a refused call changes nothing. An
// instance that is already active is refused too.
#define GEAR_MAY_ACTIVATE() (InUse() && !recharging && !active && ready)

bool BattleGearInstance::Activate() {
  if (!GEAR_MAY_ACTIVATE()) return false;
  ClearTarget();
  return ActivateCommon();
}

bool BattleGearInstance::ActivateOnUnit(ObjectHandle unit) {
  if (!GEAR_MAY_ACTIVATE() || !SetTargetUnit(unit)) return false;
  return ActivateCommon();
}

bool BattleGearInstance::ActivateOnBuilding(ObjectHandle building) {
  if (!GEAR_MAY_ACTIVATE() || !SetTargetBuilding(building)) return false;
  return ActivateCommon();
}

bool BattleGearInstance::ActivateOnObject(ObjectHandle object) {
  if (!GEAR_MAY_ACTIVATE() || !SetTargetObject(object)) return false;
  return ActivateCommon();
}

bool BattleGearInstance::ActivateAtLocation(const Z_Vector& location) {
  if (!GEAR_MAY_ACTIVATE() || !SetTargetLocation(location)) return false;
  return ActivateCommon();
}

#undef GEAR_MAY_ACTIVATE

bool BattleGearInstance::Deactivate() {
  // A deactivation chain that deactivates again is refused: it would
  // otherwise recurse without end.
  if (!active || deactivating_) return false;
  deactivating_ = 1;
  const uint32_t use = useNumber;
  // The chains run while the instance is still active and its target still set; FireWhere would
  // skip them otherwise, and they may need the target.
  FireCategory(gear_category::kDeactivated);
  // If a chain ended this use, the fields below were cleared already or belong to a new use, so
  // they are left alone.
  if (!Same(use)) return true;
  active = 0;
  deactivating_ = 0;
  BattleGearInstancePool::Trace("deactivate", *this);
  ClearTarget();
  // Entries switched off during this activation are available again for the next one.
  enabledEntries.set();
  ReleaseChildren();
  StopEffects();
  // A child stays in its slot here, since its parent still lists it and releases it through
  // ReleaseChildren.
  if (releaseOnDeactivation && parent == -1) {
    BattleGearInstancePool::ReleaseInstance(this);
  } else {
    aura.clear();
  }
  return true;
}

void BattleGearInstance::StartRecharge() {
  recharging = 1;
  // Seconds from the database: a negative, not-a-number or infinite time
  // recharges at once; a time beyond the clock's range is held to it.
  const float seconds = record ? record->rechargeTime : 0.0f;
  // Turns seconds into whole milliseconds: 2.5 becomes 2500, while 0.0004 gives 0.4 and ends up as
  // no recharge.
  const float ms = seconds * 1000.0f;
  // The negated test also catches not-a-number, which fails every comparison. The upper limit
  // rounds to 2^32 as a float, so whatever reaches the cast fits in 32 bits. Positive infinity
  // meets that limit and is held to the maximum.
  if (!(ms >= 1.0f)) rechargeTime = 0;
  else if (ms >= 4294967295.0f) rechargeTime = 0xFFFFFFFFu;
  else rechargeTime = uint32_t(ms);
  rechargeProgress = 0.0f;
  rechargeDone_ = 0.0f;
  // A zero time counts as finished at once. It would otherwise block activation until the next
  // tick, and the callback below is skipped for it too.
  if (rechargeTime == 0) recharging = 0;
  if (rechargeCallback && rechargeTime != 0) rechargeCallback(rechargeTime, rechargeTime, rechargeData);
}

void BattleGearInstance::SetReady(bool startRecharge) {
  if (startRecharge) StartRecharge();
  // Set even while a recharge is running; activation stays blocked by the recharging flag until
  // that is done.
  ready = 1;
}

void BattleGearInstance::Tick(uint32_t now) {
  if (!InUse()) return;
  // Zero means no tick has been seen yet. Starting from now makes the first step zero long instead
  // of the whole clock value.
  if (lastTick == 0) lastTick = now;
  // Also keeps a zero out of the division below.
  if (rechargeTime == 0) recharging = 0;
  if (recharging) {
    // The progress is the rate-weighted time over the whole recharge, so
    // that whole-millisecond steps reach exactly 1 (a sum of per-tick
    // fractions can fall short of it in the simulation's rounding mode).
    rechargeDone_ += rechargeRate * float(now - lastTick);
    // With a recharge time of 2000, a rate of 1.5 and ticks of 100 ms, each tick adds 150. After
    // 13 ticks the progress is 0.975; the 14th gives 1.05, which is capped at 1 and ends the
    // recharge.
    rechargeProgress = rechargeDone_ / float(rechargeTime);
    if (rechargeProgress >= 1.0f) {
      rechargeProgress = 1.0f;
      recharging = 0;
    }
  }
  const uint32_t use = useNumber;
  if (active) {
    RunPerTickCategories(now);
    if (Same(use) && active) RunTimers(now);
  }
  // Written last because the recharge step above needs the previous time, and skipped if the slot
  // has passed to another use.
  if (Same(use)) lastTick = now;
}

// ---- firing ----

template <class Test>
bool BattleGearInstance::FireWhere(int32_t category, Test test) {
  // Returns false just when a chain ended this use. An inactive instance, or a category without
  // entries, gives true because nothing happened to the instance.
  if (!active || !runtime || !runtime->HasCategory(category)) return true;
  // Makes elapsed time count from the activation, so a recharge begun by one of these chains is
  // not credited with time from before it.
  if (category == gear_category::kActivated) lastTick = Now();
  const uint32_t use = useNumber;
  // The runtime definitions do not change after the build: the list stays
  // valid even when a chain releases this instance.
  const std::vector<int32_t>& list = runtime->categories[category];
  for (size_t i = 0; i < list.size(); ++i) {
    const int32_t e = list[i];
    // The flags are indexed by the entry's number in the catalogue, not by its place in this list.
    // They are read anew on each step, so a chain can switch off entries that come after it.
    if (!enabledEntries.test(size_t(e))) continue;
    const Entry* entry = BattleGearDefinitions::GetEntry(e);
    // The test may change state as well as decide: OnUnitAttacks sets the target from inside it,
    // so it must run right before the chain.
    if (!entry || !test(*entry)) continue;
    RunEffectChain(e);
    if (!Same(use)) return false;
  }
  return true;
}

void BattleGearInstance::FireCategory(int32_t category) {
  FireWhere(category, [](const Entry&) { return true; });
}


bool BattleGearInstance::AnimationTest(const Entry& entry) const {
  const Unit* u = GetOwnerUnit();
  // A missing, dead or dying owner fires nothing from the tick.
  if (!u || u->IsDeadOrDying()) return false;
  const int32_t a = entry.animation;
  switch (u->orderController.state) {
    // Holds while the owner plays something other than the entry's animation. The end of that
    // animation is reported through OnAnimationFinished, which fires the same category.
    case UnitOrderController::kAnimationOnce: return u->currentAnimation != a;
    case UnitOrderController::kAnimationLooped:
      // For a looped animation, false just while the entry's own animation is playing and has not
      // ended.
      return !(u->currentAnimation == a && !UnitOrderServices::AnimationEnded(*u));
    default: return true;
  }
}

bool BattleGearInstance::FightingTest() const {
  const Unit* u = GetOwnerUnit();
  if (!u) return false;
  // Both the front suborder and the current animation must be among the accepted values; an attack
  // order alone, with another animation playing, does not count.
  const int32_t type = u->orderController.GetFrontSuborderType();
  if (type != 10 && type != 11 && type != 12) return false;
  switch (u->currentAnimation) {
    case 2: case 3: case 4: case 5: case 12: case 40: return true;
    default: return false;
  }
}

bool BattleGearInstance::CarriesActive(int32_t definition) const {
  const Unit* u = GetOwnerUnit();
  if (!u) return false;
  for (uint32_t i = 0; i < u->gearInstances.Count(); ++i) {
    const BattleGearInstance* other = BattleGearInstancePool::GetInstance(u->gearInstances.At(i));
    // This instance is on the unit's list as well, so it satisfies the test if its own definition
    // is the one asked for.
    if (other && other->InUse() && other->active && other->definitionIndex == definition) return true;
  }
  return false;
}

void BattleGearInstance::RunPerTickCategories(uint32_t) {
  if (!runtime) return;
  const uint32_t use = useNumber;
  // Walks all entries in one pass, so entries of different categories run in the order of this
  // list and not grouped by category.
  const std::vector<int32_t>& all = runtime->all;
  for (size_t i = 0; i < all.size(); ++i) {
    // The previous entry's chain may have ended the use or deactivated the instance, and the
    // remaining entries must then not run.
    if (!Same(use) || !active) return;
    const int32_t e = all[i];
    if (!enabledEntries.test(size_t(e))) continue;
    const Entry* entry = BattleGearDefinitions::GetEntry(e);
    if (!entry) continue;
    // Looked up again for each entry, because a chain may have removed the unit.
    const Unit* owner = GetOwnerUnit();
    bool run = false;
    switch (entry->category) {
      case gear_category::kEveryTick: run = true; break;
      case gear_category::kStanding: run = owner && !owner->movedThisTick; break;
      case gear_category::kMoving: run = owner && owner->movedThisTick; break;
      case gear_category::kFighting: run = FightingTest(); break;
      case gear_category::kAnimation: run = AnimationTest(*entry); break;
      case gear_category::kCarriesDefinition: run = CarriesActive(entry->definition); break;
      // The area cases run their chains themselves, once per unit, so run stays false for them.
      case gear_category::kPerTickArea:
      case gear_category::kAura: RunArea(e, entry->category); break;
      case gear_category::kAuraLeft: RunAuraLeft(e); break;
      default: break;
    }
    if (run) RunEffectChain(e);
  }
}

void BattleGearInstance::RunArea(int32_t e, int32_t category) {
  const Entry* entry = BattleGearDefinitions::GetEntry(e);
  if (!entry) return;
  const Filter* filter = BattleGearDefinitions::GetFilter(entry->filter);
  // Works in two passes: units in range that pass the filter join the aura, then the chain runs
  // once for each member. Members are not dropped here for walking out of range, so they keep
  // receiving the chain until something removes them, such as RunAuraLeft.
  const float r = category == gear_category::kPerTickArea ? GetMaxRange() : GetEntryRange(e);
  // Written this way round so that a not-a-number range is refused along with zero and negative
  // ones.
  if (!(r > 0.0f)) return;
  const Unit* owner = GetOwnerUnit();
  // An owner in limbo projects no aura; RunAuraLeft then treats each living member as having left.
  if (category == gear_category::kAura && owner && UnitManager::IsInLimbo(owner)) return;
  const Z_Vector o = GetOwnerPosition();
  // Gathered per call: a chain may run another scan (of this instance too).
  Unit* found[UnitAreaQuery::kMaxUnits];
  const uint32_t n = UnitAreaQuery::GatherUnits(o, r, found, UnitAreaQuery::kMaxUnits);
  const float r2 = r * r;
  for (uint32_t k = 0; k < n; ++k) {
    Unit* u = found[k];
    if (!u || UnitManager::IsInLimbo(u)) continue;
    const ObjectHandle h = ObjectHandle(u->GetHandle());
    // The handle must lead back to this same unit, since the aura stores handles and looks them up
    // again later.
    if (GetUnitByHandle(h) != u || !TestUnit(h, filter, true)) continue;
    if (PlanarDistanceSquared(u->position, o) > r2) continue;
    if (!AuraContains(h)) aura.push_back(h);
  }
  // A copy, because a chain may add or remove members and upset a loop over the aura itself.
  // Members removed in the meantime are skipped by the AuraContains check below.
  const std::vector<ObjectHandle> members = aura;
  const uint32_t use = useNumber;
  for (ObjectHandle h : members) {
    if (!Same(use) || !active) return;
    if (!AuraContains(h)) continue;
    const Unit* u = ActiveUnit(h);
    // A unit that is gone or in limbo is dropped in both categories, but a dead or dying one just
    // from an aura; the per-tick area still runs its chain on it.
    if (!u || (category == gear_category::kAura && u->IsDeadOrDying())) {
      RemoveAuraMember(h);
      if (category == gear_category::kAura && aura.empty()) FireCategory(gear_category::kAuraEmpty);
      continue;
    }
    const ObjectHandle previous = targetUnit;
    // The member stands in as the target unit for the length of its chain. Target lookups check
    // the unit first, so it also masks a building, object or location target. The former unit is
    // put back afterwards, replacing one the chain may have set.
    targetUnit = h;
    RunEffectChain(e);
    if (!Same(use)) return;
    targetUnit = previous;
  }
}

void BattleGearInstance::RunAuraLeft(int32_t e) {
  const float r = GetEntryRange(e);
  if (!(r > 0.0f)) return;
  const Unit* owner = GetOwnerUnit();
  const bool ownerInLimbo = owner && UnitManager::IsInLimbo(owner);
  const Z_Vector o = GetOwnerPosition();
  // Walks a copy for the same reason as RunArea does.
  const std::vector<ObjectHandle> members = aura;
  const uint32_t use = useNumber;
  for (ObjectHandle h : members) {
    if (!Same(use) || !active) return;
    if (!AuraContains(h)) continue;
    const Unit* u = ActiveUnit(h);
    // Units that are gone or dead leave silently; the chain is kept for living units that walked
    // out or whose carrier went to limbo.
    if (!u || u->IsDeadOrDying()) {
      RemoveAuraMember(h);
    } else if (ownerInLimbo || PlanarDistanceSquared(u->position, o) > r * r) {
      // Removed before the chain runs, so the chain already sees the aura without this unit. With
      // a range of 10, a squared distance of 121 leaves while exactly 100 stays.
      RemoveAuraMember(h);
      const ObjectHandle previous = targetUnit;
      targetUnit = h;
      RunEffectChain(e);
      if (!Same(use)) return;
      targetUnit = previous;
    } else {
      continue;
    }
    // Reached only after a removal, so the notice comes when the last member goes and not each
    // tick that the aura is empty.
    if (aura.empty()) FireCategory(gear_category::kAuraEmpty);
  }
}

void BattleGearInstance::RunTimers(uint32_t now) {
  const uint32_t use = useNumber;
  for (int32_t i = 0; i < kTimerCount; ++i) {
    if (!Same(use) || !active) return;
    Timer& t = timers[i];
    // The unsigned difference survives a clock wrap: a start of 0xFFFFFFF0 and a now of 0x10 give
    // 32. A duration of 0 fires on each tick.
    if (!t.running || now - t.start < t.duration) continue;
    // The timer repeats, and restarts before its chains run so that they can stop or restart it
    // themselves. It counts from this tick: a 1000 ms timer noticed at 1030 is next due at 2030,
    // not 2000.
    t.start = now;
    FireWhere(gear_category::kTimer, [i](const Entry& entry) { return entry.timer == i; });
  }
}

// ---- auras, children, effects, timers ----

bool BattleGearInstance::AuraContains(ObjectHandle unit) const {
  return std::find(aura.begin(), aura.end(), unit) != aura.end();
}

bool BattleGearInstance::RemoveAuraMember(ObjectHandle unit) {
  auto it = std::find(aura.begin(), aura.end(), unit);
  if (it == aura.end()) return false;
  aura.erase(it);
  return true;
}

void BattleGearInstance::RemoveFromAura(ObjectHandle unit) {
  // An unknown unit fires nothing, even if the aura is already empty.
  if (RemoveAuraMember(unit) && aura.empty()) FireCategory(gear_category::kAuraEmpty);
}

void BattleGearInstance::ReleaseChildren() {
  // The list is copied and emptied first, so nothing that a release sets off can disturb this
  // loop.
  const std::vector<int32_t> held = children;
  children.clear();
  for (int32_t c : held) {
    BattleGearInstance* child = BattleGearInstancePool::GetInstance(c);
    // The slot may have been given to another parent since; only a child that still names this
    // instance is released.
    if (!child || child->parent != index) continue;
    // Cut before the release so that the child does not come back to search this instance's list.
    child->parent = -1;
    BattleGearInstancePool::ReleaseInstance(child);
  }
}

void BattleGearInstance::StopEffects() {
  for (ObjectHandle& h : effects) {
    if (h != kNone) EffectManager::KillEffect(h);
    // Forgetting the handle makes a second call harmless, which matters because both Deactivate
    // and Reset stop effects.
    h = kNone;
  }
}

void BattleGearInstance::HoldEffect(int32_t slot, ObjectHandle effect) {
  // A slot out of range is ignored. Effects stored here are killed by StopEffects when the
  // instance is deactivated or reset.
  if (slot >= 0 && slot < kEffectSlots) effects[slot] = effect;
}

void BattleGearInstance::StartTimer(int32_t timer, uint32_t duration) {
  if (timer < 0 || timer >= kTimerCount) return;
  timers[timer] = Timer{Now(), duration, 1};
}

void BattleGearInstance::StopTimer(int32_t timer) {
  // Start and duration are kept, so RestartTimer can run the timer again with the same length.
  if (timer >= 0 && timer < kTimerCount) timers[timer].running = 0;
}

void BattleGearInstance::RestartTimer(int32_t timer) {
  if (timer < 0 || timer >= kTimerCount) return;
  timers[timer].start = Now();
  timers[timer].running = 1;
}

// ---- notices ----

void BattleGearInstance::OnAnimationEvent(ObjectHandle unit, int32_t code) {
  if (unit == kNone || unit != ownerUnit) return;
  const Unit* u = GetUnitByHandle(unit);
  if (!u) return;
  // Copied before firing, so that all entries are compared with the animation that raised the
  // event even if a chain changes it.
  const int32_t animation = u->currentAnimation;
  // A value of -1 in the entry matches any animation or any event code.
  FireWhere(gear_category::kAnimationEvent, [animation, code](const Entry& e) {
    return (e.animation == -1 || e.animation == animation) && (e.eventCode == -1 || e.eventCode == code);
  });
}

void BattleGearInstance::OnProjectileHit(ObjectHandle shooter, int32_t projectileType, bool untargeted,
                                         ObjectHandle hit, bool landed) {
  if (!active || !runtime || !runtime->HasCategory(gear_category::kProjectileHit)) return;
  if (shooter == kNone || shooter != ownerUnit || !GetUnitByHandle(shooter)) return;
  // An untargeted projectile counts whatever it hits. Any other must hit the current target,
  // checked as unit, then building, then object; if it hit nothing, it counts when it landed and
  // the target is a location.
  if (!untargeted) {
    bool counts;
    if (hit != kNone) {
      if (targetUnit != kNone) counts = hit == targetUnit;
      else if (targetBuilding != kNone) counts = hit == targetBuilding;
      else counts = targetObject != kNone && hit == targetObject;
    } else {
      counts = landed && hasTargetLocation;
    }
    if (!counts) return;
  }
  FireWhere(gear_category::kProjectileHit,
            [projectileType](const Entry& e) { return e.projectileType == -1 || e.projectileType == projectileType; });
}

void BattleGearInstance::OnUnitAttacks(ObjectHandle attacker, ObjectHandle victim) {
  if (attacker == kNone || attacker != ownerUnit) return;
  // The victim becomes the target only for an entry whose filter accepts it, just before that
  // entry's chain runs. It stays the target afterwards.
  FireWhere(gear_category::kOwnerAttacks, [this, victim](const Entry& e) {
    if (e.filter != -1 && !TestUnit(victim, BattleGearDefinitions::GetFilter(e.filter), true)) return false;
    ClearTarget();
    targetUnit = victim;
    return true;
  });
}

void BattleGearInstance::OnUnitDamaged(ObjectHandle attacker, ObjectHandle victim) {
  if (attacker == kNone || attacker != ownerUnit) return;
  // Unlike an attack, damage leaves the current target as it is; the victim is used just to test
  // the entry's filter.
  FireWhere(gear_category::kOwnerDamages, [this, victim](const Entry& e) {
    return e.filter == -1 || TestUnit(victim, BattleGearDefinitions::GetFilter(e.filter), true);
  });
}

void BattleGearInstance::OnUnitRemoved(ObjectHandle unit) {
  if (unit == kNone) return;
  FireWhere(gear_category::kUnitRemoved, [this, unit](const Entry& e) {
    // The entry chooses whose removal matters: 0 the owner, 1 the target unit, 2 the giver. Any
    // other value matches nobody.
    switch (e.unitSelector) {
      case 0: return ownerUnit == unit;
      case 1: return targetUnit == unit;
      case 2: return giverUnit == unit;
      default: return false;
    }
  });
}

void BattleGearInstance::OnGarrisoned(ObjectHandle unit, ObjectHandle building) {
  // Counts only when the owner enters the very building this instance is aimed at.
  if (unit == kNone || unit != ownerUnit || building == kNone || building != targetBuilding) return;
  FireCategory(gear_category::kGarrisoned);
}

void BattleGearInstance::OnOwnerEvent(int32_t category, ObjectHandle unit) {
  if (unit == kNone || unit != ownerUnit) return;
  FireCategory(category);
}

void BattleGearInstance::OnUnitToLimbo(ObjectHandle unit) {
  if (unit == kNone || unit != ownerUnit) return;
  if (!active || !runtime || !runtime->HasCategory(gear_category::kToLimbo)) return;
  const uint32_t use = useNumber;
  const std::vector<int32_t>& list = runtime->categories[gear_category::kToLimbo];
  // Has its own loop instead of FireWhere because a spawned instance is released after the first
  // entry that runs, while one without a parent goes on to the next entry.
  for (size_t i = 0; i < list.size(); ++i) {
    const int32_t e = list[i];
    if (!enabledEntries.test(size_t(e))) continue;
    RunEffectChain(e);
    if (!Same(use)) return;
    // A spawned instance goes with its carrier: out of the parent's aura, off
    // the unit and back to the pool.
    if (parent != -1) {
      if (BattleGearInstance* p = BattleGearInstancePool::GetInstance(parent); p && p->InUse())
        p->RemoveFromAura(unit);
      // Leaving the aura may empty it and fire the parent's chains, which can release this
      // instance; releasing it again would hit a slot that is no longer this use.
      if (!Same(use)) return;
      BattleGearInstancePool::ReleaseInstance(this);
      return;
    }
  }
}

void BattleGearInstance::OnAnimationFinished(int32_t animation) {
  // Takes no unit and does not check the owner, so the caller has to pick the instances whose unit
  // finished the animation.
  FireWhere(gear_category::kAnimation, [animation](const Entry& e) { return e.animation == animation; });
}
