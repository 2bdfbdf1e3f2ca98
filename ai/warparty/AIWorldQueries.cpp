/*
 * Answers the computer player's questions about what stands near a point: how many enemies or
 * allies, which ones, the nearest, or the best target for a list of focus entries. Each search
 * takes a square from the spatial index, turns the index's values into live units or buildings,
 * and then applies the exact distance and the caller's test. Distances are planar and compared
 * squared. The public methods check player and radius before searching, and bad input gives 0,
 * null or an empty list. Focus searches take their entries as priorities, so distance decides only
 * within one entry.
 */
#include "ai/warparty/AIWorldQueries.h"

#include <cfloat>
#include <cmath>
#include <type_traits>

#include "ai/AIServices.h"
#include "ai/warparty/AITypeClasses.h"
#include "ai/warparty/AttackFocusEntry.h"
#include "buildings/Building.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ArcCos.h"
#include "foundation/Z_Rect.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"

namespace {

// FLT_MAX is finite, so callers may pass it through the radius checks to search the whole map.
// Where it is squared it overflows to infinity, and any finite distance lies within that.
constexpr float kUnlimited = FLT_MAX;
constexpr float kDegreesPerRadian = 57.29578f;
// Past any map: the index clamps the walk to the map.
constexpr float kWorldQueriesWholeMap = 1.0e9f;

bool WorldQueriesValidPlayer(int32_t p) { return p >= 0 && p < PlayerManager::kPlayerCount; }

// Height is left out, and the result is squared, so whatever it is compared with must be squared
// too.
float WorldQueriesPlanarDistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return dx * dx + dy * dy;
}

// Keeps the slot bits of the index value and puts the unit kind in place of the rest. A slot that
// is free gives null, so callers see only units in use.
Unit* UnitOfValue(uint32_t value) {
  Unit* u = GetUnitSlotByHandle((value & object_handle::kSlotMask) |
                                (object_handle::kUnit << object_handle::kKindShift));
  return u && !u->IsFree() ? u : nullptr;
}

// Unlike UnitOfValue this lets free slots through; the test that follows must reject them, which
// IsCountableBuilding does.
Building* BuildingOfValue(uint32_t value) {
  return GetBuildingSlotByHandle((value & object_handle::kSlotMask) |
                                 (object_handle::kBuilding << object_handle::kKindShift));
}

// The square the index walks for a radius (unlimited: the whole map), one
// index quantum wider so that rounding never drops a thing at the edge; the
// exact distance test decides.
Z_Rect SquareFor(const ObjectIntervalIndex& index, const Z_Vector& p, float radius) {
  if (radius == kUnlimited) return Z_Rect(-kWorldQueriesWholeMap, -kWorldQueriesWholeMap, kWorldQueriesWholeMap, kWorldQueriesWholeMap);
  // With a radius of 10 and a quantum of 0.5 the square reaches 10.5 to each side of the point.
  const float h = radius + index.Quantum();
  return Z_Rect(p.x - h, p.y - h, p.x + h, p.y + h);
}

// Calls visit(thing) for every thing of the index's square in visiting order.
template <class Thing, class Visit>
void Walk(SpatialIndexes::Which which, const Z_Vector& p, float radius, Visit& visit) {
  // An index that isn't set up yet simply has nothing to visit, so searches come back empty.
  ObjectIntervalIndex& index = SpatialIndexes::Get(which);
  if (!index.IsSetUp()) return;
  struct Context {
    Visit* visit;
  } context{&visit};
  index.ForEachInRect(
      [](uint32_t value, void* user) {
        Context& c = *static_cast<Context*>(user);
        // Decided at compile time, because a visitor takes either units or buildings and the other
        // branch would not compile for it.
        if constexpr (std::is_same_v<Thing, Unit>) {
          if (Unit* u = UnitOfValue(value)) (*c.visit)(*u);
        } else {
          if (Building* b = BuildingOfValue(value)) (*c.visit)(*b);
        }
        return true;
      },
      &context, SquareFor(index, p, radius), false);
}

