// The computer player's production requests and building costs on the query
// fixture's small world (player 2, side 1): a unit request that lacks its
// building, housing, research choice and prerequisites, cycles in the data,
// full queues, building requests after a failed placement, prerequisites,
// costs with and without a plan, and plans of upgrades.
#include <gtest/gtest.h>

#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "buildings/ProductionQueue.h"
#include "tests/ai/AIQueryFixture.h"

namespace {

using namespace aifix;

constexpr int32_t kOwner = 2;
// Building types of this file: a chain for the cost of what is missing
// (10 s and 20 s prerequisites of a 30 s type), an upgrade of the barracks,
// and two types that need each other.
constexpr int32_t kTen = 10, kTwenty = 11, kThirty = 12, kGreatBarracks = 13, kLoopA = 16, kLoopB = 17;
constexpr int32_t kHousing = 14;  // the first housing type of side 1
// Techniques: 3 (category 0) and 4 (category 5) at the library, equal costs.
constexpr int32_t kPlain = 3, kFavoured = 4;

class Production : public World {
 protected:
  void AdjustDatabase(kit::KitDatabase& db) override {
    db.At<31>(0).populationLimit = 200;
    db.At<25>(kTen).productionTime = DatabaseValue::FromInt(10000);
    db.At<25>(kTwenty).productionTime = DatabaseValue::FromInt(20000);
    auto& thirty = db.At<25>(kThirty);
    thirty.productionTime = DatabaseValue::FromInt(30000);
    thirty.prerequisite1 = kTen;
    thirty.prerequisite2 = kTwenty;
    auto& great = db.At<25>(kGreatBarracks);
    great.upgradedFrom = kBarracks;
    great.upgradeTime = 5000;
    db.At<25>(kBarracks).upgradesTo = kGreatBarracks;
    db.At<25>(kLoopB).prerequisite1 = kLoopA;
    for (int32_t t : {kPlain, kFavoured}) {
      auto& technique = db.At<28>(t);
      technique.researchBuilding = kLibrary;
      technique.foodCost = 10;
      technique.researchTime = 1000;
      technique.category = t == kFavoured ? 5 : 0;
    }
  }
  void SetUp() override {
    World::SetUp();
    AIProfileList::Instance().Build();
    PlayerManager::players[kOwner].active = 1;
    PlayerManager::players[kOwner].computer = 1;
    PlayerManager::players[kOwner].startPosition = Z_Vector{100.0f, 100.0f, 0.0f, 1.0f};
    BuildingManager::ResetBuildingLimits(kOwner);
    ASSERT_TRUE(ai.Init(kOwner));
    // A worker of the home base: building requests need one.
    ASSERT_NE(MakeUnit(kWorker, kOwner, 90.0f, 90.0f), nullptr);
  }
  void TearDown() override {
    ai.Reset();
    World::TearDown();
  }
  const AIRequest* Find(int32_t kind, int32_t type) const {
    for (uint32_t i = 0; i < ai.RequestCount(); ++i)
      if (ai.RequestAt(i).kind == kind && ai.RequestAt(i).type == type) return &ai.RequestAt(i);
    return nullptr;
  }
  static Z_Vector Point(float x) { return Z_Vector{x, 50.0f, 0.0f, 1.0f}; }

  AIPlayer ai;
};

TEST_F(Production, AUnitWithoutItsBuildingAsksForTheBuildingOneHigher) {
  ai.unitProduction.RequestUnit(kSoldier, -1, Point(10.0f), 55.0f, 4, -1, 0);
  EXPECT_EQ(Find(AIRequest::kUnit, kSoldier), nullptr);
  const AIRequest* b = Find(AIRequest::kBuilding, kBarracks);
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->priority, 56.0f);
  EXPECT_EQ(b->reason, 5);
  // With the barracks the unit itself is asked for; a busy barracks leaves
  // it unserved, nothing paid.
  Building* barracks = MakeBuilding(kBarracks, kOwner, 100.0f, 110.0f);
  ASSERT_NE(barracks, nullptr);
  ai.ClearRequests();
  ai.unitProduction.RequestUnit(kSoldier, -1, Point(10.0f), 55.0f, 4, -1, 0);
  ASSERT_NE(Find(AIRequest::kUnit, kSoldier), nullptr);
  PlayerManager::requirementChecks = 0;
  PlayerManager::players[kOwner].food = 100;
  ai.snapshot.food = ai.snapshot.ore = 100;
  ai.snapshot.population = 10;
  barracks->Queue().Enqueue(ProductionQueue::kUnit, kSoldier, 0, 0, 0);
  EXPECT_FALSE(ai.unitProduction.TrainUnit(*Find(AIRequest::kUnit, kSoldier)));
  EXPECT_EQ(barracks->Queue().Count(), 1u);
  PlayerManager::requirementChecks = 1;
}

