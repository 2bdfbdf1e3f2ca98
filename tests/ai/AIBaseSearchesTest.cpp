/*
 * Checks the computer player's nearest, first/next and counting searches on a small hand-placed
 * world, then its type classes and gear ranking. SetUp places decoys beside the right answers:
 * destroyed, dead, allied or wrongly typed objects that a careless search would return instead. A
 * walk starts with a First call, which sets the cursor that the matching Next call carries on
 * from. The later tests use the plain World, one feeding its own site list through the AIServices
 * callback and the other running tables of types and ranks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ai/AIServices.h"
#include "ai/warparty/AIBaseSearches.h"
#include "ai/warparty/AITypeClasses.h"
#include "tests/ai/AIQueryFixture.h"

namespace {

using namespace aifix;

Z_Vector P(float x, float y) { return Z_Vector{x, y, 0.0f, 1.0f}; }

class BaseSearches : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    // Players 0 to 3 take part. Player 4 stays inactive and merely owns the buildings that carry
    // the places of power.
    for (int32_t p = 0; p < PlayerManager::kPlayerCount; ++p) PlayerManager::SetPlayerActive(p, p < 4);
    PlayerManager::players[1].startPosition = P(10.0f, 10.0f);
    PlayerManager::players[2].startPosition = P(400.0f, 400.0f);
    PlayerManager::players[3].startPosition = P(50.0f, 50.0f);
    auto make = [](int32_t type, int32_t owner, float x, float y, int32_t base, bool complete = true) {
      Building* b = MakeBuilding(type, owner, x, y, complete);
      // The tag is what ties a building to a base: -1 is the home base and 2 the outlying one.
      b->groupTag = base;
      return b;
    };
    homeHut = make(kHut, 0, 10.0f, 10.0f, -1);
    baseHut = make(kHut, 0, 300.0f, 300.0f, 2);
    make(kWarPost, 0, 299.0f, 299.0f, 2);
    baseStore = make(kStore, 0, 310.0f, 310.0f, 2);
    // At 301 it lies nearer the origin than baseStore at 310, so a nearest search from there that
    // counted it would return the wrong store.
    make(kStore, 0, 301.0f, 301.0f, 2)->SetState(Building::kDestroyed);
    homeStore = make(kStore, 0, 20.0f, 20.0f, -1);
    baseTower = make(kTower, 0, 320.0f, 320.0f, 2);
    // Unfinished, to separate the armed counts that take any building from those that want
    // finished ones.
    baseFoundation = make(kTower, 0, 330.0f, 330.0f, 2, false);
    homeTower = make(kTower, 0, 30.0f, 30.0f, -1);
    enemyTower = make(kTower, 2, 400.0f, 400.0f, -1);
    otherEnemyTower = make(kTower, 3, 60.0f, 60.0f, -1);
    allyTower = make(kTower, 1, 35.0f, 35.0f, -1);
    auto unit = [](int32_t type, int32_t base) {
      Unit* u = MakeUnit(type, 0, 300.0f, 300.0f);
      u->baseId = base;
      return u;
    };
    // The soldier made between the two workers gives the worker walk something to step over.
    workers[0] = unit(kWorker, 2);
    unit(kSoldier, 2);
    workers[1] = unit(kWorker, 2);
    builder = unit(kBuilder, 2);
    unit(kWorker, -1);
    unit(kWorker, 2)->SetDeadOrDying(true);
    // Places of power on halls (of player 4, who takes no part): unowned,
    // the ally's, an enemy's; and one on a hut, which the searches pass over.
    for (int32_t i = 0; i < 3; ++i) {
      Building* hall = make(kHall, 4, 200.0f + 10.0f * float(i), 200.0f, -1);
      places[i] = PlaceOfPowerManager::CreateAtBuilding(0, hall->GetHandle());
      places[i]->owner = i == 0 ? -1 : i == 1 ? 1 : 2;
    }
    // At x 195 this place is only 5 from the query point at x 190, while the first hall's is 10
    // away, so picking it would show that the building type was ignored.
    PlaceOfPowerManager::CreateAtBuilding(0, make(kHut, 4, 195.0f, 200.0f, -1)->GetHandle())->owner = -1;
  }
  Building *homeHut, *baseHut, *baseStore, *homeStore, *baseTower, *baseFoundation, *homeTower, *enemyTower,
      *otherEnemyTower, *allyTower;
  Unit* workers[2];
  Unit* builder;
  PlaceOfPower* places[3];
};

TEST_F(BaseSearches, EachSearchFindsItsBuildingsUnitsAndPlaces) {
  using S = AIBaseSearches;
  // One cursor serves several walks in turn, so each First call has to start afresh wherever the
  // last walk ended.
  S::BuildingCursor c;
  // Player searches: the enemies' start positions; an inactive player drops out.
  EXPECT_EQ(S::FindNearestEnemyPlayer(0, P(60.0f, 60.0f)), 3);
  EXPECT_EQ(S::FindNearestEnemyPlayer(0, P(390.0f, 390.0f)), 2);
  EXPECT_EQ(S::FindNearestEnemyPlayer(-1, P(60.0f, 60.0f)), -1);
  // Buildings of a base (not the war post, type 1).
  EXPECT_EQ(S::FindNearestBuildingOfBase(0, 2, P(298.0f, 298.0f)), baseHut);
  // The home buildings stand at 10, 20 and 30 on the diagonal, so the tower at 30 is nearest to
  // 298. Base 2's much closer buildings must not count.
  EXPECT_EQ(S::FindNearestBuildingOfBase(0, -1, P(298.0f, 298.0f)), homeTower);
  EXPECT_EQ(S::FindNearestBuildingOfBase(0, 7, P(0.0f, 0.0f)), nullptr);
  // Drop-offs: the destroyed store is none of them.
  EXPECT_EQ(S::FirstDropOffOfBase(0, 2, c), baseStore);
  EXPECT_EQ(S::NextDropOffOfBase(0, 2, c), nullptr);
  EXPECT_EQ(S::FindNearestDropOffOfBase(0, 2, P(0.0f, 0.0f)), baseStore);
  EXPECT_EQ(S::FindNearestDropOffOfBase(0, -1, P(400.0f, 400.0f)), homeStore);
  // Armed buildings: all, of a base, and of a base finished.
  std::vector<Building*> armed;
  for (Building* b = S::FirstArmedBuilding(0, c); b; b = S::NextArmedBuilding(0, c)) armed.push_back(b);
  // The list is expected in the order SetUp made the towers, and holds none of the other players'
  // towers.
  EXPECT_EQ(armed, (std::vector<Building*>{baseTower, baseFoundation, homeTower}));
  EXPECT_EQ(S::CountArmedBuildings(0), 3);
  EXPECT_EQ(S::FindNearestArmedBuilding(0, P(0.0f, 0.0f)), homeTower);
  EXPECT_EQ(S::CountArmedBuildingsOfBase(0, 2, false), 2);
  // The foundation drops out, leaving one of the two.
  EXPECT_EQ(S::CountArmedBuildingsOfBase(0, 2, true), 1);
  EXPECT_EQ(S::FirstArmedBuildingOfBase(0, 2, true, c), baseTower);
  EXPECT_EQ(S::NextArmedBuildingOfBase(0, 2, true, c), nullptr);
  EXPECT_EQ(S::FirstArmedBuildingOfBase(0, 2, false, c), baseTower);
  EXPECT_EQ(S::NextArmedBuildingOfBase(0, 2, false, c), baseFoundation);
  // The enemies' armed buildings, never the ally's (nearer at 35, 35).
  EXPECT_EQ(S::FindNearestEnemyArmedBuilding(0, P(36.0f, 36.0f)), otherEnemyTower);
  EXPECT_EQ(S::FindNearestEnemyArmedBuilding(0, P(380.0f, 380.0f)), enemyTower);
  // Alliance works both ways: for player 1 the tower of player 0 at 30 is passed over, although it
  // is nearer than the one at 60.
  EXPECT_EQ(S::FindNearestEnemyArmedBuilding(1, P(36.0f, 36.0f)), otherEnemyTower);
  // The ally of player 0 is player 2's enemy.
  EXPECT_EQ(S::FindNearestEnemyArmedBuilding(2, P(36.0f, 36.0f)), allyTower);
  // From 25 the tower at 30 is nearer than the one at 35, so player 2 now gets player 0's own.
  // Both allies are enemies to it.
  EXPECT_EQ(S::FindNearestEnemyArmedBuilding(2, P(25.0f, 25.0f)), homeTower);
  // Places of power on halls only.
  EXPECT_EQ(S::FindNearestPlaceOfPower(P(190.0f, 200.0f)), places[0]);
  // The ally's place at x 210 is only 1 away but counts as held. Of the other two, x 220 is 9 away
  // and x 200 is 11.
  EXPECT_EQ(S::FindNearestUnheldPlaceOfPower(0, P(211.0f, 200.0f)), places[2]);
  EXPECT_EQ(S::FindNearestUnheldPlaceOfPower(0, P(205.0f, 200.0f)), places[0]);
  // The unowned place at x 200 is nearer, but nobody holds it, so the ally's at x 210 is the
  // answer.
  EXPECT_EQ(S::FindNearestHeldPlaceOfPower(0, P(190.0f, 200.0f)), places[1]);
  EXPECT_EQ(S::FindNearestHeldPlaceOfPower(2, P(190.0f, 200.0f)), places[2]);
  EXPECT_EQ(S::FindNearestHeldPlaceOfPower(3, P(190.0f, 200.0f)), nullptr);
  // An unowned place exists, yet this player number gets nothing.
  EXPECT_EQ(S::FindNearestUnheldPlaceOfPower(12, P(190.0f, 200.0f)), nullptr);
  // Units of a base: the dead worker is none of them.
  EXPECT_EQ(S::CountUnitsOfBase(0, 2), 4);
  // The four in base 2 are two workers, a soldier and the builder; the one left at home is the
  // worker with base id -1.
  EXPECT_EQ(S::CountUnitsOfBase(0, -1), 1);
  EXPECT_EQ(S::CountWorkersOfBase(0, 2), 2);
  S::UnitCursor u;
  EXPECT_EQ(S::FirstWorkerOfBase(0, 2, u), workers[0]);
  EXPECT_EQ(S::NextWorkerOfBase(0, 2, u), workers[1]);
  EXPECT_EQ(S::NextWorkerOfBase(0, 2, u), nullptr);
  EXPECT_EQ(S::CountType50OfBase(0, 2), 1);
  EXPECT_EQ(S::FirstType50OfBase(0, 2, u), builder);
  EXPECT_EQ(S::NextType50OfBase(0, 2, u), nullptr);
  // Player numbers 10 and -1 give an empty result, for counts and for walks alike.
  EXPECT_EQ(S::CountUnitsOfBase(10, 2), 0);
  EXPECT_EQ(S::FirstWorkerOfBase(-1, 2, u), nullptr);
  // A player that leaves the battle is nobody's nearest enemy.
  PlayerManager::SetPlayerActive(3, false);
  // The ally's start at (10, 10) is far nearer than player 2's at (400, 400), so this also shows
  // that allies are passed over.
  EXPECT_EQ(S::FindNearestEnemyPlayer(0, P(60.0f, 60.0f)), 2);
  // Player 3's tower still stands at 60. The search must look at whether its owner is active, not
  // just at the building.
  EXPECT_EQ(S::FindNearestEnemyArmedBuilding(0, P(36.0f, 36.0f)), enemyTower);
}

TEST_F(World, SiteSearchTakesTheNearestFreeSiteOfTheType) {
  // The table is static so that the callback, which captures nothing, can read it. Site 103 is
  // nearest the origin but has its flag set, and 101 has zero in its fourth field, so each is
  // ruled out by a different rule.
  static const AIServices::Site kSites[] = {
      {101, 2, false, 0.0f, 10.0f, 10.0f}, {102, 2, false, 50.0f, 40.0f, 40.0f},
      {103, 2, true, 50.0f, 5.0f, 5.0f},   {104, 3, false, 20.0f, 1.0f, 1.0f}};
  AIServices::Get().forEachSite = [](AIServices::SiteVisit visit, void* user) {
    // A visitor that returns false ends the walk early.
    for (const AIServices::Site& s : kSites)
      if (!visit(s, user)) return;
  };
  EXPECT_EQ(AIBaseSearches::FindNearestSiteObject(2, P(0.0f, 0.0f), false), 101u);
  // With the last argument true, 101 and its zero are skipped and the next free site of type 2 is
  // 102.
  EXPECT_EQ(AIBaseSearches::FindNearestSiteObject(2, P(0.0f, 0.0f), true), 102u);
  EXPECT_EQ(AIBaseSearches::FindNearestSiteObject(3, P(50.0f, 50.0f), true), 104u);
  EXPECT_EQ(AIBaseSearches::FindNearestSiteObject(4, P(0.0f, 0.0f), false), object_handle::kNone);
  AIServices::Get().forEachSite = nullptr;
  // With no callback installed the search finds nothing instead of calling through null.
  EXPECT_EQ(AIBaseSearches::FindNearestSiteObject(2, P(0.0f, 0.0f), false), object_handle::kNone);
}

TEST_F(World, TypeClassesAndGearLookups) {
  using T = AITypeClasses;
  struct Row {
    int32_t type;
    bool dropOff, trainsWorkers, trainsSoldiers, researches, armed;
  };
  // The rows for -1 and 41 expect false in every class, so a type without a record can be asked
  // about.
  for (const Row& r : {Row{kHut, false, false, false, false, false}, Row{kBarracks, false, false, true, false, false},
                       Row{kTower, false, false, false, false, true}, Row{kStore, true, false, false, false, false},
                       Row{kFarm, false, true, false, false, false}, Row{kLibrary, false, false, false, true, false},
                       Row{-1, false, false, false, false, false}, Row{41, false, false, false, false, false}}) {
    EXPECT_EQ(T::IsDropOffType(r.type), r.dropOff) << r.type;
    EXPECT_EQ(T::IsTrainsWorkersType(r.type), r.trainsWorkers) << r.type;
    EXPECT_EQ(T::IsTrainsSoldiersType(r.type), r.trainsSoldiers) << r.type;
    EXPECT_EQ(T::IsResearchesType(r.type), r.researches) << r.type;
    EXPECT_EQ(T::IsArmedType(r.type), r.armed) << r.type;
  }
  EXPECT_TRUE(T::IsWorkerType(kWorker));
  EXPECT_FALSE(T::IsWorkerType(kSoldier));
  EXPECT_FALSE(T::IsWorkerType(-1));
  EXPECT_FALSE(T::IsWorkerType(85));
  EXPECT_EQ(T::FindHeroWithGear(0), kGearHero);
  EXPECT_EQ(T::FindHeroWithGear(2), kCycleHero);
  // A gear that no hero carries gives -1, the same answer as an invalid gear.
  EXPECT_EQ(T::FindHeroWithGear(1), -1);
  EXPECT_EQ(T::FindHeroWithGear(-1), -1);
  // Ranks: gear 0 ranks 5, gear 1 ranks 3, gear 2 has no rank record and
  // orders as the missing gear does.
  struct Rank {
    int32_t a, b, expected;
  };
  // A negative result puts the first gear ahead, and the higher rank goes first: 0 against 1 is
  // rank 5 against 3, giving -1, and swapping them gives 1. Gear 60 ties with gear 2, so it too
  // orders as missing.
  for (const Rank& r : {Rank{0, 0, 0}, Rank{0, -1, -1}, Rank{-1, 0, 1}, Rank{0, 1, -1}, Rank{1, 0, 1},
                        Rank{0, 2, -1}, Rank{2, 0, 1}, Rank{2, -1, 0}, Rank{2, 60, 0}, Rank{-1, -1, 0}})
    EXPECT_EQ(T::CompareGearRank(r.a, r.b), r.expected) << r.a << " vs " << r.b;
}

}  // namespace