// A radius that counts: above 0 or exactly 0 (the point itself), finite.
bool UsableRadius(float r) { return r >= 0.0f && std::isfinite(r); }

bool IsEnemyUnit(int32_t player, const Unit& u, bool visibleOnly) {
  if (!AIWorldQueries::IsCountableUnit(u) || !PlayerManager::AreEnemies(player, u.owner)) return false;
  // A hidden unit still counts as visible once it is revealed to this player.
  return !visibleOnly || !u.IsHidden() || u.IsRevealedToPlayer(player);
}

bool IsAlliedUnit(int32_t player, const Unit& u) {
  return AIWorldQueries::IsCountableUnit(u) && PlayerManager::AreAllied(player, u.owner);
}

// A count does not depend on the order: the index's visit without putting
// its matches in order serves.
template <class Thing, class Test>
int32_t CountWithin(SpatialIndexes::Which which, const Z_Vector& p, float radius, Test test) {
  ObjectIntervalIndex& index = SpatialIndexes::Get(which);
  if (!index.IsSetUp()) return 0;
  struct Context {
    Test* test;
    Z_Vector at;
    float r2;
    int32_t count;
  } context{&test, p, radius * radius, 0};
  index.ForEachInRectRanked(
      [](uint32_t value, ObjectIntervalIndex::Rank, void* user) {
        Context& c = *static_cast<Context*>(user);
        Thing* t;
        if constexpr (std::is_same_v<Thing, Unit>) t = UnitOfValue(value);
        else t = BuildingOfValue(value);
        // The edge of the circle is included, so a radius of 0 still counts things exactly on the
        // point. The distance is checked before the test, which then runs only for things inside.
        if (t && WorldQueriesPlanarDistanceSquared(c.at, t->position) <= c.r2 && (*c.test)(*t)) ++c.count;
      },
      &context, SquareFor(index, p, radius));
  return context.count;
}

template <class Thing, class Test>
void ListWithin(SpatialIndexes::Which which, const Z_Vector& p, float radius, std::vector<Thing*>& list, Test test) {
  // Cleared before the walk, so what an earlier search left in the caller's list never mixes with
  // the new matches.
  list.clear();
  const float r2 = radius * radius;
  auto visit = [&](Thing& t) {
    // The list gets plain pointers to the objects and owns none of them, so it should be used
    // before they can be freed.
    if (WorldQueriesPlanarDistanceSquared(p, t.position) <= r2 && test(t)) list.push_back(&t);
  };
  Walk<Thing>(which, p, radius, visit);
}

// The index search's record: the nearest candidate within the limit; a
// later one replaces it only when strictly nearer.
template <class Thing>
struct Nearest {
  Z_Vector position;
  // A squared distance, or kUnlimited itself for no limit.
  float limit;
  float best = kUnlimited;
  Thing* result = nullptr;

  // Whether a thing at that squared distance could still win.
  bool Admits(float d2) const { return !(limit < kUnlimited && limit < d2) && d2 < best; }
  // Compares nothing itself, so Admits must have accepted the same distance first.
  void Take(Thing& t, float d2) {
    best = d2;
    result = &t;
  }
};

template <class Thing, class Test>
Thing* FindNearestWithin(SpatialIndexes::Which which, const Z_Vector& p, float radius, Test test) {
  Nearest<Thing> n{p, radius == kUnlimited ? kUnlimited : radius * radius};
  auto visit = [&](Thing& t) {
    const float d2 = WorldQueriesPlanarDistanceSquared(p, t.position);
    // Admits goes first, so the test is spared for things that can't win. With radius 10 the limit
    // is 100: a unit 6 and 8 away along the axes has exactly 100 and is taken, and a later one at
    // 100 does not replace it.
    if (n.Admits(d2) && test(t)) n.Take(t, d2);
  };
  Walk<Thing>(which, p, radius, visit);
  return n.result;
}