TEST_F(Production, HousingIsAskedForWhenTheRoomRunsLow) {
  struct Case {
    uint32_t used, cap;
    bool asks;
  };
  // Room above 7 (10 or more used) or above 3 (fewer) is enough.
  for (const Case& c : {Case{20, 26, true}, Case{20, 28, false}, Case{5, 8, true}, Case{5, 9, false}}) {
    ai.ClearRequests();
    PlayerManager::players[kOwner].populationUsed = c.used;
    PlayerManager::players[kOwner].populationCapEffective = c.cap;
    ai.unitProduction.Update();
    const AIRequest* r = Find(AIRequest::kBuilding, kHousing);
    EXPECT_EQ(r != nullptr, c.asks) << c.used << " of " << c.cap;
    if (r) {
      EXPECT_FLOAT_EQ(r->priority, 90.0f);
    }
  }
}

TEST_F(Production, ATypeNoBuildingTrainsIsNeverAskedFor) {
  // Side 2 short of room asks for its builder (50), which no building of
  // the fixture trains: nothing is filed to sit at the head of the queue.
  PlayerManager::players[kOwner].side = 2;
  PlayerManager::players[kOwner].populationUsed = 20;
  PlayerManager::players[kOwner].populationCapEffective = 22;
  ai.unitProduction.Update();
  EXPECT_EQ(Find(AIRequest::kUnit, kBuilder), nullptr);
  EXPECT_FALSE(ai.unitProduction.CanTrain(kBuilder, -1, false));
  PlayerManager::players[kOwner].side = 1;
}

TEST_F(Production, ResearchFavoursTheHigherCategoryAndAsksForTheEarlierLevelFirst) {
  ASSERT_NE(MakeBuilding(kLibrary, kOwner, 100.0f, 110.0f), nullptr);
  EXPECT_EQ(ai.techniqueProduction.ChooseNextTechnique(), kFavoured);
  // The favoured technique needs a building the player lacks and comes after
  // the plain one: the building and the plain technique are asked for.
  const_cast<TechniqueTypeRecord*>(GetTechniqueTypeRecord(kFavoured))->requiredBuilding = kHut;
  const_cast<TechniqueTypeRecord*>(GetTechniqueTypeRecord(kFavoured))->supersededTechnique = kPlain;
  ai.techniqueProduction.RequestTechnique(kFavoured, 40.0f, 3, -1, 0);
  EXPECT_EQ(Find(AIRequest::kTechnique, kFavoured), nullptr);
  EXPECT_NE(Find(AIRequest::kTechnique, kPlain), nullptr);
  const AIRequest* hut = Find(AIRequest::kBuilding, kHut);
  ASSERT_NE(hut, nullptr);
  EXPECT_EQ(hut->reason, 6);
}

TEST_F(Production, ACycleOfTechniquesEndsAndCannotBeCosted) {
  ASSERT_NE(MakeBuilding(kLibrary, kOwner, 100.0f, 110.0f), nullptr);
  auto* plain = const_cast<TechniqueTypeRecord*>(GetTechniqueTypeRecord(kPlain));
  auto* favoured = const_cast<TechniqueTypeRecord*>(GetTechniqueTypeRecord(kFavoured));
  plain->supersededTechnique = kFavoured;
  favoured->supersededTechnique = kPlain;
  favoured->requiredBuilding = plain->requiredBuilding = kHut;
  float food, ore, population, power, seconds;
  EXPECT_FALSE(ai.techniqueProduction.GetTechniqueCost(kPlain, food, ore, population, power, seconds));
  ai.techniqueProduction.RequestTechnique(kPlain, 40.0f, 3, -1, 0);  // ends
  EXPECT_EQ(Find(AIRequest::kTechnique, kPlain), nullptr);
  EXPECT_EQ(ai.techniqueProduction.ChooseNextTechnique(), -1);
}

