// The small rules the orders ask of a unit before they engage: may it attack
// a target, has it a melee slot, which weapon it uses, where it guards, and
// the cargo drop and placement of workers and rescued units. Lockstep
// simulation code.
#include <cmath>

#include "database/DatabaseRecords.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "units/Unit.h"
#include "units/UnitAreaQuery.h"
#include "units/UnitCombatServices.h"
#include "units/UnitManager.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"

namespace {

using QueriesState = UnitOrderController::State;

constexpr int32_t kQueriesStandGround = 1, kQueriesGuardObject = 2, kQueriesGuardLocation = 3;
constexpr int32_t kQueriesSideGood = 1, kQueriesSideEvil = 2;
constexpr int32_t kFoodPileGood = 33, kFoodPileEvil = 34, kQueriesOrePileGood = 286, kQueriesOrePileEvil = 287;
// Placement flags: buildings, units, objects and work spots.
constexpr uint32_t kPlaceFlags = 39;
constexpr uint32_t kChargeTestFlags = 63;
// Both bits are also in kPlaceFlags, so a dropped pile is tested against fewer kinds of obstacle
// than a placed unit.
constexpr uint32_t kDropExactFlags = 5;
constexpr float kDropExactRadius = 0.5f;
constexpr float kQueriesDropSearchRadius = 4.0f;
constexpr float kRescueHalfSide = 12.0f;

UnitCombatServices& QueriesC() { return UnitCombatServices::Get(); }

// Without an installed sight test, the unit counts as seen.
bool InSight(int32_t player, const Unit& u) { return !QueriesC().unitInSight || QueriesC().unitInSight(player, u); }

float Distance3D(const Z_Vector& a, const Z_Vector& b) { return std::sqrt(Z_Vector::DistanceSquared(a, b)); }

bool QueriesPlacementFree(const Z_Vector& p, float radius, int32_t mask, uint32_t flags, const Unit* mover) {
  return !QueriesC().isPlacementFree || QueriesC().isPlacementFree(p, radius, mask, flags, mover);
}

bool QueriesFreeNear(const Z_Vector& centre, float radius, float maxRadius, int32_t mask, uint32_t flags, const Unit* mover,
              Z_Vector& out, const void*& set, int32_t& surface) {
  // Both results are reset before the search, so a caller can read a null set as "no walkable
  // surface". Without an installed search the centre itself is the answer.
  set = nullptr;
  surface = -1;
  if (!QueriesC().findFreeNear) {
    out = centre;
    return true;
  }
  return QueriesC().findFreeNear(centre, radius, maxRadius, mask, flags, mover, out, set, surface);
}

// The unit's heading in the ground plane (the turn of bone 0 follows it).
float QueriesHeading(const Unit& u) {
  // The z part is dropped before measuring from the +x axis, so a tilted unit yields a flat
  // heading.
  Z_Vector f;
  u.GetForwardVector(f, false);
  return Z_Vector::AngleToFull(Z_Vector{1.0f, 0.0f, 0.0f, 1.0f}, Z_Vector{f.x, f.y, 0.0f, 1.0f}, false);
}

}  // namespace

bool Unit::IsValidAttackTarget(const Unit& target) const {
  if (target.IsDeadOrDying() || IsBlinded()) return false;
  // A computer player skips the sight test but not the hidden test after it: a hidden target must
  // be revealed to the owner for either kind of player.
  const bool computer = QueriesC().isComputerPlayer && QueriesC().isComputerPlayer(owner);
  if (!computer && !InSight(owner, target)) return false;
  if (target.IsHidden() && !target.IsRevealedToPlayer(owner)) return false;
  if (UnitManager::IsInLimbo(&target)) return false;
  // Enemy status matters only for webbed units and grown egg sacs, which non-enemies may not
  // attack. Other targets pass whether or not they are enemies, so a caller that wants enemies
  // must test that separately.
  const bool enemy = UnitOrderServices::Enemies(owner, target.owner);
  const int32_t state = target.orderController.state;
  if (state == QueriesState::kWeb && !enemy) return false;
  if (target.IsInProtectedEggSac() && !enemy) return false;
  if (state == QueriesState::kLyingInWait) return false;
  return state != QueriesState::kPaused;
}