// The owned types repeat the plain ones at a fixed offset, so subtracting it gives the plain type:
// AI_FOCUS_OWNED_FIRST + 2 becomes 2. Both ranges must keep the same order.
int32_t BaseFocusType(int32_t type) { return type >= AI_FOCUS_OWNED_FIRST ? type - AI_FOCUS_OWNED_FIRST : type; }

bool ValidFocusType(int32_t type) { return type >= 0 && type <= AI_FOCUS_OWNED_LAST; }

// Plain types accept any owner here; that the owner is an enemy is checked separately by the
// candidate tests.
bool OwnerMatches(const AttackFocusEntry& e, int32_t owner) {
  return e.type < AI_FOCUS_OWNED_FIRST || owner == e.player;
}

// A melee type that is in missile mode at the moment, so the answer can change during a unit's
// life. Without a type record it is false.
bool RangedMelee(const Unit& u) { return u.unitType && u.unitType->meleeType != 0 && u.missileMode != 0; }

bool UnitTypeMatches(const AttackFocusEntry& e, const Unit& u) {
  switch (BaseFocusType(e.type)) {
    case AI_FOCUS_ANY:
    case AI_FOCUS_UNIT: return true;
    case AI_FOCUS_WORKER: return u.IsWorker();
    case AI_FOCUS_HEALER: return u.IsHealer();
    case AI_FOCUS_HIDDEN: return u.IsHidden();
    case AI_FOCUS_DETECTOR: return u.IsDetector();
    case AI_FOCUS_RANGED_MELEE: return RangedMelee(u);
    // The exact opposite of the case above, so it also takes missile types and units without a
    // type record.
    case AI_FOCUS_NOT_RANGED_MELEE: return !RangedMelee(u);
    case AI_FOCUS_HERO: return u.unitType && u.unitType->heroFlag != 0;
    case AI_FOCUS_UNIT_TYPE: return u.typeId == e.unitType;
    // Types that name buildings end here and match no unit.
    default: return false;
  }
}

bool BuildingTypeMatches(const AttackFocusEntry& e, const Building& b) {
  switch (BaseFocusType(e.type)) {
    case AI_FOCUS_ANY:
    case AI_FOCUS_BUILDING: return true;
    case AI_FOCUS_ARMED_BUILDING: return b.IsArmed();
    case AI_FOCUS_TRAINS_SOLDIERS: return AITypeClasses::IsTrainsSoldiersType(b.GetType());
    case AI_FOCUS_BUILDING_TYPE: return b.GetType() == e.buildingType;
    default: return false;
  }
}

SceneObject* FocusSearch(const AttackFocusEntry* entries, uint32_t count, int32_t player, const Z_Vector& p,
                         float radius, const Unit* searcher) {
  // A searcher is optional, but one that is given and can't search at present ends the search for
  // all entries.
  if (!entries || count == 0 || !WorldQueriesValidPlayer(player) || !AIWorldQueries::CanSearch(searcher)) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const AttackFocusEntry& e = entries[i];
    // An entry with an unknown type is passed over, and the entries after it still get their turn.
    if (!ValidFocusType(e.type)) continue;
    // Started anew for each entry, but shared by its unit and building walks. Units go first, so a
    // building has to be strictly nearer to win, and a tie goes to the unit.
    Nearest<SceneObject> n{p, radius == kUnlimited ? kUnlimited : radius * radius};
    // The reachability test, the dearest, comes last: a candidate that could
    // not win is never asked it.
    if (AIWorldQueries::SearchesUnits(e.type)) {
      auto visit = [&](Unit& u) {
        const float d2 = WorldQueriesPlanarDistanceSquared(p, u.position);
        if (n.Admits(d2) && AIWorldQueries::IsFocusUnitCandidate(e, player, u, searcher)) n.Take(u, d2);
      };
      Walk<Unit>(SpatialIndexes::kUnits, p, radius, visit);
    }
    if (AIWorldQueries::SearchesBuildings(e.type)) {
      auto visit = [&](Building& b) {
        const float d2 = WorldQueriesPlanarDistanceSquared(p, b.position);
        if (n.Admits(d2) && AIWorldQueries::IsFocusBuildingCandidate(e, player, b, searcher)) n.Take(b, d2);
      };
      Walk<Building>(SpatialIndexes::kBuildings, p, radius, visit);
    }
    // The first entry with a match ends the search, even if a later entry has something nearer:
    // with workers first and heroes second, a worker 40 away is chosen over a hero 5 away.
    if (n.result) return n.result;
  }
  return nullptr;
}

}  // namespace