TEST_F(Production, AFullQueueIsNeverChosenAndCostsNothing) {
  Building* library = MakeBuilding(kLibrary, kOwner, 100.0f, 110.0f);
  ASSERT_NE(library, nullptr);
  PlayerManager::players[kOwner].food = 100;
  ai.snapshot.food = ai.snapshot.ore = 100;
  for (uint32_t i = 0; i < ProductionQueue::kCapacity; ++i) library->Queue().Enqueue(ProductionQueue::kUnit, kSoldier, 0, 0, 0);
  AIRequest r;
  r.kind = AIRequest::kTechnique;
  r.type = kPlain;
  EXPECT_FALSE(ai.techniqueProduction.ResearchTechnique(r));
  EXPECT_EQ(PlayerManager::players[kOwner].food, 100u);
}

TEST_F(Production, TypesOutsideTheTablesAreNeitherTrainedNorCosted) {
  float food, ore, supply, population, power, seconds;
  for (int32_t t : {-5, 41, 1000})
    EXPECT_FALSE(ai.placer.GetBuildCost(t, food, ore, supply, power, seconds, false)) << t;
  for (int32_t t : {-5, 70, 1000})
    EXPECT_FALSE(ai.techniqueProduction.GetTechniqueCost(t, food, ore, population, power, seconds)) << t;
  for (int32_t t : {-5, 85, 1000}) {
    EXPECT_FALSE(ai.unitProduction.CanTrain(t, -1, false)) << t;
    EXPECT_FALSE(ai.unitProduction.GetUnitCost(t, food, ore, population, power, seconds)) << t;
  }
  EXPECT_FALSE(ai.placer.FailedThisUpdate(41));
}

TEST_F(Production, AFailedPlacementKeepsTheTypeBackForOneUpdate) {
  ai.placer.failedThisUpdate[kStore] = 1;
  ai.placer.Update();  // update n + 1
  ai.placer.RequestBuilding(kStore, -1, Point(10.0f), 60.0f, 4, -1, 0);
  EXPECT_EQ(Find(AIRequest::kBuilding, kStore), nullptr);
  ai.placer.Update();  // n + 2
  ai.placer.RequestBuilding(kStore, -1, Point(10.0f), 60.0f, 4, -1, 0);
  EXPECT_NE(Find(AIRequest::kBuilding, kStore), nullptr);
}

TEST_F(Production, AMissingPrerequisiteIsRequestedInsteadOfTheType) {
  // Base 3 has a worker of its own.
  Unit* worker = MakeUnit(kWorker, kOwner, 300.0f, 90.0f);
  ASSERT_NE(worker, nullptr);
  worker->baseId = 3;
  ai.placer.RequestBuilding(kThirty, 3, Point(10.0f), 60.0f, 4, -1, 0);
  EXPECT_EQ(Find(AIRequest::kBuilding, kThirty), nullptr);
  for (int32_t t : {kTen, kTwenty}) {
    const AIRequest* r = Find(AIRequest::kBuilding, t);
    ASSERT_NE(r, nullptr) << t;
    EXPECT_EQ(r->reason, 6);
    EXPECT_EQ(r->baseId, -1);
    EXPECT_FLOAT_EQ(r->position.x, 100.0f) << "at the home position";
  }
  // Types that need each other: nothing is requested, and it ends.
  ai.ClearRequests();
  ai.placer.RequestBuilding(kLoopB, -1, Point(10.0f), 60.0f, 4, -1, 0);
  EXPECT_NE(Find(AIRequest::kBuilding, kLoopA), nullptr) << "A needs nothing of its own";
}