// Asks Allied, not Enemies as for units, and makes no sight test: a building is refused only when
// it is destroyed or allied, or when this unit is blinded.
bool Unit::IsValidBuildingTarget(const CombatSiteView& b) const {
  return !b.destroyed && !IsBlinded() && !UnitServices::Allied(b.owner, owner);
}

bool Unit::IsValidObjectTarget(const CombatSiteView& o) const {
  if (o.destroyed || IsBlinded()) return false;
  if (o.owner < 0 || o.owner > 9 || UnitServices::Allied(o.owner, owner)) return false;
  // An object hidden until known needs the owner's bit in the mask: owner 3 needs the bit worth 8.
  // The range check comes first because shifting a 32-bit value by a negative count or by 32 and
  // more is undefined.
  return !o.hiddenUntilKnown || (owner >= 0 && owner < 32 && ((o.knownByMask >> owner) & 1u));
}

bool Unit::IsMeleeType() const { return UnitCombatServices::Type(*this).meleeType; }

bool Unit::CanChargeIntoMelee() const { return IsMeleeType() && meleeCharge; }

// Only units that can charge into melee compete for slots; others get true at once. With a limit
// of 4, a target with 3 attackers accepts a new one, with 4 it accepts only a unit already in its
// list, and with 5 it refuses even a listed one.
bool Unit::IsMeleeSlotFree(const Unit& target) const {
  if (!CanChargeIntoMelee()) return true;
  const uint32_t limit = UnitCombatServices::Type(target).meleeAttackerLimit;
  const uint32_t count = target.meleeAttackers.Count();
  if (count > limit) return false;
  return count != limit || target.meleeAttackers.Find(GetHandle()) != nullptr;
}

bool Unit::IsImmuneToBlinding() const {
  return blindImmuneOverride || techniqueAbility[2] || (unitType && unitType->blindImmune);
}

bool Unit::IsImmuneToGearEffect() const {
  return gearEffectImmuneOverride || UnitCombatServices::Type(*this).immuneToGearEffect;
}

bool Unit::IsGuarding() const {
  const int32_t t = orderController.GetFrontOrderType();
  return t == kQueriesGuardObject || t == kQueriesGuardLocation;
}

// Returns false only when the front order is not a guard order. When the guarded unit or building
// is gone, dead or destroyed, the result is still true and the point is the guard's own position.
bool Unit::GetGuardPoint(Z_Vector& out) const {
  const UnitOrder* o = orderController.GetFrontOrder();
  if (!o || (o->type != kQueriesGuardObject && o->type != kQueriesGuardLocation)) return false;
  if (o->type == kQueriesGuardLocation) {
    out = Z_Vector{o->GetDataX(), o->GetDataY(), o->GetDataZ(), 1.0f};
    return true;
  }
  out = position;
  const uint32_t guarded = o->GetDataBaseObjectID();
  if (object_handle::KindOf(guarded) == object_handle::kUnit) {
    const Unit* g = GetUnitByHandle(guarded);
    if (g && !g->IsDeadOrDying()) out = g->position;
  } else if (object_handle::KindOf(guarded) == object_handle::kBuilding && QueriesC().buildingView) {
    CombatSiteView b;
    if (QueriesC().buildingView(guarded, b) && !b.destroyed) out = b.position;
  }
  return true;
}

// Passing -1 asks whether the unit has any rescuer at all; another value must match the stored
// handle exactly.
bool Unit::IsRescuerLinked(int32_t h) const {
  if (h == -1) return rescuer != object_handle::kNone;
  return rescuer == static_cast<ObjectHandle>(h);
}

bool Unit::IsDyingStart() const {
  return orderController.state == QueriesState::kDying && orderController.subState == 0;
}

bool Unit::IsWebbed() const { return orderController.state == QueriesState::kWeb; }

