/*
 * Checks the AI's world queries against small hand-placed scenes and against brute-force loops
 * over a random map. The focus tests place targets at known distances east of one query point, so
 * the expected answer follows from the distances, and then change unit or searcher state to see
 * the answer move on to the next candidate. The random test recomputes counts, lists and nearest
 * finds with simple distance and bearing tests, walking units and buildings in the spatial index's
 * own order so that lists and ties can be compared exactly. The remaining tests pin down ties,
 * cone edges and arguments that must find nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "ai/AIServices.h"
#include "ai/warparty/AIWorldQueries.h"
#include "ai/warparty/AttackFocusEntry.h"
#include "foundation/Z_Rect.h"
#include "scene/ObjectIntervalIndex.h"
#include "tests/ai/AIQueryFixture.h"

namespace {

using namespace aifix;

// The query point of the hand-placed scenes; distances in those tests are measured from here.
const Z_Vector kHere{100.0f, 100.0f, 0.0f, 1.0f};

// Something standing d east of the query point.
Unit* UnitAt(int32_t type, int32_t owner, float d) { return World::MakeUnit(type, owner, 100.0f + d, 100.0f); }

// A line of candidates at growing distances from kHere. Units stand 5 to 13 away and buildings 20
// to 23, so when a search skips one candidate, the next match is known from the distances.
class FocusSearch : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    // The allied player's soldier stands nearest of all, and an enemy that
    // hides unrevealed and an invulnerable enemy hut next: none is a target.
    ally = UnitAt(kSoldier, 1, 1.0f);
    // At 3 away this hidden enemy is nearer than any real target, so a search that ignored
    // visibility would return it at once.
    UnitAt(kSoldier, 2, 3.0f)->visible = 0;
    // Offset by 2 on both axes, so about 2.83 away: nearer than hut, which must still be the
    // answer for buildings.
    MakeBuilding(kHut, 2, 102.0f, 102.0f)->SetInvulnerable(true);
    soldier = UnitAt(kSoldier, 2, 5.0f);
    worker = UnitAt(kWorker, 2, 6.0f);
    healer = UnitAt(kHealer, 2, 7.0f);
    hidden = UnitAt(kSoldier, 2, 8.0f);
    hidden->visible = 0;
    // Revealing it to player 0, who does the searching, makes this hidden unit a legal target,
    // unlike the one at distance 3.
    hidden->RevealToPlayer(0);
    detector = UnitAt(kSoldier, 2, 9.0f);
    detector->detectorOverride = 1;
    rangedMelee = UnitAt(kSoldier, 2, 10.0f);
    rangedMelee->missileMode = 1;
    hero = UnitAt(kHero, 2, 11.0f);
    archer = UnitAt(kArcher, 2, 12.0f);
    other = UnitAt(kSoldier, 3, 13.0f);
    hut = MakeBuilding(kHut, 2, 120.0f, 100.0f);
    tower = MakeBuilding(kTower, 2, 121.0f, 100.0f);
    barracks = MakeBuilding(kBarracks, 2, 122.0f, 100.0f);
    otherHut = MakeBuilding(kHut, 3, 123.0f, 100.0f);
    // Focus types 10 and 13 expect the tower, so the scene is only useful if it was created and
    // counts as armed.
    ASSERT_TRUE(other && otherHut && tower && tower->IsArmed());
  }
  // Runs a one-entry focus list for player 0. A radius of 0 here selects the search without a
  // radius, so the query's own handling of radius 0 has to be tested by calling it directly. The
  // entry names player 3, the archer type and the tower type, which the types 12 to 16 in the
  // table below pick up.
  static SceneObject* Find(int32_t type, float radius = 0.0f, const Unit* searcher = nullptr) {
    const AttackFocusEntry e{type, 3, kArcher, kTower};
    return radius > 0.0f ? AIWorldQueries::FindFocusTargetInRadius(&e, 1, 0, kHere, radius, searcher)
                         : AIWorldQueries::FindFocusTarget(&e, 1, 0, kHere, searcher);
  }
  Unit *ally, *soldier, *worker, *healer, *hidden, *detector, *rangedMelee, *hero, *archer, *other;
  Building *hut, *tower, *barracks, *otherHut;
};

TEST_F(FocusSearch, EachTypeFindsItsNearestTargetAndTheOwnerVariantsOnlyTheEntrysPlayer) {
  // With several matches the nearest wins: type 1 gives the soldier at 5, not the worker at 6.
  // Types 14 to 16 skip player 2's nearer things for those of player 3. A null pointer means the
  // type finds nothing in this scene.
  const std::map<int32_t, SceneObject*> expected = {
      {-1, nullptr},     {0, soldier},        {1, soldier},      {2, hut},           {3, worker},
      {4, healer},       {5, hidden},         {6, detector},     {7, rangedMelee},   {8, soldier},
      {9, hero},         {10, tower},         {11, barracks},    {12, archer},       {13, tower},
      {14, other},       {15, other},         {16, otherHut},    {17, nullptr},      {18, nullptr},
      {19, nullptr},     {20, nullptr},       {21, nullptr},     {22, other},        {23, nullptr},
      {24, nullptr},     {25, nullptr},       {26, nullptr},     {27, nullptr},      {28, nullptr}};
  for (const auto& [type, target] : expected) {
    EXPECT_EQ(Find(type), target) << "focus type " << type;
    // Within 30 everything above stands; within 4 only what is not a target.
    EXPECT_EQ(Find(type, 30.0f), target) << "focus type " << type << " within 30";
    // The ally at 1, the invulnerable hut at 2.83 and the hidden enemy at 3 lie inside this
    // radius; the nearest real target, at 5, does not.
    EXPECT_EQ(Find(type, 4.0f), nullptr) << "focus type " << type << " within 4";
  }
}

TEST_F(FocusSearch, ListOrderRadiusAndSearcherDecide) {
  // The first entry that finds something answers; an empty list, a radius of
  // 0 and a player outside 0..9 find nothing.
  const AttackFocusEntry list[] = {{17, 3, -1, -1}, {4, 3, -1, -1}, {1, 3, -1, -1}};
  // List order beats distance: type 17 finds nothing, then type 4 finds the healer at 7, although
  // the third entry would match the soldier at 5.
  EXPECT_EQ(AIWorldQueries::FindFocusTarget(list, 3, 0, kHere, nullptr), healer);
  EXPECT_EQ(AIWorldQueries::FindFocusTarget(list, 0, 0, kHere, nullptr), nullptr);
  EXPECT_EQ(AIWorldQueries::FindFocusTargetInRadius(list, 3, 0, kHere, 0.0f, nullptr), nullptr);
  EXPECT_EQ(AIWorldQueries::FindFocusTarget(list, 3, 10, kHere, nullptr), nullptr);
  // The radius counts inclusively: the healer stands exactly 7 away.
  EXPECT_EQ(AIWorldQueries::FindFocusTargetInRadius(&list[1], 1, 0, kHere, 7.0f, nullptr), healer);

  Unit* searcher = MakeUnit(kSoldier, 0, 100.0f, 100.0f);
  EXPECT_EQ(Find(1, 0.0f, searcher), soldier);
  // A candidate it cannot walk to is passed over.
  static const Unit* g_unreachable;
  // A static can be read in the lambda below without being captured.
  g_unreachable = soldier;
  // Reachability is judged by position, which works because no other candidate shares the
  // soldier's point. The replacement stays in place for the rest of this test, so the later
  // searches expect the worker.
  AIServices::Get().isReachable = [](const Unit&, const Z_Vector& to) {
    return !(to.x == g_unreachable->position.x && to.y == g_unreachable->position.y);
  };
  EXPECT_EQ(Find(1, 0.0f, searcher), worker);
  // A dead searcher, or one neither normal nor holding, finds nothing.
  searcher->orderController.state = UnitOrderController::kHold;
  EXPECT_EQ(Find(1, 0.0f, searcher), worker);
  searcher->orderController.state = UnitOrderController::kPaused;
  EXPECT_EQ(Find(1, 0.0f, searcher), nullptr);
  EXPECT_EQ(Find(1, 30.0f, searcher), nullptr);
  // Back to normal first, so that death alone explains the next empty result.
  searcher->orderController.state = UnitOrderController::kNormal;
  searcher->SetDeadOrDying(true);
  EXPECT_EQ(Find(1, 0.0f, searcher), nullptr);
}

TEST_F(FocusSearch, LimboControllerStatesSixAndTenAndTheDeadAreNoTargets) {
  // Removes the nearest candidates one by one: with the soldier at 5 and the worker at 6 out, the
  // healer at 7 is next; with the healer dead and the unit at 8 in limbo, the detector at 9
  // follows.
  soldier->orderController.state = 6;
  worker->orderController.state = 10;
  EXPECT_EQ(Find(1), healer);
  healer->SetDeadOrDying(true);
  UnitManager::SendUnitToLimbo(hidden, 1);
  EXPECT_EQ(Find(1), detector);
  // The hiding, unrevealed enemy is no target, but it counts unless only
  // visible units are asked for.
  EXPECT_EQ(AIWorldQueries::CountEnemyUnitsInRadius(0, kHere, 4.0f, false), 1);
  EXPECT_EQ(AIWorldQueries::CountEnemyUnitsInRadius(0, kHere, 4.0f, true), 0);
}

TEST_F(World, EqualDistancesKeepTheFirstMetAndOwnerEntriesIgnoreOtherPlayers) {
  Building* west = MakeBuilding(kHut, 2, 90.0f, 100.0f);
  Building* east = MakeBuilding(kHut, 2, 110.0f, 100.0f);
  // Whichever the building index reports first is kept.
  Building* first = nullptr;
  // The test asks the index for its visiting order instead of assuming one, so it holds whichever
  // hut comes first. The callback keeps the first slot it is given and returns true for the rest.
  SpatialIndexes::Get(SpatialIndexes::kBuildings)
      .ForEachInRect(
          [](uint32_t value, void* user) {
            Building*& f = *static_cast<Building**>(user);
            if (!f) f = BuildingManager::Slot(value & 0xFFFFu);
            return true;
          },
          &first, Z_Rect(0.0f, 0.0f, 512.0f, 512.0f), false);
  ASSERT_TRUE(first == west || first == east);
  const AttackFocusEntry any{2, -1, -1, -1};
  EXPECT_EQ(AIWorldQueries::FindFocusTarget(&any, 1, 0, kHere, nullptr), first);
  // Both huts stand exactly 10 away, so this covers the tie and the inclusive radius together.
  EXPECT_EQ(AIWorldQueries::FindFocusTargetInRadius(&any, 1, 0, kHere, 10.0f, nullptr), first);

  Unit* near = MakeUnit(kSoldier, 2, 104.0f, 100.0f);
  MakeUnit(kSoldier, 2, 106.0f, 100.0f);
  const AttackFocusEntry ofThree{14, 3, -1, -1};
  const AttackFocusEntry units{1, 3, -1, -1};
  // Both soldiers belong to player 2, so type 14 for player 3 finds nothing, while type 1
  // disregards the same player number and takes the soldier at 4.
  EXPECT_EQ(AIWorldQueries::FindFocusTarget(&ofThree, 1, 0, kHere, nullptr), nullptr);
  EXPECT_EQ(AIWorldQueries::FindFocusTarget(&units, 1, 0, kHere, nullptr), near);
}

// ---- radius, cone and list queries against plain loops ----

float D2(const Z_Vector& a, const Z_Vector& b) {
  // Squared distance in the ground plane, to be compared with r * r; height is left out.
  const float dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

// The bearing test in double precision and by the library's arc cosine.
bool InCone(const Z_Vector& p, const Z_Vector& dir, const Z_Vector& at, float angle) {
  const double vx = double(at.x) - p.x, vy = double(at.y) - p.y;
  const double lv = std::sqrt(vx * vx + vy * vy), ld = std::sqrt(double(dir.x) * dir.x + double(dir.y) * dir.y);
  // A unit on the point itself has no bearing; it counts as inside, which also avoids dividing by
  // zero.
  if (lv == 0.0) return true;
  // Rounding can push the cosine slightly past 1, where the arc cosine gives no number; the clamp
  // prevents that.
  const double c = std::clamp((dir.x * vx + dir.y * vy) / (lv * ld), -1.0, 1.0);
  // The angle is the full opening of the cone, so half of it lies on either side: 90 accepts
  // bearings up to 45 degrees off the direction.
  return std::acos(c) * 57.29578 <= angle * 0.5;
}

class RandomLayout : public World {
 protected:
  // Things in the index's order over the whole map.
  template <class Thing>
  std::vector<Thing*> InIndexOrder(const std::vector<Thing*>& things, SpatialIndexes::Which which) {
    // The expected lists are compared element by element, and ties go to the first met, so the
    // plain loops must visit things in the index's order. Things absent from the index drop out of
    // the result.
    std::vector<uint32_t> order;
    SpatialIndexes::Get(which).ForEachInRect(
        [](uint32_t value, void* user) {
          static_cast<std::vector<uint32_t>*>(user)->push_back(value & 0xFFFFu);
          return true;
        },
        &order, Z_Rect(0.0f, 0.0f, 512.0f, 512.0f), false);
    std::vector<Thing*> sorted;
    for (uint32_t slot : order)
      for (Thing* t : things)
        if (object_handle::SlotOf(t->GetHandle()) == slot) sorted.push_back(t);
    return sorted;
  }
};

TEST_F(RandomLayout, RadiusConeAndListQueriesAgreeWithPlainLoops) {
  // A fixed seed repeats the same random sequence on every run.
  std::mt19937 random(154);
  std::uniform_real_distribution<float> coordinate(150.0f, 260.0f);
  std::uniform_int_distribution<int32_t> owner(0, 4);
  std::vector<Unit*> units;
  std::vector<Building*> buildings;
  for (int i = 0; i < 400; ++i) {
    const int32_t o = i % 50 == 0 ? 9 : owner(random);
    Unit* u = MakeUnit(i % 7 == 0 ? kWorker : kSoldier, o, coordinate(random), coordinate(random));
    ASSERT_NE(u, nullptr);
    if (i % 5 == 0) u->visible = 0;
    // These are also multiples of 5, so they are hidden units that player 0 may see; the odd
    // multiples of 5 stay hidden and unrevealed.
    if (i % 10 == 0) u->RevealToPlayer(0);
    if (i % 23 == 0) u->SetDeadOrDying(true);
    units.push_back(u);
  }
  for (int i = 0; i < 60; ++i) {
    Building* b = MakeBuilding(i % 3 == 0 ? kTower : kHut, owner(random), coordinate(random), coordinate(random),
                               i % 4 != 0);
    ASSERT_NE(b, nullptr);
    if (i % 9 == 0) b->SetState(Building::kDestroyed);
    buildings.push_back(b);
  }
  // The indices run 0, 31, 62 up to 341, so twelve different units go.
  for (int i = 0; i < 12; ++i) UnitManager::SendUnitToLimbo(units[size_t(i * 31 % 400)], 1);
  // Things exactly on the boundary of the first query.
  const Z_Vector centre{200.0f, 200.0f, 0.0f, 1.0f};
  // These four stand 20 along one axis from the centre. The squared distance is exactly 400, so an
  // exclusive comparison would lose them.
  units.push_back(MakeUnit(kSoldier, 2, 220.0f, 200.0f));
  units.push_back(MakeUnit(kSoldier, 1, 200.0f, 180.0f));
  buildings.push_back(MakeBuilding(kHut, 3, 200.0f, 220.0f));
  buildings.push_back(MakeBuilding(kHut, 1, 180.0f, 200.0f));

  // Taken after the limbo moves and the boundary additions, since the order is read once and
  // reused by every query below.
  const std::vector<Unit*> unitOrder = InIndexOrder(units, SpatialIndexes::kUnits);
  const std::vector<Building*> buildingOrder = InIndexOrder(buildings, SpatialIndexes::kBuildings);
  // The twelve in limbo are out of the index.
  ASSERT_EQ(unitOrder.size(), units.size() - 12);
  int checked = 0;
  for (int q = 0; q < 40; ++q) {
    const Z_Vector p = q == 0 ? centre : Z_Vector{coordinate(random), coordinate(random), 0.0f, 1.0f};
    const float r = q == 0 ? 20.0f : 5.0f + float(q);
    const int32_t player = q % 5;
    // The y part is 0.5 or -0.25, so the direction is not the zero vector and InCone can divide by
    // its length. The lengths differ, so a query that took the direction as normalised would
    // disagree.
    const Z_Vector dir{float(q % 3) - 1.0f, q % 4 == 0 ? 0.5f : -0.25f, 0.0f, 0.0f};
    const float angle = 30.0f + 20.0f * float(q % 8);
    for (bool visibleOnly : {false, true}) {
      std::vector<Unit*> enemies, allies;
      int32_t cone = 0;
      Unit* nearest = nullptr;
      for (Unit* u : unitOrder) {
        // Dead units remain in the index, as the size check above shows, so they have to be
        // filtered here.
        if (u->IsDeadOrDying() || u->limboReason != 0 || D2(p, u->position) > r * r) continue;
        if (PlayerManager::AreAllied(player, u->owner)) allies.push_back(u);
        if (!PlayerManager::AreEnemies(player, u->owner)) continue;
        if (visibleOnly && u->IsHidden() && !u->IsRevealedToPlayer(player)) continue;
        enemies.push_back(u);
        if (InCone(p, dir, u->position, angle)) ++cone;
        // Strictly nearer, so that the first met keeps a tie.
        if (!nearest || D2(p, u->position) < D2(p, nearest->position)) nearest = u;
      }
      std::vector<Unit*> listed;
      AIWorldQueries::ListEnemyUnitsInRadius(player, p, r, listed, visibleOnly);
      EXPECT_EQ(listed, enemies) << "query " << q;
      EXPECT_EQ(AIWorldQueries::CountEnemyUnitsInRadius(player, p, r, visibleOnly), int32_t(enemies.size()));
      EXPECT_EQ(AIWorldQueries::CountEnemyUnitsInCone(player, p, dir, r, angle, visibleOnly), cone) << "query " << q;
      EXPECT_EQ(AIWorldQueries::FindNearestEnemyUnit(player, p, r, visibleOnly), nearest) << "query " << q;
      // The allied queries take no visibility flag, so one pass is enough.
      if (!visibleOnly) {
        EXPECT_EQ(AIWorldQueries::CountAlliedUnitsInRadius(player, p, r), int32_t(allies.size()));
        // The vector still holds the enemies from above; the comparison passes only if the query
        // replaces the old contents.
        AIWorldQueries::ListAlliedUnitsInRadius(player, p, r, listed);
        EXPECT_EQ(listed, allies) << "query " << q;
      }
      checked += int(enemies.size() + allies.size());
    }
    std::vector<Building*> enemyBuildings, alliedBuildings;
    Building* nearestBuilding = nullptr;
    for (Building* b : buildingOrder) {
      if (b->IsDestroyed() || D2(p, b->position) > r * r) continue;
      if (PlayerManager::AreAllied(player, b->GetOwner())) alliedBuildings.push_back(b);
      if (!PlayerManager::AreEnemies(player, b->GetOwner())) continue;
      enemyBuildings.push_back(b);
      if (!nearestBuilding || D2(p, b->position) < D2(p, nearestBuilding->position)) nearestBuilding = b;
    }
    std::vector<Building*> listed;
    AIWorldQueries::ListEnemyBuildingsInRadius(player, p, r, listed);
    EXPECT_EQ(listed, enemyBuildings) << "query " << q;
    AIWorldQueries::ListAlliedBuildingsInRadius(player, p, r, listed);
    EXPECT_EQ(listed, alliedBuildings) << "query " << q;
    // This query takes the point before the player, unlike its neighbours.
    EXPECT_EQ(AIWorldQueries::CountEnemyBuildingsInRadius(p, player, r), int32_t(enemyBuildings.size()));
    EXPECT_EQ(AIWorldQueries::FindNearestEnemyBuilding(player, p, r), nearestBuilding) << "query " << q;
  }
  // The boundary things of the first query and a fair share of the rest counted.
  EXPECT_GT(checked, 200);
  // The hut of player 3 at (200, 220) guarantees at least one.
  EXPECT_EQ(AIWorldQueries::CountEnemyBuildingsInRadius(centre, 0, 20.0f) >= 1, true);
}

TEST_F(World, TheConeCountsTheUnitOnThePointAndNothingWithoutADirection) {
  MakeUnit(kSoldier, 2, 100.0f, 100.0f);  // on the point
  // Straight along the diagonal: the cosine rounds to just above 1, and the
  // unit still counts in a cone of angle 0.
  MakeUnit(kSoldier, 2, 101.0f, 101.0f);
  // Seen from the point this unit lies 135 degrees off the diagonal: outside a cone of angle 0,
  // but inside 360, whose half is 180.
  MakeUnit(kSoldier, 2, 90.0f, 100.0f);  // behind
  const Z_Vector along{1.0f, 1.0f, 0.0f, 0.0f};
  EXPECT_EQ(AIWorldQueries::CountEnemyUnitsInCone(0, kHere, along, 20.0f, 0.0f, false), 2);
  EXPECT_EQ(AIWorldQueries::CountEnemyUnitsInCone(0, kHere, along, 20.0f, 360.0f, false), 3);
  // Without a direction even the unit on the point does not count.
  EXPECT_EQ(AIWorldQueries::CountEnemyUnitsInCone(0, kHere, Z_Vector{0, 0, 0, 0}, 20.0f, 360.0f, false), 0);
  // A negative radius must be rejected before squaring: (-20)-style squares turn positive, and -1
  // would become 1 and take in the unit on the point.
  EXPECT_EQ(AIWorldQueries::CountEnemyUnitsInCone(0, kHere, along, -1.0f, 360.0f, false), 0);
}

TEST_F(World, TheNearestObjectIsTheBuildingWhenBothStandEquallyNear) {
  Unit* u = MakeUnit(kSoldier, 2, 110.0f, 100.0f);
  Building* b = MakeBuilding(kHut, 2, 100.0f, 110.0f);
  EXPECT_EQ(AIWorldQueries::FindNearestEnemyObject(0, kHere, 20.0f, false), b);
  // At 5 away this soldier is nearer than the hut at 10, so the building loses its preference,
  // which holds for ties.
  MakeUnit(kSoldier, 2, 105.0f, 100.0f);
  EXPECT_NE(AIWorldQueries::FindNearestEnemyObject(0, kHere, 20.0f, false), b);
  EXPECT_EQ(AIWorldQueries::FindNearestEnemyObject(0, kHere, 2.0f, false), nullptr);
  EXPECT_EQ(AIWorldQueries::FindNearestEnemyObject(-1, kHere, 20.0f, false), nullptr);
  (void)u;
}

}  // namespace