bool AIWorldQueries::IsCountableUnit(const Unit& u) {
  // The common filter for counts, lists and nearest searches. Hidden units pass it, so sight has
  // to be tested separately.
  return !u.IsFree() && !u.IsDeadOrDying() && !object_handle::IsInactive(u.handle) && u.limboReason == 0;
}

// Invulnerable buildings pass here; only the focus search leaves them out.
bool AIWorldQueries::IsCountableBuilding(const Building& b) {
  return b.GetState() != Building::kFree && !b.IsDestroyed() && !b.IsInactive();
}

bool AIWorldQueries::CanSearch(const Unit* searcher) {
  // No searcher means that the question is asked for the player as a whole, so no unit's state
  // stands in the way.
  if (!searcher) return true;
  const int32_t state = searcher->orderController.state;
  // A unit in any order state but normal or hold is not given a new target.
  return !searcher->IsFree() && !searcher->IsDeadOrDying() &&
         (state == UnitOrderController::kNormal || state == UnitOrderController::kHold);
}

bool AIWorldQueries::SearchesUnits(int32_t type) {
  if (!ValidFocusType(type)) return false;
  const int32_t t = BaseFocusType(type);
  // Lists the exceptions, so a new type added within the valid range counts as a unit type until
  // it is named here. SearchesBuildings works the other way round and must name each type it
  // accepts. AI_FOCUS_ANY passes both.
  return t != AI_FOCUS_BUILDING && t != AI_FOCUS_ARMED_BUILDING && t != AI_FOCUS_TRAINS_SOLDIERS &&
         t != AI_FOCUS_BUILDING_TYPE;
}

bool AIWorldQueries::SearchesBuildings(int32_t type) {
  if (!ValidFocusType(type)) return false;
  const int32_t t = BaseFocusType(type);
  return t == AI_FOCUS_ANY || t == AI_FOCUS_BUILDING || t == AI_FOCUS_ARMED_BUILDING ||
         t == AI_FOCUS_TRAINS_SOLDIERS || t == AI_FOCUS_BUILDING_TYPE;
}

bool AIWorldQueries::IsFocusUnitCandidate(const AttackFocusEntry& e, int32_t player, const Unit& u,
                                          const Unit* searcher) {
  if (!SearchesUnits(e.type) || u.IsFree() || u.IsDeadOrDying() || object_handle::IsInactive(u.handle)) return false;
  if (!PlayerManager::AreEnemies(player, u.owner)) return false;
  // The searcher's own rules for valid targets apply only when there is one; without it, any enemy
  // that passes the other tests will do.
  if (searcher && !searcher->IsValidAttackTarget(u)) return false;
  const int32_t state = u.orderController.state;
  if (state == 6 || state == 10) return false;
  // There is no switch for this as in the other enemy searches, so even AI_FOCUS_HIDDEN finds only
  // hidden units already revealed to the player.
  if (u.IsHidden() && !u.IsRevealedToPlayer(player)) return false;
  if (u.limboReason != 0) return false;
  if (!OwnerMatches(e, u.owner) || !UnitTypeMatches(e, u)) return false;
  return !searcher || AIServices::Reachable(*searcher, u.position);
}