// Only the grown sac (sub-state 2) refuses hits; a growing one can be
// destroyed and holds no spider to free yet.
bool Unit::IsInProtectedEggSac() const {
  return orderController.state == QueriesState::kEggSac && orderController.subState == 2;
}

// The owner must be the same player, so an ally's pile does not count.
bool Unit::CanWorkAtObject(int32_t objectOwner, int32_t objectType) const {
  return objectOwner == owner && IsWorker() &&
         (objectType == kFoodPileGood || objectType == kFoodPileEvil || objectType == kQueriesOrePileGood ||
          objectType == kQueriesOrePileEvil);
}

// ---- weapon choice ----

void Unit::ChooseWeaponByDistance(float distance) {
  // A missile hold wins before weapon type or range is looked at. Otherwise a unit of melee type,
  // or one without a missile weapon, fights hand to hand. With a footprint radius of 1 and a
  // minimum range of 4, a distance of 5 selects the missile weapon and 4.9 selects melee.
  bool missile = missileHold != 0;
  if (!missile && !IsMeleeType() && GetMissileWeaponType() != -1)
    missile = distance >= footprintRadius + GetMissileMinRange();
  meleeMode = missile ? 0 : 1;
  missileMode = missile ? 1 : 0;
}

void Unit::ChooseWeaponForTarget(const Unit& target) {
  const bool hasMissile = GetMissileWeaponType() != -1;
  const float d = Distance3D(position, target.position);
  // Standing ground is settled here and returns early, so neither the placement test nor
  // missileHold is consulted. A unit without a missile weapon ends in melee mode.
  if (orderController.GetFrontOrderType() == kQueriesStandGround) {
    const float reach = footprintRadius + GetMeleeMaxRange() + GetMeleeMinRange();
    const bool melee = (d > reach && d <= reach + target.footprintRadius) || !hasMissile;
    meleeMode = melee ? 1 : 0;
    missileMode = melee ? 0 : 1;
    return;
  }
  if (CanChargeIntoMelee() && hasMissile) {
    // Nowhere to stand next to the target: shoot instead.
    const Z_Vector beside{target.position.x, target.position.y, target.position.z, 1.0f};
    if (!QueriesPlacementFree(beside, footprintRadius, pathRequest.movementMask, kChargeTestFlags, this)) {
      meleeMode = 0;
      missileMode = 1;
      return;
    }
  }
  // The distance is taken from the target's edge: centres 10 apart and a target radius of 2 give
  // 8.
  ChooseWeaponByDistance(d - target.footprintRadius);
}

// The hold outlasts this call: ChooseWeaponByDistance keeps choosing the missile weapon while
// missileHold is set.
void Unit::ForceMissileMode() {
  missileHold = 1;
  meleeMode = 0;
  missileMode = 1;
}

float Unit::GetAcquisitionRange() const {
  const UnitCombatServices::SearchValues v = UnitCombatServices::Search();
  const float f = typeId == 12 ? 0.5f : 1.0f;
  const float sight = GetSightRange();
  const int32_t st = orderController.GetFrontSuborderType();
  // A unit in one of these suborders that holds a work spot uses the second search distance,
  // capped by sight, and skips the missile-range minimum applied below.
  if ((st == 12 || st == 10 || st == 11) && workSpotReservation.spatialIndexEntry != kNoIndexEntry) {
    const float p = f * v.secondDistance;
    return sight < p ? sight : p;
  }
  const float p = f * (movedThisTick ? v.firstDistance : v.idleDistance);
  const float s = sight < p ? sight : p;
  // Missile range can lift the result above sight: sight 20, search distance 30 and missile range
  // 25 give 20 after the cap, then 25.
  const float missile = GetMissileMaxRange();
  return s > missile ? s : missile;
}

// ---- cargo and placement ----

