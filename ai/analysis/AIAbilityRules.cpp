/*
 * Decides whether an AI unit uses one piece of battle gear at a given moment of play, and gives
 * the order if it does. Run finds the rule for the gear and moment in a table built on first use,
 * checks that the unit is alive and the gear has a state, then calls it. A rule tests the gear's
 * readiness, lists units or buildings around a point, counts or ranks them, and ends in an action
 * that returns true, so the result normally tells whether this gear acted. The lists are shared
 * scratch space, so a count must be taken before the next search fills the same list.
 */
#include "ai/analysis/AIAbilityRules.h"

#include <type_traits>
#include <vector>

#include "ai/AIPlayer.h"
#include "ai/AIObjectLists.h"
#include "ai/AIServices.h"
#include "ai/warparty/AIWorldQueries.h"
#include "ai/warparty/WarParty.h"
#include "buildings/Building.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_Vector.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborder.h"

namespace {

using Moment = AIAbilityUser::Moment;
using Ctx = AIAbilityRules::Context;
using GearState = AIAbilityUser::GearState;

// Handed to every gear order issued below; switching off goes through the gear access function
// instead and takes no such flag.
constexpr uint32_t kReplace = 1;
// Aimed gear orders go out as a player's gear command does, without picking
// fights on the way: a unit's own search for enemies runs before its order's
// step, and a fight it starts would hold the gear order behind it until the
// fight is over, long after the moment the rule chose it for.
constexpr uint8_t kNoAutoEngage = 1;
// Past any map: the index clamps the walk to the map.
constexpr float kAbilityRulesWholeMap = 1.0e9f;
// cos 30 degrees: the half angle of gear 22's cone.
constexpr float kCos30 = 0.8660254f;

// ---- things ----

bool AbilityRulesLiveActive(const Unit& u) { return !u.IsFree() && !u.IsDeadOrDying() && !object_handle::IsInactive(u.handle); }

// The kind is checked before the lookup, so a building's handle gives null here. Life is not
// tested: rules that need a living target call AbilityRulesLiveUnit or test it themselves.
Unit* AbilityRulesAsUnit(ObjectHandle h) {
  if (h == object_handle::kNone || object_handle::KindOf(h) != object_handle::kUnit) return nullptr;
  return GetUnitByHandle(h);
}

Building* AsBuilding(ObjectHandle h) {
  if (h == object_handle::kNone || object_handle::KindOf(h) != object_handle::kBuilding) return nullptr;
  return GetBuildingByHandle(h);
}

// Null covers an empty handle, another kind of object, a failed lookup and a unit that is free,
// dying or inactive, so callers need only one test.
Unit* AbilityRulesLiveUnit(ObjectHandle h) {
  Unit* u = AbilityRulesAsUnit(h);
  return u && AbilityRulesLiveActive(*u) ? u : nullptr;
}

// Where a unit or building stands; false for anything else or nothing.
bool PositionOf(ObjectHandle h, Z_Vector& out) {
  if (const Unit* u = AbilityRulesAsUnit(h)) {
    out = u->position;
    return true;
  }
  if (const Building* b = AsBuilding(h)) {
    out = b->position;
    return true;
  }
  return false;
}

// Squared distance on the ground plane; height is left out. Callers compare it with a squared
// radius, which saves the root: within 10 means at most 100.
float AbilityRulesD2(const Z_Vector& a, const Z_Vector& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

bool SpecialType(const Unit& u) { return u.unitType && u.unitType->unitTypeFlag2 != 0; }
// A unit without a type rates 0, and BestByRating never picks a rating of 0.
int32_t Rating(const Unit& u) { return u.unitType ? u.unitType->typeRating : 0; }
bool FlagA(const Unit& u) { return u.unitType && u.unitType->unitFlag1 != 0; }
float Health(const Unit& u) { return u.GetHealthFraction(); }
// Both states count as idle, so a unit holding its ground passes. Gear28Attacked later tells the
// two apart.
bool Idle(const Unit& u) {
  return u.orderController.state == UnitOrderController::kNormal || u.orderController.state == UnitOrderController::kHold;
}
bool Mobile(const Unit& u) { return u.canMove != 0; }
bool Melee(const Unit& u) { return u.meleeMode != 0; }
bool DetectorWithBit(const Unit& u, uint32_t bit) { return u.IsDetector() && (u.detectionFlags & (1u << bit)) != 0; }

// An instance of the gear definition acts on the unit.
bool AffectedBy(const Unit& u, int32_t definition) {
  for (uint32_t i = 0; i < u.gearInstances.Count(); ++i) {
    // The list holds references into the instance pool, so each one is looked up and must still be
    // in use before its definition is compared.
    const BattleGearInstance* g = BattleGearInstancePool::GetInstance(u.gearInstances.At(i));
    if (g && g->InUse() && g->definitionIndex == definition) return true;
  }
  return false;
}

// Raised by something: an effect another gave it, more armour or more damage.
bool Strengthened(const Unit& u) {
  // Either raised value settles the answer without walking the gear instances.
  if (u.armourBonus > 0.0f || u.damageMultiplier > 1.0f) return true;
  for (uint32_t i = 0; i < u.gearInstances.Count(); ++i) {
    const BattleGearInstance* g = BattleGearInstancePool::GetInstance(u.gearInstances.At(i));
    // An instance counts only when a unit, a building or another object is recorded as its giver;
    // one with no giver at all does not make the unit strengthened.
    if (g && g->InUse() &&
        (g->giverUnit != object_handle::kNone || g->giverBuilding != object_handle::kNone ||
         g->giverObject != object_handle::kNone))
      return true;
  }
  return false;
}

bool HasMissileWeapon(const Unit& u) { return u.GetMissileWeaponType() != -1; }

// The unit carries gear its owner bought.
bool CarriesBoughtGear(const Unit& u) {
  const Player* p = PlayerManager::GetPlayer(u.owner);
  if (!p) return false;
  for (int32_t i = 0; i < Unit::kMaxBattleGear; ++i) {
    const int32_t gear = u.BattleGearAt(i);
    // The first negative entry ends the list, so gear slots are taken as filled from the front
    // without gaps.
    if (gear < 0) break;
    // The bit count is checked first, because a gear index beyond the owner's purchase set must
    // not be tested in it.
    if (uint32_t(gear) < p->purchasedBattleGear.BitCount() && p->purchasedBattleGear.Test(uint32_t(gear))) return true;
  }
  return false;
}

// Its front suborder engages, closes on or strikes the target unit.
bool AttackingUnit(const Unit& u, const Unit& target) {
  const UnitSuborder* s = u.orderController.GetFrontSuborder();
  if (!s || !(s->type == 6 || s->type == 7 || s->type == UnitSuborder::kStrikeUnit)) return false;
  // Slot and generation must both match. The slot alone could belong to a later unit that took
  // over the place of the one the suborder was aimed at.
  return object_handle::SlotOf(s->GetDataUnitID()) == object_handle::SlotOf(target.handle) &&
         object_handle::GenerationOf(s->GetDataUnitID()) == object_handle::GenerationOf(target.handle);
}

// ---- neighbourhoods ----

// Scratch lists, one per use within a rule (main thread only).
std::vector<Unit*> g_units, g_around;
std::vector<Building*> g_buildings;

// With visibleOnly set, a hidden enemy counts only once it is revealed to the player; without it,
// hidden enemies count too. Rules choose between the two, so changing the flag changes what the AI
// reacts to.
bool EnemyUnit(int32_t player, const Unit& u, bool visibleOnly) {
  if (!AIWorldQueries::IsCountableUnit(u) || !PlayerManager::AreEnemies(player, u.owner)) return false;
  return !visibleOnly || !u.IsHidden() || u.IsRevealedToPlayer(player);
}
bool AlliedUnit(int32_t player, const Unit& u) {
  return AIWorldQueries::IsCountableUnit(u) && PlayerManager::AreAllied(player, u.owner);
}

// The whole map's things in the index's order, filtered by distance and test.
template <class Thing, class Test>
void WalkWholeMap(SpatialIndexes::Which which, const Z_Vector& p, float r, std::vector<Thing*>& list, Test test) {
  list.clear();
  ObjectIntervalIndex& index = SpatialIndexes::Get(which);
  // Written as a negated comparison so that a NaN radius is turned away along with a negative one.
  // The list is already cleared, so the caller sees an empty result.
  if (!index.IsSetUp() || !(r >= 0.0f)) return;
  struct Context {
    std::vector<Thing*>* list;
    Test* test;
    Z_Vector at;
    float r2;
  } c{&list, &test, p, r * r};
  // The callback captures nothing and gets its list, test, centre and squared radius through the
  // user pointer. These are locals of this function, so the walk must finish before it returns.
  index.ForEachInRect(
      [](uint32_t value, void* user) {
        Context& c = *static_cast<Context*>(user);
        Thing* t;
        if constexpr (std::is_same_v<Thing, Unit>) {
          // Only the slot bits of the index value are kept and the unit kind is put in, which
          // makes a handle fit for a lookup by slot. No generation is compared, so a free slot has
          // to be dropped by hand below.
          t = GetUnitSlotByHandle((value & object_handle::kSlotMask) |
                                  (object_handle::kUnit << object_handle::kKindShift));
          if (t && t->IsFree()) t = nullptr;
        } else {
          t = GetBuildingSlotByHandle((value & object_handle::kSlotMask) |
                                      (object_handle::kBuilding << object_handle::kKindShift));
        }
        // Distance is tested first, so the costlier test runs only for things in range. The edge
        // counts as inside: with r 10, a unit exactly 10 away is kept.
        if (t && AbilityRulesD2(c.at, t->position) <= c.r2 && (*c.test)(*t)) c.list->push_back(t);
        return true;
      },
      &c, Z_Rect(-kAbilityRulesWholeMap, -kAbilityRulesWholeMap, kAbilityRulesWholeMap, kAbilityRulesWholeMap), false);
}

// Fills the list in one of two ways, by a radius query or by walking the whole map, depending on a
// global switch. On the whole-map path a player number out of range gives an empty list, since the
// enemy test needs a real player.
void Enemies(int32_t player, const Z_Vector& p, float r, bool visibleOnly, std::vector<Unit*>& out) {
  if (!AIAbilityUser::WholeMapWalks()) return AIWorldQueries::ListEnemyUnitsInRadius(player, p, r, out, visibleOnly);
  if (player < 0 || player >= PlayerManager::kPlayerCount) return out.clear();
  WalkWholeMap<Unit>(SpatialIndexes::kUnits, p, r, out,
                     [&](const Unit& u) { return EnemyUnit(player, u, visibleOnly); });
}

// The result is not filtered against the acting unit. Rules that must leave it out, such as
// AlliesReady and Gear42, compare addresses themselves.
void Allies(int32_t player, const Z_Vector& p, float r, std::vector<Unit*>& out) {
  if (!AIAbilityUser::WholeMapWalks()) return AIWorldQueries::ListAlliedUnitsInRadius(player, p, r, out);
  if (player < 0 || player >= PlayerManager::kPlayerCount) return out.clear();
  WalkWholeMap<Unit>(SpatialIndexes::kUnits, p, r, out, [&](const Unit& u) { return AlliedUnit(player, u); });
}

void EnemyBuildings(int32_t player, const Z_Vector& p, float r, std::vector<Building*>& out) {
  if (!AIAbilityUser::WholeMapWalks()) return AIWorldQueries::ListEnemyBuildingsInRadius(player, p, r, out);
  if (player < 0 || player >= PlayerManager::kPlayerCount) return out.clear();
  WalkWholeMap<Building>(SpatialIndexes::kBuildings, p, r, out, [&](const Building& b) {
    return AIWorldQueries::IsCountableBuilding(b) && PlayerManager::AreEnemies(player, b.GetOwner());
  });
}

void AlliedBuildings(int32_t player, const Z_Vector& p, float r, std::vector<Building*>& out) {
  if (!AIAbilityUser::WholeMapWalks()) return AIWorldQueries::ListAlliedBuildingsInRadius(player, p, r, out);
  if (player < 0 || player >= PlayerManager::kPlayerCount) return out.clear();
  WalkWholeMap<Building>(SpatialIndexes::kBuildings, p, r, out, [&](const Building& b) {
    return AIWorldQueries::IsCountableBuilding(b) && PlayerManager::AreAllied(player, b.GetOwner());
  });
}

template <class Thing, class Test>
int32_t CountIf(const std::vector<Thing*>& list, Test test) {
  int32_t n = 0;
  for (Thing* t : list)
    if (test(*t)) ++n;
  return n;
}

// Overwrites g_units, so a rule must be done with that list before calling this.
int32_t VisibleEnemies(const Ctx& c, const Z_Vector& p, float r) {
  Enemies(c.player, p, r, true, g_units);
  return int32_t(g_units.size());
}

// Best by rating: list order, the best starting at 0, only a strictly higher
// rating replacing it.
template <class Test>
Unit* BestByRating(const std::vector<Unit*>& list, Test test) {
  Unit* best = nullptr;
  int32_t bar = 0;
  for (Unit* u : list)
    if (Rating(*u) > bar && test(*u)) {
      best = u;
      bar = Rating(*u);
    }
  return best;
}

// ---- gear usability ----

bool AbilityRulesState(const Ctx& c, GearState& s) {
  // False when no state function is installed, which makes every readiness check below fail and
  // keeps all gear unused.
  const AIAbilityUser::GearAccess& g = AIAbilityUser::Gear();
  return g.state && g.state(c.unit, c.gear, s);
}

bool Bought(const Ctx& c) { return c.owner.HasPurchased(c.gear); }

// Gear that works without a target has targeting kind 2. It must be off, charged, ready, usable
// and bought by the owner. Gear that is already active fails here, so a toggle is not switched on
// twice.
bool ForActivation(const Ctx& c) {
  GearState s;
  return AbilityRulesState(c, s) && s.targetingKind == 2 && !s.active && !s.recharging && s.ready && s.canUse && Bought(c);
}

// The counterpart of ForActivation for toggles: the gear must be active now instead of inactive,
// while the other conditions stay the same.
bool ForSwitchOff(const Ctx& c) {
  GearState s;
  return AbilityRulesState(c, s) && s.targetingKind == 2 && s.toggle && s.active && !s.recharging && s.ready && s.canUse &&
         Bought(c);
}

// Targeting kind 1 is gear that needs a unit, a building or a place. The three checks below build
// on this and then ask the gear access function about the target itself.
bool Aimable(const Ctx& c) {
  GearState s;
  return AbilityRulesState(c, s) && s.targetingKind == 1 && !s.active && !s.recharging && s.ready && s.canUse && Bought(c);
}

// withRange is passed on to the target check. Rules that pass false leave range out of that
// question and may order gear on a target that would fail with it.
bool OnUnitOk(const Ctx& c, const Unit& target, bool withRange) {
  const AIAbilityUser::GearAccess& g = AIAbilityUser::Gear();
  return Aimable(c) && g.unitTarget && g.unitTarget(c.unit, c.gear, target, withRange);
}

bool OnBuildingOk(const Ctx& c, const Building& target, bool withRange) {
  const AIAbilityUser::GearAccess& g = AIAbilityUser::Gear();
  return Aimable(c) && g.buildingTarget && g.buildingTarget(c.unit, c.gear, target, withRange);
}

bool AtOk(const Ctx& c, const Z_Vector& p) {
  const AIAbilityUser::GearAccess& g = AIAbilityUser::Gear();
  return Aimable(c) && g.locationTarget && g.locationTarget(c.unit, c.gear, p, true);
}

float IndicatorRadius(const Ctx& c) {
  GearState s;
  return AbilityRulesState(c, s) ? s.indicatorRadius : 0.0f;
}

// ---- actions ----

const char kMomentLetters[] = "ABCDEFGHU";

// Counts the use, traces it if tracing is on, and returns true so that a rule can end in "&&
// Activate(c)". The moment indexes kMomentLetters, so the letters must stay in the order of the
// enum.
bool Used(const Ctx& c, const char* action) {
  ++c.user.uses;
  if (AIServices::Tracing())
    AIServices::Trace("%d gear use: unit %u (type %d) gear %d %s at moment %c", c.player, c.unit.handle,
                      c.unit.typeId, c.gear, action, kMomentLetters[c.moment]);
  return true;
}

bool Activate(const Ctx& c) {
  UnitOrderPool::IssueBattleGearActivate(&c.unit, uint32_t(c.gear), kReplace, 0);
  return Used(c, "activate");
}

bool OnUnit(const Ctx& c, const Unit& target) {
  UnitOrderPool::IssueBattleGearTargetUnitOnObject(&c.unit, &target, uint32_t(c.gear), kNoAutoEngage, 0, kReplace, 0);
  return Used(c, "on unit");
}

bool OnBuilding(const Ctx& c, const Building& target) {
  UnitOrderPool::IssueBattleGearTargetBuildingOnObject(&c.unit, &target, uint32_t(c.gear), kNoAutoEngage, 0, kReplace,
                                                       0);
  return Used(c, "on building");
}

bool AtLocation(const Ctx& c, const Z_Vector& p) {
  UnitOrderPool::IssueBattleGearTargetLocationAt(&c.unit, p, uint32_t(c.gear), kNoAutoEngage, 0, kReplace, 0);
  return Used(c, "at location");
}

bool SwitchOff(const Ctx& c) {
  const AIAbilityUser::GearAccess& g = AIAbilityUser::Gear();
  if (g.switchOff) g.switchOff(c.unit, c.gear);
  return Used(c, "switch off");
}

// ---- the rules ----

// X for A, C, D, E; T for B.
ObjectHandle XOrT(const Ctx& c) { return c.moment == AIAbilityUser::kAlerted ? c.t : c.x; }

bool Gear0(const Ctx& c) {
  const Unit* k = AbilityRulesAsUnit(XOrT(c));
  // Only at the attacked moment is the target also required to be alive and active; at the other
  // moments a unit that can be looked up goes on to the target check.
  if (!k || (c.moment == AIAbilityUser::kAttacked && !AbilityRulesLiveActive(*k))) return false;
  if (SpecialType(*k) || !(Health(*k) >= 0.15f) || !OnUnitOk(c, *k, true)) return false;
  // An attack order can name a unit the player does not see at present, so sight is checked at
  // this moment only.
  if (c.moment == AIAbilityUser::kAttackOrder && !AIServices::UnitInLOS(c.player, *k)) return false;
  return OnUnit(c, *k);
}

bool Gear2(const Ctx& c) { return ForActivation(c) && VisibleEnemies(c, c.unit.position, 5.0f) >= 3 && Activate(c); }

bool Gear6Crowd(const Ctx& c) {
  if (!ForActivation(c)) return false;
  Allies(c.player, c.unit.position, 8.0f, g_units);
  return g_units.size() > 2 && Activate(c);
}

bool PlainActivate(const Ctx& c) { return ForActivation(c) && Activate(c); }

// No visible enemy within 10 is a detector with the bit.
bool NoDetectorNear(const Ctx& c, uint32_t bit) {
  Enemies(c.player, c.unit.position, 10.0f, true, g_units);
  return CountIf(g_units, [&](const Unit& e) { return DetectorWithBit(e, bit); }) == 0;
}

// Switches on at 0.3 health or more, while Gear7Off switches off at 0.1 or less. In between, say
// at 0.2, neither acts, so the gear does not flip back and forth around one threshold.
bool Gear7On(const Ctx& c) {
  return ForActivation(c) && Health(c.unit) >= 0.3f && NoDetectorNear(c, 1) && Activate(c);
}

bool Gear7Off(const Ctx& c) { return ForSwitchOff(c) && Health(c.unit) <= 0.1f && SwitchOff(c); }

bool Gear9(const Ctx& c) {
  const Unit* k = AbilityRulesLiveUnit(XOrT(c));
  if (!k || !AtOk(c, k->position)) return false;
  const float r = IndicatorRadius(c);
  Enemies(c.player, k->position, r, false, g_units);
  // Counted before the next search, which reuses g_units. Units already under effect 15 (enemies)
  // or 14 (allies) are left out.
  const int32_t e = CountIf(g_units, [](const Unit& u) { return !AffectedBy(u, 15); });
  Allies(c.player, k->position, r, g_units);
  const int32_t f = CountIf(g_units, [](const Unit& u) { return !AffectedBy(u, 14); });
  // Needs two enemies and five units in all: 2 enemies with 3 allies pass, 1 enemy with 9 allies
  // does not.
  return e >= 2 && e + f >= 5 && AtLocation(c, k->position);
}

bool Gear11(const Ctx& c) {
  Enemies(c.player, c.unit.position, 15.0f, true, g_around);
  const Unit* choice = nullptr;
  int32_t bar = 0;
  for (const Unit* u : g_around) {
    if (!OnUnitOk(c, *u, true)) continue;
    if (!FlagA(*u)) {
      choice = u;
      bar = Rating(*u);
    } else if (Rating(*u) > bar) {
      choice = u;
    }
  }
  return choice && OnUnit(c, *choice);
}

bool CrowdOfIdleMobile(const Ctx& c) {
  if (!ForActivation(c)) return false;
  Enemies(c.player, c.unit.position, 7.0f, false, g_units);
  return CountIf(g_units, [](const Unit& u) { return Mobile(u) && Idle(u); }) >= 3 && Activate(c);
}

bool Gear17(const Ctx& c) {
  if (!ForActivation(c)) return false;
  Enemies(c.player, c.unit.position, 15.0f, true, g_units);
  return CountIf(g_units, [](const Unit& u) { return !AffectedBy(u, 85); }) >= 3 && Activate(c);
}

bool Gear18(const Ctx& c) {
  // Uses g_around for the candidates. Health must be at least 0.3 and the target check leaves
  // range out, unlike Gear20.
  Enemies(c.player, c.unit.position, 15.0f, true, g_around);
  const Unit* best =
      BestByRating(g_around, [&](const Unit& u) { return Health(u) >= 0.3f && OnUnitOk(c, u, false); });
  return best && OnUnit(c, *best);
}

bool Gear19(const Ctx& c) {
  if (!ForActivation(c)) return false;
  Allies(c.player, c.unit.position, 12.0f, g_units);
  // With no ally left who lacks effect 30, the gear would add nothing, so the threats are not even
  // counted.
  if (CountIf(g_units, [](const Unit& u) { return !AffectedBy(u, 30); }) < 1) return false;
  Enemies(c.player, c.unit.position, 20.0f, false, g_units);
  int32_t threats = CountIf(g_units, [](const Unit& u) { return HasMissileWeapon(u); });
  EnemyBuildings(c.player, c.unit.position, 20.0f, g_buildings);
  threats += CountIf(g_buildings, [](const Building& b) { return b.IsArmed(); });
  // Enemy missile units and armed enemy buildings add up: 2 units and 1 building make 3, which is
  // enough.
  return threats > 2 && Activate(c);
}

bool Gear20(const Ctx& c) {
  Enemies(c.player, c.unit.position, 15.0f, true, g_around);
  const Unit* best = BestByRating(g_around, [&](const Unit& u) { return !AffectedBy(u, 32) && OnUnitOk(c, u, true); });
  return best && OnUnit(c, *best);
}

bool Gear21(const Ctx& c) {
  AlliedBuildings(c.player, c.unit.position, 10.0f, g_buildings);
  for (const Building* b : g_buildings) {
    // Only the player's own buildings of type 1 are considered; an ally's building is passed over
    // even though the list holds it.
    if (b->GetOwner() != c.player || b->GetType() != 1 || !OnBuildingOk(c, *b, true)) continue;
    Allies(c.player, b->position, 10.0f, g_units);
    // The first building in list order with at least two allies at 0.7 health or less within 10 of
    // it is taken at once, not the one with the most. Filling g_units here leaves the g_buildings
    // walk intact.
    if (CountIf(g_units, [](const Unit& u) { return Health(u) <= 0.7f; }) > 1) return OnBuilding(c, *b);
  }
  Allies(c.player, c.unit.position, 10.0f, g_units);
  const Unit* lowest = nullptr;
  for (const Unit* u : g_units) {
    if (!(Health(*u) < 0.7f) || !OnUnitOk(c, *u, true)) continue;
    // The unit itself goes first as soon as the walk meets it, if it is below 0.7 health and a
    // valid target, even when another ally is worse off. Otherwise the lowest health wins.
    if (u == &c.unit) return OnUnit(c, c.unit);
    if (!lowest || Health(*u) < Health(*lowest)) lowest = u;
  }
  return lowest && OnUnit(c, *lowest);
}

bool Gear22(const Ctx& c) {
  if (!ForActivation(c)) return false;
  Z_Vector forward;
  c.unit.GetForwardVector(forward, false);
  const float fx = forward.x, fy = forward.y;
  const float f2 = fx * fx + fy * fy;
  // A unit facing straight up or down, or with no direction, has no heading on the ground, so
  // there is no cone to test.
  if (!(f2 > 0.0f)) return false;
  Enemies(c.player, c.unit.position, 10.0f, true, g_units);
  const Z_Vector& p = c.unit.position;
  const int32_t ahead = CountIf(g_units, [&](const Unit& u) {
    const float vx = u.position.x - p.x, vy = u.position.y - p.y;
    const float v2 = vx * vx + vy * vy;
    // An enemy on the very same spot has no direction from the unit and counts as ahead.
    if (v2 == 0.0f) return true;
    const float dot = fx * vx + fy * vy;
    // cos(angle) >= cos 30, compared squared without a root.
    return dot > 0.0f && dot * dot >= kCos30 * kCos30 * f2 * v2;
  });
  return ahead > 2 && Activate(c);
}

bool Gear23(const Ctx& c) {
  const Unit* k = AbilityRulesLiveUnit(XOrT(c));
  return k && Strengthened(*k) && AtOk(c, k->position) && !AffectedBy(*k, 50) && AtLocation(c, k->position);
}

bool Gear24Self(const Ctx& c) {
  // When attacked, a busy unit keeps its present order, since the gear order is issued with the
  // replace flag. At the other moment this rule serves, being busy does not matter.
  if (c.moment == AIAbilityUser::kAttacked && !Idle(c.unit)) return false;
  return OnUnitOk(c, c.unit, true) && !AffectedBy(c.unit, 54) && OnUnit(c, c.unit);
}

bool Gear24Other(const Ctx& c) {
  const Unit* x = AbilityRulesLiveUnit(c.x);
  return x && x != &c.unit && Health(*x) < 0.5f && OnUnitOk(c, *x, true) && !AffectedBy(*x, 54) && OnUnit(c, *x);
}

bool Gear28Attacked(const Ctx& c) {
  const Unit* x = AbilityRulesLiveUnit(c.x);
  if (!x || !Melee(*x) || !Idle(c.unit)) return false;
  // A unit on hold may use the gear whatever the attacker is doing. One in the normal state needs
  // the attacker's order state to be 0.
  if (c.unit.orderController.state != UnitOrderController::kHold && x->orderController.state != 0) return false;
  return AttackingUnit(c.unit, *x) && OnUnitOk(c, *x, false) && OnUnit(c, *x);
}

// Drops the melee, idle and suborder tests of Gear28Attacked: a valid unit target is enough at
// this moment.
bool Gear28Hit(const Ctx& c) {
  const Unit* x = AbilityRulesAsUnit(c.x);
  return x && OnUnitOk(c, *x, false) && OnUnit(c, *x);
}

// Gears 30 and 47: U's own position or a second point, whichever holds more
// visible enemies within the radius; at least 4 are needed.
bool TwoPoints(const Ctx& c, float r) {
  // Copied because both points are judged before an order is issued. A point that fails its target
  // check scores 0.
  const Z_Vector own = c.unit.position;
  const bool firstOk = AtOk(c, own);
  const int32_t e1 = firstOk ? VisibleEnemies(c, own, r) : 0;
  Z_Vector second;
  const bool secondOk = PositionOf(XOrT(c), second) && AtOk(c, second);
  const int32_t e2 = secondOk ? VisibleEnemies(c, second, r) : 0;
  // The unit's own position must win outright. With 5 enemies at each point and both usable, the
  // second point is taken; with 5 and 3, its own.
  if (firstOk && e2 < e1) return e1 >= 4 && AtLocation(c, own);
  return secondOk && e2 >= 4 && AtLocation(c, second);
}
bool Gear30(const Ctx& c) { return TwoPoints(c, 10.0f); }
bool Gear47(const Ctx& c) { return TwoPoints(c, 6.0f); }

bool Gear31Update(const Ctx& c) {
  return ForActivation(c) && c.unit.orderController.GetFrontSuborderType() == 0 &&
         VisibleEnemies(c, c.unit.position, 20.0f) == 0 && Activate(c);
}

// Activates, and still lets the next slot act.
bool Gear31SetOff(const Ctx& c) {
  if (ForActivation(c)) Activate(c);
  return false;
}

bool Gear32Attacked(const Ctx& c) {
  const Unit* x = AbilityRulesAsUnit(c.x);
  // A unit that also carries gear 4 never activates through this rule or Gear32Order.
  return ForActivation(c) && x && Melee(*x) && !c.unit.HasBattleGear(4) && Activate(c);
}

bool Gear32Order(const Ctx& c) {
  const Unit* x = AbilityRulesAsUnit(c.x);
  return ForActivation(c) && !c.unit.HasBattleGear(4) && x && AbilityRulesD2(c.unit.position, x->position) <= 100.0f &&
         Activate(c);
}

// More than one allied unit within 20 other than U is mobile and idle.
bool AlliesReady(const Ctx& c) {
  Allies(c.player, c.unit.position, 20.0f, g_units);
  // The acting unit is left out by address, so two other allies are needed.
  return CountIf(g_units, [&](const Unit& u) { return &u != &c.unit && Mobile(u) && Idle(u); }) > 1;
}

bool Gear33On(const Ctx& c) {
  if (!ForActivation(c) || !AlliesReady(c)) return false;
  // Below 0.3 health the number of enemies no longer matters; ready allies alone are enough.
  // Otherwise four mobile, idle enemies without effects 68 and 69 are needed within 10.
  if (Health(c.unit) < 0.3f) return Activate(c);
  Enemies(c.player, c.unit.position, 10.0f, true, g_units);
  return CountIf(g_units, [](const Unit& u) {
           return Mobile(u) && Idle(u) && !AffectedBy(u, 68) && !AffectedBy(u, 69);
         }) >= 4 &&
         Activate(c);
}

bool Gear33Off(const Ctx& c) {
  if (!ForSwitchOff(c)) return false;
  Enemies(c.player, c.unit.position, 10.0f, false, g_units);
  const int32_t held = CountIf(g_units, [](const Unit& u) { return AffectedBy(u, 68) || AffectedBy(u, 69); });
  // With no enemy held by effect 68 or 69, the gear goes off only once health is back to 0.7.
  // While some are held, it stays on as long as enough allies are ready to make use of it.
  if (held == 0) return Health(c.unit) >= 0.7f && SwitchOff(c);
  return !AlliesReady(c) && SwitchOff(c);
}

bool Gear34(const Ctx& c) { return ForActivation(c) && VisibleEnemies(c, c.unit.position, 10.0f) > 2 && Activate(c); }

// The unit fills no war-party slot meant for the type.
bool OutsideSlotOfType(const Ctx& c, const Unit& u, int32_t type) {
  // False only for a unit found in its party in a slot meant for the given type. No party, an
  // unknown party or no matching member all count as outside, so such a unit stays available to
  // Gear36.
  if (u.warPartyId == -1) return true;
  const WarParty* party = c.owner.warParties.FindWarParty(u.warPartyId);
  if (!party) return true;
  for (auto* m = party->members.Head(); m; m = m->next)
    if (m->value.unit == u.handle) return m->value.unitType != type;
  return true;
}

bool Gear36(const Ctx& c) {
  constexpr int32_t kType = 52;
  int32_t owned = 0;
  AIObjectLists::UnitCursor cursor;
  for (Unit* u = AIObjectLists::FirstUnit(c.player, cursor); u; u = AIObjectLists::NextUnit(c.player, cursor))
    if (u->typeId == kType && !u->IsDeadOrDying()) ++owned;
  // At least four living units of this type must be owned before one is chosen as a target.
  if (owned <= 3) return false;
  Allies(c.player, c.unit.position, 15.0f, g_units);
  const Unit* best = nullptr;
  // Starts below zero so that a unit at 0 health can still be chosen. Only strictly higher health
  // replaces the pick, so ties keep the earlier unit.
  float bestHealth = -1.0f;
  for (const Unit* u : g_units) {
    if (u->typeId != kType || !(Health(*u) > bestHealth) || !OutsideSlotOfType(c, *u, kType) ||
        !OnUnitOk(c, *u, false))
      continue;
    best = u;
    bestHealth = Health(*u);
  }
  return best && OnUnit(c, *best);
}

bool Gear37(const Ctx& c) { return ForActivation(c) && NoDetectorNear(c, 0) && Activate(c); }

bool Gear40(const Ctx& c) {
  const Unit* k = AbilityRulesAsUnit(XOrT(c));
  if (!k || !AtOk(c, k->position)) return false;
  Enemies(c.player, k->position, 10.0f, true, g_units);
  return CountIf(g_units, [](const Unit& u) { return CarriesBoughtGear(u); }) >= 2 && AtLocation(c, k->position);
}

bool Gear41(const Ctx& c) {
  // The unit's own need comes first, at below 0.4 health; others must be at 0.3 or less.
  if (Health(c.unit) < 0.4f && OnUnitOk(c, c.unit, true)) return OnUnit(c, c.unit);
  Allies(c.player, c.unit.position, 10.0f, g_units);
  const Unit* choice = nullptr;
  float best = 1.0f;
  bool closeChosen = false;
  for (const Unit* u : g_units) {
    const float h = Health(*u);
    if (!(h <= 0.3f) || !(h < best)) continue;
    const bool close = AbilityRulesD2(c.unit.position, u->position) <= 25.0f;
    // Once an ally within 5 is chosen, farther ones are ignored, however hurt. With a far one at
    // 0.25, then a near one at 0.2, then a far one at 0.1, the near one is kept. A near one must
    // still be worse off than the current pick to replace it.
    if (close || !closeChosen) {
      choice = u;
      best = h;
      closeChosen = closeChosen || close;
    }
  }
  // The target check comes after the choice, so if it fails no other ally is tried.
  return choice && OnUnitOk(c, *choice, false) && OnUnit(c, *choice);
}

bool Gear42(const Ctx& c) {
  if (!AffectedBy(c.unit, 91) && OnUnitOk(c, c.unit, true)) return OnUnit(c, c.unit);
  // At the attacked and alerted moments, other allies qualify only below 0.5 health; at the
  // remaining moment any ally without effect 91 does.
  const bool hurtOnly = c.moment == AIAbilityUser::kAttacked || c.moment == AIAbilityUser::kAlerted;
  Allies(c.player, c.unit.position, 15.0f, g_around);
  const Unit* best = BestByRating(g_around, [&](const Unit& u) {
    return &u != &c.unit && !AffectedBy(u, 91) && (!hurtOnly || Health(u) < 0.5f) && OnUnitOk(c, u, true);
  });
  return best && OnUnit(c, *best);
}

bool Gear43(const Ctx& c) {
  const Unit* k = AbilityRulesLiveUnit(XOrT(c));
  if (!k || !AtOk(c, k->position)) return false;
  Enemies(c.player, k->position, 10.0f, false, g_units);
  return CountIf(g_units, [](const Unit& u) { return !AffectedBy(u, 95); }) > 2 && AtLocation(c, k->position);
}

bool Gear45Event(const Ctx& c) {
  const Building* x = AsBuilding(c.x);
  if (!x || !x->IsArmed() || !OnBuildingOk(c, *x, false)) return false;
  // As in Gear0, the target of an attack order must be in the player's sight.
  if (c.moment == AIAbilityUser::kAttackOrder && !AIServices::BuildingInLOS(c.player, *x)) return false;
  return OnBuilding(c, *x);
}

bool Gear45Update(const Ctx& c) {
  EnemyBuildings(c.player, c.unit.position, 10.0f, g_buildings);
  const Building* best = nullptr;
  for (const Building* b : g_buildings)
    if (b->IsArmed() && (!best || b->GetHitPoints() > best->GetHitPoints()) && OnBuildingOk(c, *b, false)) best = b;
  return best && OnBuilding(c, *best);
}

bool Gear46(const Ctx& c) {
  Enemies(c.player, c.unit.position, 10.0f, true, g_around);
  const Unit* best =
      BestByRating(g_around, [&](const Unit& u) { return AttackingUnit(c.unit, u) && OnUnitOk(c, u, true); });
  // The unit already being attacked is preferred. Only if it is missing, unrated or not a valid
  // target does the highest-rated usable enemy take its place.
  if (!best) best = BestByRating(g_around, [&](const Unit& u) { return OnUnitOk(c, u, true); });
  return best && OnUnit(c, *best);
}

bool Gear54(const Ctx& c) {
  if (!ForActivation(c)) return false;
  Enemies(c.player, c.unit.position, 10.0f, true, g_units);
  return CountIf(g_units, [](const Unit& u) { return !AffectedBy(u, 113); }) >= 3 && Activate(c);
}

// ---- the table ----

struct Table {
  // Cleared to null first, so a gear and moment pair without a Set call has no rule and Find
  // returns null for it.
  AIAbilityRules::Rule rules[AIAbilityRules::kGearTypeCount][AIAbilityUser::kMomentCount] = {};

  // Each letter fills one column for the gear. A letter not in kMomentLetters is skipped silently,
  // and a second call for the same gear and moment replaces the first. The gear is not
  // range-checked, so it must stay below kGearTypeCount.
  void Set(int32_t gear, const char* moments, AIAbilityRules::Rule rule) {
    for (const char* m = moments; *m; ++m)
      for (int32_t i = 0; i < AIAbilityUser::kMomentCount; ++i)
        if (kMomentLetters[i] == *m) rules[gear][i] = rule;
  }

  Table() {
    Set(0, "ABCE", Gear0);
    Set(2, "AD", Gear2);
    // Gears such as 6 and 28 use different rules at different moments; their letters must not
    // overlap, or the later line wins.
    Set(6, "AC", Gear6Crowd);
    Set(6, "GH", PlainActivate);
    Set(7, "ABCD", Gear7On);
    Set(7, "U", Gear7Off);
    Set(9, "ABCE", Gear9);
    Set(11, "AB", Gear11);
    Set(13, "ACGH", PlainActivate);
    Set(15, "AB", CrowdOfIdleMobile);
    Set(27, "ABD", CrowdOfIdleMobile);
    Set(17, "AB", Gear17);
    Set(18, "AU", Gear18);
    Set(19, "AB", Gear19);
    Set(20, "U", Gear20);
    Set(21, "U", Gear21);
    Set(22, "AD", Gear22);
    Set(23, "AB", Gear23);
    Set(24, "AH", Gear24Self);
    Set(24, "B", Gear24Other);
    Set(28, "A", Gear28Attacked);
    Set(28, "D", Gear28Hit);
    Set(30, "AB", Gear30);
    Set(31, "U", Gear31Update);
    Set(31, "G", Gear31SetOff);
    Set(32, "A", Gear32Attacked);
    Set(32, "C", Gear32Order);
    Set(33, "A", Gear33On);
    Set(33, "U", Gear33Off);
    Set(34, "AD", Gear34);
    Set(35, "AD", Gear34);
    Set(36, "U", Gear36);
    Set(37, "ABCGH", Gear37);
    Set(40, "ABC", Gear40);
    Set(41, "U", Gear41);
    Set(42, "ABH", Gear42);
    Set(43, "ABC", Gear43);
    Set(45, "AC", Gear45Event);
    Set(45, "U", Gear45Update);
    Set(46, "ABC", Gear46);
    Set(47, "AB", Gear47);
    Set(54, "AB", Gear54);
  }
};

const Table& TheTable() {
  // Built on the first call and then only read, so the rules do not depend on the start-up order
  // of other globals.
  static const Table table;
  return table;
}

}  // namespace

// Out-of-range gear or moment gives null, the same answer as a pair without a rule, so Run needs
// one test for both.
AIAbilityRules::Rule AIAbilityRules::Find(int32_t gear, AIAbilityUser::Moment moment) {
  if (gear < 0 || gear >= kGearTypeCount || moment < 0 || moment >= AIAbilityUser::kMomentCount) return nullptr;
  return TheTable().rules[gear][moment];
}

bool AIAbilityRules::Run(const Context& context) {
  const Rule rule = Find(context.gear, context.moment);
  // The table is asked first because most of the work can be skipped without a rule. Rules then
  // rely on the acting unit being alive and active and do not test it again.
  if (!rule || !AbilityRulesLiveActive(context.unit)) return false;
  // A slot without a definition has no rule either.
  GearState s;
  if (!AbilityRulesState(context, s)) return false;
  return rule(context);
}