TEST_F(Production, CostsAddWhatIsMissingAndPlansOverlapIt) {
  float food, ore, supply, power, seconds;
  ASSERT_TRUE(ai.placer.GetBuildCost(kThirty, food, ore, supply, power, seconds, false));
  EXPECT_FLOAT_EQ(seconds, 60.0f);
  BuildingPlan plan;
  ASSERT_TRUE(ai.placer.GetPlannedBuildCost(kThirty, plan, food, ore, supply, power, seconds, false));
  EXPECT_FLOAT_EQ(seconds, 50.0f);
  // A type the plan holds costs nothing but its smallest ready time.
  ASSERT_TRUE(ai.placer.PlanBuilding(kThirty, plan));
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(AIBuildingPlacer::PlanReadyTime(kThirty, plan), 50000u);
  ASSERT_TRUE(ai.placer.GetPlannedBuildCost(kThirty, plan, food, ore, supply, power, seconds, false));
  EXPECT_FLOAT_EQ(food, 0.0f);
  EXPECT_FLOAT_EQ(seconds, 50.0f);
  // An owned type costs nothing.
  ASSERT_NE(MakeBuilding(kTen, kOwner, 100.0f, 110.0f), nullptr);
  ASSERT_TRUE(ai.placer.GetBuildCost(kTen, food, ore, supply, power, seconds, false));
  EXPECT_FLOAT_EQ(seconds, 0.0f);
  // -1 is affordable and writes nothing.
  bool foodOk = false, oreOk = false;
  EXPECT_TRUE(ai.placer.CanAfford(-1, &foodOk, &oreOk));
  EXPECT_FALSE(foodOk || oreOk);
  // A cycle: neither costed nor planned.
  const_cast<BuildingTypeRecord*>(GetBuildingTypeRecord(kLoopA))->prerequisite1 = kLoopB;
  EXPECT_FALSE(ai.placer.GetBuildCost(kLoopB, food, ore, supply, power, seconds, false));
  BuildingPlan loop;
  EXPECT_FALSE(ai.placer.PlanBuilding(kLoopB, loop));
  ai.placer.RequestBuilding(kLoopB, -1, Point(10.0f), 60.0f, 4, -1, 0);  // ends
}

TEST_F(Production, PlannedUnitsQueueInTheirPlannedBuilding) {
  const_cast<UnitTypeRecord*>(GetUnitTypeRecord(kSoldier))->trainingTime = 4000;
  const_cast<BuildingTypeRecord*>(GetBuildingTypeRecord(kBarracks))->productionTime = DatabaseValue::FromInt(8000);
  BuildingPlan plan;
  float food, ore, population, power, seconds;
  ASSERT_TRUE(ai.unitProduction.GetPlannedUnitCost(kSoldier, plan, food, ore, population, power, seconds));
  EXPECT_FLOAT_EQ(seconds, 8.0f + 4.0f) << "the barracks first";
  ASSERT_TRUE(ai.unitProduction.PlanUnit(kSoldier, plan));
  ASSERT_TRUE(ai.unitProduction.PlanUnit(kSoldier, plan));
  ASSERT_EQ(plan.size(), 1u) << "one barracks for both";
  EXPECT_EQ(plan[0].plannedCount, 2u);
  EXPECT_EQ(plan[0].freeTime, 8000u + 2u * 4000u);
  EXPECT_EQ(AIBuildingPlacer::CountPlannedUnits(kSoldier, plan), 2u);
  // The third waits for the two before it.
  ASSERT_TRUE(ai.unitProduction.GetPlannedUnitCost(kSoldier, plan, food, ore, population, power, seconds));
  EXPECT_FLOAT_EQ(seconds, 16.0f + 4.0f);
}

TEST_F(Production, AnUpgradeConsumesTheEarliestAvailableBase) {
  BuildingPlan plan(3);
  const uint32_t ready[3] = {4000, 1000, 1000};
  for (int i = 0; i < 3; ++i) {
    plan[i].buildingType = kBarracks;
    plan[i].readyTime = plan[i].freeTime = ready[i];
  }
  ASSERT_TRUE(ai.placer.PlanBuilding(kGreatBarracks, plan));
  EXPECT_EQ(plan[0].available, 1);
  EXPECT_EQ(plan[1].available, 0) << "the first of the smallest ready times";
  EXPECT_EQ(plan[2].available, 1);
  EXPECT_EQ(AIBuildingPlacer::PlanReadyTime(kGreatBarracks, plan), 1000u + 5000u);
  // No base entry available: nothing is marked.
  for (BuildingPlanEntry& e : plan) e.available = 0;
  const size_t before = plan.size();
  ASSERT_TRUE(ai.placer.PlanBuilding(kGreatBarracks, plan));
  EXPECT_EQ(plan.size(), before + 1);
}

TEST_F(Production, SignedAnglesComeFromTheDownAxis) {
  EXPECT_FLOAT_EQ(AIBuildingPlacer::SignedAngle(0.0f, 0.0f), 0.0f);
  EXPECT_NEAR(AIBuildingPlacer::SignedAngle(0.0f, -2.0f), 0.0f, 1e-3f);
  EXPECT_NEAR(AIBuildingPlacer::SignedAngle(1.0f, 0.0f), 1.5707963f, 1e-3f);
  EXPECT_NEAR(AIBuildingPlacer::SignedAngle(-1.0f, 0.0f), -1.5707963f, 1e-3f);
}

}  // namespace