bool AIWorldQueries::IsFocusBuildingCandidate(const AttackFocusEntry& e, int32_t player, const Building& b,
                                              const Unit* searcher) {
  if (!SearchesBuildings(e.type) || !IsCountableBuilding(b)) return false;
  // A target that can't be harmed is no use to an attack, so this is stricter than the enemy
  // building counts and lists.
  if (!PlayerManager::AreEnemies(player, b.GetOwner()) || b.IsInvulnerable()) return false;
  if (!OwnerMatches(e, b.GetOwner()) || !BuildingTypeMatches(e, b)) return false;
  return !searcher || AIServices::Reachable(*searcher, b.position);
}

SceneObject* AIWorldQueries::FindFocusTarget(const AttackFocusEntry* entries, uint32_t count, int32_t player,
                                             const Z_Vector& position, const Unit* searcher) {
  return FocusSearch(entries, count, player, position, kUnlimited, searcher);
}

SceneObject* AIWorldQueries::FindFocusTargetInRadius(const AttackFocusEntry* entries, uint32_t count, int32_t player,
                                                     const Z_Vector& position, float radius, const Unit* searcher) {
  // Stricter than the other radius queries, which accept 0. Written as a negated comparison so
  // that NaN is refused as well.
  if (!(radius > 0.0f) || !std::isfinite(radius)) return nullptr;
  return FocusSearch(entries, count, player, position, radius, searcher);
}

int32_t AIWorldQueries::CountEnemyUnitsInRadius(int32_t player, const Z_Vector& p, float radius, bool visibleOnly) {
  if (!WorldQueriesValidPlayer(player) || !UsableRadius(radius)) return 0;
  return CountWithin<Unit>(SpatialIndexes::kUnits, p, radius,
                           [&](const Unit& u) { return IsEnemyUnit(player, u, visibleOnly); });
}

// Takes the point before the player, the reverse of the other queries here.
int32_t AIWorldQueries::CountEnemyBuildingsInRadius(const Z_Vector& p, int32_t player, float radius) {
  if (!WorldQueriesValidPlayer(player) || !UsableRadius(radius)) return 0;
  return CountWithin<Building>(SpatialIndexes::kBuildings, p, radius, [&](const Building& b) {
    return IsCountableBuilding(b) && PlayerManager::AreEnemies(player, b.GetOwner());
  });
}

int32_t AIWorldQueries::CountEnemyUnitsInCone(int32_t player, const Z_Vector& p, const Z_Vector& direction,
                                              float radius, float angleDegrees, bool visibleOnly) {
  if (!WorldQueriesValidPlayer(player) || !UsableRadius(radius)) return 0;
  const float dx = direction.x, dy = direction.y;
  const float directionLength = std::sqrt(dx * dx + dy * dy);
  // A direction without length has no bearing to measure from. Any other length will do, since the
  // cosine below divides it out.
  if (!(directionLength > 0.0f) || !std::isfinite(directionLength)) return 0;
  // The angle is the full width of the cone, half of it to each side of the direction.
  const float halfAngle = angleDegrees * 0.5f;
  return CountWithin<Unit>(SpatialIndexes::kUnits, p, radius, [&](const Unit& u) {
    if (!IsEnemyUnit(player, u, visibleOnly)) return false;
    const float vx = u.position.x - p.x, vy = u.position.y - p.y;
    const float length = std::sqrt(vx * vx + vy * vy);
    // A unit standing on the point lies along every bearing.
    if (length == 0.0f) return true;
    float c = (dx * vx + dy * vy) / (directionLength * length);
    // Rounding may carry the cosine of a straight line past 1 either way.
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    // With a cone of 90 degrees along (1, 0), a unit at offset (4, 3) has cosine 0.8, about 36.9
    // degrees, and counts; one at (3, 4) has 0.6, about 53.1 degrees, and does not.
    return ArcCos(c) * kDegreesPerRadian <= halfAngle;
  });
}

int32_t AIWorldQueries::CountAlliedUnitsInRadius(int32_t player, const Z_Vector& p, float radius) {
  if (!WorldQueriesValidPlayer(player) || !UsableRadius(radius)) return 0;
  // Hidden allies are counted too, because the allied test doesn't look at sight.
  return CountWithin<Unit>(SpatialIndexes::kUnits, p, radius, [&](const Unit& u) { return IsAlliedUnit(player, u); });
}

