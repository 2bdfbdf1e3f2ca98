// The computer player's economy: the worker request's priority, the lone
// worker, the fitted targets, the buildings free workers repair, source and
// expansion-site scores and the decision to expand, on the query fixture's
// small world (player 2, side 1: the farm trains workers, the store takes
// deliveries).
#include <gtest/gtest.h>

#include <cmath>

#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "buildings/ProductionQueue.h"
#include "tests/ai/AIQueryFixture.h"
#include "units/UnitManagerServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"

namespace {

using namespace aifix;

constexpr int32_t kMe = 2;

class Economy : public World {
 protected:
  void AdjustDatabase(kit::KitDatabase& db) override {
    db.At<25>(kFarm).trainsUnits = 1;
    db.At<24>(kWorker).cost1 = 50;
    db.At<31>(0).populationLimit = 200;
    db.At<25>(kOreBuilding).mineFlag = 1;
    db.At<25>(kFoodBuilding).harvestFlag = 1;
    // A worker carries 10 food or ore out of a building, and digs ten of a
    // source's capacity by hand; it trains in 20 s.
    db.At<24>(kWorker).oreLoad = db.At<24>(kWorker).foodLoad = 10.0f;
    db.At<24>(kWorker).oreLoadCount = 10;
    db.At<24>(kWorker).trainingTime = 20000;
    // Workers raise and repair the store; the tower is none of theirs.
    db.At<25>(kStore).constructible = 1;
  }
  static constexpr int32_t kOreBuilding = 7, kFoodBuilding = 8;
  void SetUp() override {
    World::SetUp();
    AIProfileList::Instance().Build();
    PlayerManager::players[kMe].active = 1;
    PlayerManager::players[kMe].computer = 1;
    PlayerManager::players[kMe].startPosition = Z_Vector{100.0f, 100.0f, 0.0f, 1.0f};
    BuildingManager::ResetBuildingLimits(kMe);
    ASSERT_TRUE(ai.Init(kMe));
    home.position = Z_Vector{100.0f, 100.0f, 0.0f, 1.0f};
    home.index = 0;
    home.oreAmount = home.foodAmount = 5000.0f;
    ai.homeSite = &home;
  }
  void TearDown() override {
    ai.Reset();
    World::TearDown();
  }
  // The unit requests' priorities.
  std::vector<float> UnitRequests(int32_t type) const {
    std::vector<float> out;
    for (uint32_t i = 0; i < ai.RequestCount(); ++i)
      if (ai.RequestAt(i).kind == AIRequest::kUnit && ai.RequestAt(i).type == type) out.push_back(ai.RequestAt(i).priority);
    return out;
  }
  void Workers(int32_t n) {
    for (int32_t i = 0; i < n; ++i) ASSERT_NE(MakeUnit(kWorker, kMe, 90.0f + float(i), 90.0f), nullptr);
  }