void Unit::DropCargo() {
  // Harvest goes first: a unit carrying both loads drops only the harvest in this call and keeps
  // its supplies.
  const bool food = carriedHarvest > 0.0f;
  if (!food && !(carriedSupplies > 0.0f)) return;
  const int32_t side = UnitCombatServices::Type(*this).side;
  if (side != kQueriesSideGood && side != kQueriesSideEvil) return;
  const int32_t type = food ? (side == kQueriesSideGood ? kFoodPileGood : kFoodPileEvil)
                            : (side == kQueriesSideGood ? kQueriesOrePileGood : kQueriesOrePileEvil);
  Z_Vector at = position;
  // Tries the exact position, then a free spot within the search radius, and falls back to the
  // unit's own position, so a crowded area does not stop the drop.
  if (!QueriesPlacementFree(position, kDropExactRadius, pathRequest.movementMask, kDropExactFlags, this)) {
    const void* set;
    int32_t surface;
    if (!QueriesFreeNear(position, kDropExactRadius, kQueriesDropSearchRadius, pathRequest.movementMask, kDropExactFlags, this, at,
                  set, surface))
      at = position;
  }
  // A reference, so that the reset at the end empties whichever load was chosen, and only once the
  // pile exists.
  float& amount = food ? carriedHarvest : carriedSupplies;
  // No pile (the object pool is full): the unit keeps what it carries.
  if (!QueriesC().createPile || !QueriesC().createPile(type, owner, at, QueriesHeading(*this), amount)) return;
  amount = 0.0f;
}

// On failure the unit is left as it was. On success it is teleported, and if the spot lies on a
// walkable surface, that surface is recorded on the unit first.
bool Unit::PlaceUnitNearPosition(Unit& unit, const Z_Vector& point, float radius) {
  Z_Vector spot;
  const void* set = nullptr;
  int32_t surface = -1;
  if (!QueriesFreeNear(point, unit.footprintRadius, radius, unit.pathRequest.movementMask, kPlaceFlags, &unit, spot, set,
                surface))
    return false;
  if (set) {
    unit.currentSurface = set;
    unit.surfaceId = static_cast<uint32_t>(surface);
    unit.SetOnWalkableSurface(true);
  }
  unit.TeleportTo(spot);
  return true;
}

// ---- trapped units nearby ----

namespace {

ObjectHandle NearestTrapped(const Unit& named, const Unit& rescuer, bool (Unit::*trapped)() const) {
  // The static buffer is shared by all calls and overwritten by each, so this must not run nested
  // or on several threads.
  static Unit* found[UnitAreaQuery::kMaxUnits];
  const uint32_t n = UnitAreaQuery::GatherUnits(named.position, kRescueHalfSide, found, UnitAreaQuery::kMaxUnits);
  ObjectHandle best = object_handle::kNone;
  float bestDistance = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    const Unit& u = *found[i];
    if (u.IsDeadOrDying() || !(u.*trapped)()) continue;
    // A unit linked to another rescuer is skipped, while one already linked to this rescuer stays
    // a candidate, so a repeated search can find it again.
    if (u.rescuer != object_handle::kNone && u.rescuer != rescuer.handle) continue;
    // The area is centred on the named unit, but nearness is measured from the rescuer. On equal
    // distances the first unit gathered wins, so the result depends on the gathering order.
    const float d = Z_Vector::DistanceSquared(u.position, rescuer.position);
    if (best == object_handle::kNone || d < bestDistance) {
      best = u.GetHandle();
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

// The unit serves as both the search centre and the rescuer.
int32_t UnitManager::FindNearbyWebbedUnit(const Unit& unit) { return FindNearbyWebbedUnit(unit, unit); }

int32_t UnitManager::FindNearbyEggSac(const Unit& unit) { return FindNearbyEggSac(unit, unit); }

int32_t UnitManager::FindNearbyWebbedUnit(const Unit& named, const Unit& rescuer) {
  // When nothing is found, the result is kNone cast to a signed value.
  return static_cast<int32_t>(NearestTrapped(named, rescuer, &Unit::IsWebbed));
}

int32_t UnitManager::FindNearbyEggSac(const Unit& named, const Unit& rescuer) {
  return static_cast<int32_t>(NearestTrapped(named, rescuer, &Unit::IsInProtectedEggSac));
}