void AIWorldQueries::ListEnemyUnitsInRadius(int32_t player, const Z_Vector& p, float radius, std::vector<Unit*>& list,
                                            bool visibleOnly) {
  // Cleared before the checks, so a bad player or radius leaves an empty list and not the last
  // search's results.
  list.clear();
  if (!WorldQueriesValidPlayer(player) || !UsableRadius(radius)) return;
  ListWithin<Unit>(SpatialIndexes::kUnits, p, radius, list,
                   [&](const Unit& u) { return IsEnemyUnit(player, u, visibleOnly); });
}

void AIWorldQueries::ListAlliedUnitsInRadius(int32_t player, const Z_Vector& p, float radius,
                                             std::vector<Unit*>& list) {
  list.clear();
  if (!WorldQueriesValidPlayer(player) || !UsableRadius(radius)) return;
  ListWithin<Unit>(SpatialIndexes::kUnits, p, radius, list, [&](const Unit& u) { return IsAlliedUnit(player, u); });
}

void AIWorldQueries::ListEnemyBuildingsInRadius(int32_t player, const Z_Vector& p, float radius,
                                                std::vector<Building*>& list) {
  list.clear();
  if (!WorldQueriesValidPlayer(player) || !UsableRadius(radius)) return;
  ListWithin<Building>(SpatialIndexes::kBuildings, p, radius, list, [&](const Building& b) {
    return IsCountableBuilding(b) && PlayerManager::AreEnemies(player, b.GetOwner());
  });
}

void AIWorldQueries::ListAlliedBuildingsInRadius(int32_t player, const Z_Vector& p, float radius,
                                                 std::vector<Building*>& list) {
  list.clear();
  if (!WorldQueriesValidPlayer(player) || !UsableRadius(radius)) return;
  ListWithin<Building>(SpatialIndexes::kBuildings, p, radius, list, [&](const Building& b) {
    // Differs from the enemy list only in the relation asked for; ruined or inactive buildings are
    // left out of both.
    return IsCountableBuilding(b) && PlayerManager::AreAllied(player, b.GetOwner());
  });
}

Unit* AIWorldQueries::FindNearestEnemyUnit(int32_t player, const Z_Vector& p, float radius, bool visibleOnly) {
  if (!WorldQueriesValidPlayer(player) || !UsableRadius(radius)) return nullptr;
  // Of several units equally near, the one the index visits first is returned.
  return FindNearestWithin<Unit>(SpatialIndexes::kUnits, p, radius,
                                 [&](const Unit& u) { return IsEnemyUnit(player, u, visibleOnly); });
}

Building* AIWorldQueries::FindNearestEnemyBuilding(int32_t player, const Z_Vector& p, float radius) {
  if (!WorldQueriesValidPlayer(player) || !UsableRadius(radius)) return nullptr;
  return FindNearestWithin<Building>(SpatialIndexes::kBuildings, p, radius, [&](const Building& b) {
    return IsCountableBuilding(b) && PlayerManager::AreEnemies(player, b.GetOwner());
  });
}

SceneObject* AIWorldQueries::FindNearestEnemyObject(int32_t player, const Z_Vector& p, float radius,
                                                    bool visibleOnly) {
  // Visibility restricts only the units; buildings are searched without a sight test. Bad input
  // makes both searches return null, and so the result is null.
  Unit* u = FindNearestEnemyUnit(player, p, radius, visibleOnly);
  Building* b = FindNearestEnemyBuilding(player, p, radius);
  if (!u) return b;
  if (!b) return u;
  // A tie goes to the building here, while the focus search gives it to the unit.
  return WorldQueriesPlanarDistanceSquared(p, b->position) <= WorldQueriesPlanarDistanceSquared(p, u->position) ? static_cast<SceneObject*>(b)
                                                                                        : static_cast<SceneObject*>(u);
}