  AIPlayer ai;
  AIResourceSite home;
};

TEST_F(Economy, TheWorkerRequestGrowsMoreUrgentAsWorkersRunOut) {
  Building* farm = MakeBuilding(kFarm, kMe, 100.0f, 110.0f);
  ASSERT_NE(farm, nullptr);
  // No drop-off yet: the store comes first and no worker is asked for.
  ai.Update(50);
  EXPECT_TRUE(UnitRequests(kWorker).empty());
  ASSERT_NE(MakeBuilding(kStore, kMe, 110.0f, 100.0f), nullptr);
  // No worker and none in training: 100.
  ai.Update(100);
  EXPECT_EQ(UnitRequests(kWorker), std::vector<float>{100.0f});
  // 3 workers and 2 in training of a target of 9: 80 - 5 x 5 = 55.
  Workers(3);
  farm->Queue().Enqueue(ProductionQueue::kUnit, kWorker, 0, 0, 0);
  farm->Queue().Enqueue(ProductionQueue::kUnit, kWorker, 0, 0, 0);
  ASSERT_EQ(ai.economy.WorkerTarget(), 9u);
  ai.Update(150);
  EXPECT_EQ(UnitRequests(kWorker), std::vector<float>{55.0f});
  // 8: 40, held at 50; at the target nothing is asked.
  Workers(3);
  ai.Update(200);
  EXPECT_EQ(UnitRequests(kWorker), std::vector<float>{50.0f});
  Workers(1);
  ai.Update(250);
  EXPECT_TRUE(UnitRequests(kWorker).empty());
}

TEST_F(Economy, ALoneWorkerShiftsTheTargetsTowardWhatItCanDo) {
  ASSERT_NE(MakeBuilding(kFarm, kMe, 100.0f, 110.0f), nullptr);
  ASSERT_NE(MakeBuilding(kStore, kMe, 110.0f, 100.0f), nullptr);
  Workers(1);
  ai.Update(50);
  // Ore miners become harvesters + 1, harvesters drop by one.
  EXPECT_EQ(ai.economy.oreMinersWanted, 3u);
  EXPECT_EQ(ai.economy.foodHarvestersWanted, 1u);
  // Exhausted food: no harvesters wanted to start with.
  ai.foodExhausted = 1;
  ai.Update(100);
  EXPECT_EQ(ai.economy.oreMinersWanted, 1u);
  EXPECT_EQ(ai.economy.foodHarvestersWanted, 0u);
}

TEST_F(Economy, TargetsAreFittedWhenOneJobIsEmpty) {
  struct Case {
    uint32_t m, f, miners, harvesters, wantM, wantF;
  };
  for (const Case& c : {Case{5, 2, 4, 0, 2, 2},    // 4 miners shared 2 : 5, the rest to food
                        Case{5, 2, 1, 0, 5, 2},    // one miner and food wanted less: kept
                        Case{0, 2, 3, 0, 0, 2},    // fewer miners wanted than there are: kept
                        Case{0, 2, 0, 0, 0, 0},    // nobody and no miners wanted: no harvesters either
                        Case{5, 4, 0, 2, 2, 0},    // 2 harvesters shared 5 : 4
                        Case{3, 1, 0, 1, 1, 0},    // the one harvester counts as the miner
                        Case{5, 2, 3, 1, 5, 2}}) { // both jobs held: kept
    uint32_t m = c.m, f = c.f;
    AIEconomy::FitTargets(m, f, c.miners, c.harvesters);
    EXPECT_EQ(m, c.wantM) << c.m << " " << c.f << " " << c.miners << " " << c.harvesters;
    EXPECT_EQ(f, c.wantF) << c.m << " " << c.f << " " << c.miners << " " << c.harvesters;
  }
}

TEST_F(Economy, SourcesScoreByBuildingAmountCrowdingAndDistance) {
  // 40 left and 5 miners on it: 5 - 25, then the distance terms.
  EXPECT_FLOAT_EQ(AIEconomy::ScoreSource(true, 40.0f, 10.0f, 5, 30.0f), 5.0f - 25.0f - 2.0f - 2.0f);
  EXPECT_FLOAT_EQ(AIEconomy::ScoreSource(true, 500.0f, 0.0f, 4, 0.0f), 100.0f);
  EXPECT_FLOAT_EQ(AIEconomy::ScoreSource(false, 500.0f, 0.0f, 9, 0.0f), 50.0f - 100.0f);
}

TEST_F(Economy, ExpansionSitesScoreByAmountsDistanceAndThreat) {
  EXPECT_FLOAT_EQ(AIEconomy::ScoreExpansionSite(10000.0f, 10000.0f, 30.0f, 0.0f), 1.25f * 1.25f * 1.5f * 1.25f);
  // Nothing of one kind: a tenth; far and threatened: the lower factors.
  EXPECT_FLOAT_EQ(AIEconomy::ScoreExpansionSite(10000.0f, 0.0f, 30.0f, 0.0f), 1.25f * 0.75f * 0.1f * 1.5f * 1.25f);
  EXPECT_FLOAT_EQ(AIEconomy::ScoreExpansionSite(200.0f, 200.0f, 200.0f, 5.0f), 0.75f * 0.75f * 0.5f * 0.75f);
}

TEST_F(Economy, TwoBasesWithFortyWorkersDoNotExpand) {
  // Two bases on ore sites, each with its farm (trains workers), store and
  // ore building; the sites hold no food, so no food building is needed.
  AIResourceSite sites[2];
  for (int32_t i = 0; i < 2; ++i) {
    sites[i].index = i + 1;
    sites[i].position = Z_Vector{200.0f + 100.0f * float(i), 100.0f, 0.0f, 1.0f};
    sites[i].oreAmount = 1000.0f;
    sites[i].foodAmount = 0.0f;
    AIPlayer::Base base;
    base.site = &sites[i];
    base.position = sites[i].position;
    ai.AddBase(base);
    for (int32_t type : {int32_t(kFarm), int32_t(kStore), kOreBuilding}) {
      Building* b = MakeBuilding(type, kMe, sites[i].position.x + float(type) * 5.0f, 100.0f);
      ASSERT_NE(b, nullptr);
      b->groupTag = i + 1;
    }
  }
  home.foodAmount = 1000.0f;
  Workers(40);
  // (2 + 1) x 16 = 48 >= 40 workers, and no miners or harvesters yet.
  EXPECT_FALSE(ai.economy.ShouldExpand());
  Workers(9);
  EXPECT_TRUE(ai.economy.ShouldExpand());
  // Little food left anywhere: expand whatever the workers.
  home.foodAmount = 299.0f;
  EXPECT_TRUE(ai.economy.ShouldExpand());
  // A base without its store never expands.
  home.foodAmount = 1000.0f;
  BuildingManager::Cursor c = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(kMe, c); b; b = BuildingManager::NextBuildingOfPlayer(kMe, c))
    if (b->GetType() == kStore && b->groupTag == 2) b->groupTag = 7;
  EXPECT_FALSE(ai.economy.ShouldExpand());
}

TEST_F(Economy, WorkersAreSentToRepairOnlyWhatWorkersMayRepair) {
  // Two workers with nothing to gather (no job wanted): free ones help
  // construct or repair. The tower, nearest them, takes no worker's work.
  Building* tower = MakeBuilding(kTower, kMe, 92.0f, 96.0f);
  Building* store = MakeBuilding(kStore, kMe, 130.0f, 96.0f);
  ASSERT_TRUE(tower && store);
  tower->SetHitPoints(0.5f * float(tower->GetMaxHitPoints()));
  store->SetHitPoints(0.5f * float(store->GetMaxHitPoints()));
  Workers(2);
  const auto orders = [] {
    std::vector<uint32_t> out;
    for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
      const UnitOrder* o = n->value->orderController.GetFrontOrder();
      if (n->value->owner == kMe && o && o->type == AIEconomy::kConstructOrder) out.push_back(o->GetDataBuildingID());
    }
    return out;
  };
  const auto assign = [this] {
    ai.economy.oreMinersWanted = ai.economy.foodHarvestersWanted = 0;
    ai.economy.Update();
    ai.economy.AssignWorkers();
  };
  assign();
  EXPECT_EQ(orders(), (std::vector<uint32_t>{store->handle, store->handle}));
  // With the store whole, only the tower is damaged: nobody is sent, and the
  // workers stay free for whatever comes next.
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) UnitOrderPool::IssueIdle(n->value);
  store->SetHitPoints(float(store->GetMaxHitPoints()));
  assign();
  EXPECT_TRUE(orders().empty());
}

// The split of workers between ore and food over a horizon: a worker's
// trip is its time at the source, the walk home laden and the walk out
// plain, in seconds. Object types: 0 an ore vein (2 a second, capacity 1)
// dug by hand, ten capacities a trip, ending with a swing; 1 a food
// deposit (2 a second, capacity 2) worked inside its farm for the whole
// seconds of capacity over rate, the worker carrying its type's 10 out. The
// worker runs 4 a second, 2 laden, and swings 1.5 s; the ore lies 16 from
// the store (0.5 + 1.5 + 8 + 4 = 14 s a trip), the food 8 (1 + 4 + 2 = 7 s).
class WorkerSplit : public Economy {
 protected:
  void SetUp() override {
    Economy::SetUp();
    ASSERT_TRUE(LoadObjectTypes(2.0f, 2.0f));
    sites = {{object_handle::kNone, 0, false, 1000.0f, 116.0f, 100.0f, 0.0f, 0, 2000.0f},
             {object_handle::kNone, 1, true, 600.0f, 100.0f, 92.0f, 0.0f, 1, 600.0f}};
    AIServices::Get().forEachSite = [](AIServices::SiteVisit visit, void* user) {
      for (const AIServices::Site& s : sites)
        if (!visit(s, user)) return;
    };
    UnitManagerServices::Get().animationCycle = [](const Unit&, int32_t id, float& distance, float& duration) {
      if (id == 86 && !oreLaden) return false;
      distance = id == 87 ? 4.0f : id == 81 || id == 86 ? 2.0f : 0.0f;
      duration = id == 82 ? 1.5f : 1.0f;
      return id == 87 || id == 81 || id == 86 || id == 82;
    };
    ASSERT_NE(MakeBuilding(kStore, kMe, 100.0f, 100.0f), nullptr);
    ASSERT_NE(MakeBuilding(kFarm, kMe, 130.0f, 130.0f), nullptr);
    ASSERT_NE(MakeBuilding(kFoodBuilding, kMe, 100.0f, 92.0f), nullptr);
  }
  void TearDown() override {
    UnitManagerServices::Get().animationCycle = nullptr;
    sites.clear();
    oreLaden = true;
    Economy::TearDown();
  }
  static bool LoadObjectTypes(float oreRate, float foodRate) {
    kit::KitDatabase objects;
    for (const float rate : {oreRate, foodRate}) {
      auto& t = objects.Add<33>();
      t.gatherRate = rate;
      t.gatherCapacity = objects.RecordCount(33) == 1 ? 1.0f : 2.0f;
    }
    const std::vector<uint8_t> bytes = objects.TableBytes(33);
    return Database::Instance().ReadTable(33, bytes.data(), bytes.size());
  }
  // n workers by the store, their type's speeds measured on the first.
  Unit* MeasuredWorkers(int32_t n) {
    Unit* first = nullptr;
    for (int32_t i = 0; i < n; ++i) {
      Unit* u = MakeUnit(kWorker, kMe, 104.0f, 100.0f + float(i));
      if (!first) first = u;
    }
    if (first) UnitManager::MeasureAnimationSpeeds(*first);
    return first;
  }
  static inline std::vector<AIServices::Site> sites;
  static inline bool oreLaden = true;
};

TEST_F(WorkerSplit, AWorkersIncomeCountsTripsInSeconds) {
  Unit* worker = MeasuredWorkers(1);
  ASSERT_NE(worker, nullptr);
  float ore = -1.0f, food = -1.0f;
  ai.economy.WorkerIncome(*worker, 70000, ore, food);
  // 70 s: 5 ore trips and 10 food trips of 10 each.
  EXPECT_NEAR(ore, 50.0f, 1e-3f);
  EXPECT_NEAR(food, 100.0f, 1e-3f);
}

TEST_F(WorkerSplit, AFirstSplitOfTwelveIsKeptWhenTrainingWouldPassTwelve) {
  // 14 workers less the third wanted count (2): 12 to share; a second
  // trains-workers building would make the first training step 14.
  ASSERT_NE(MakeBuilding(kFarm, kMe, 140.0f, 140.0f), nullptr);
  ASSERT_NE(MeasuredWorkers(14), nullptr);
  float ore = 0.0f, food = 0.0f;
  ai.economy.PlanWorkerSplit(600000, 0.5f, 0.5f, ore, food);
  // Food earns twice what ore does a worker: R = 2, 8 miners and 4 harvesters.
  EXPECT_EQ(ai.economy.oreMinersWanted, 8u);
  EXPECT_EQ(ai.economy.foodHarvestersWanted, 4u);
  EXPECT_NEAR(ore, 8.0f * 600.0f / 14.0f * 10.0f, 0.5f);
  EXPECT_NEAR(food, 4.0f * 600.0f / 7.0f * 10.0f, 0.5f);
}

TEST_F(WorkerSplit, TrainingGrowsASmallSplitWhileItPaysForItself) {
  // 4 workers, 2 to share; each trained worker earns far more over ten
  // minutes than its 50 food, until the split reaches 12.
  ASSERT_NE(MeasuredWorkers(4), nullptr);
  float ore = 0.0f, food = 0.0f;
  ai.economy.PlanWorkerSplit(600000, 0.5f, 0.5f, ore, food);
  const uint32_t n = ai.economy.oreMinersWanted, k = ai.economy.foodHarvestersWanted;
  EXPECT_EQ(n + k, 12u);
  EXPECT_GT(n, 0u);
  EXPECT_GT(k, 0u);
  // A short horizon earns less than a worker costs: the first split stays.
  ai.economy.PlanWorkerSplit(30000, 0.5f, 0.5f, ore, food);
  EXPECT_EQ(ai.economy.oreMinersWanted + ai.economy.foodHarvestersWanted, 2u);
}

TEST_F(WorkerSplit, ZeroRatesAndSpeedsEarnNothingAndNeverNaN) {
  // No laden walk for ore: ore earns nothing, every worker harvests.
  oreLaden = false;
  Unit* worker = MeasuredWorkers(6);
  ASSERT_NE(worker, nullptr);
  float ore = -1.0f, food = -1.0f;
  ai.economy.PlanWorkerSplit(30000, 0.5f, 0.5f, ore, food);
  EXPECT_EQ(ore, 0.0f);
  EXPECT_NEAR(food, 4.0f * 30.0f / 7.0f * 10.0f, 0.1f);
  EXPECT_EQ(ai.economy.oreMinersWanted, 0u);
  EXPECT_EQ(ai.economy.foodHarvestersWanted, 4u);
  // Sources that yield nothing a second: nothing earns, the counts are reset.
  oreLaden = true;
  UnitManager::MeasureAnimationSpeeds(*worker);
  ASSERT_TRUE(LoadObjectTypes(0.0f, 0.0f));
  ai.economy.PlanWorkerSplit(30000, 0.5f, 0.5f, ore, food);
  EXPECT_EQ(ore, 0.0f);
  EXPECT_EQ(food, 0.0f);
  EXPECT_EQ(ai.economy.oreMinersWanted, 5u);
  EXPECT_EQ(ai.economy.foodHarvestersWanted, 2u);
}

}  // namespace
